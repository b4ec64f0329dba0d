/*
 * Runs a directory search over LDAP and turns its outcome into entries or a failure with words for
 * the user. search opens a connection through openTrusted, binds if a DN was given, then calls
 * readPage until the server hands back no cookie or the answer is truncated. With TLS, openTrusted
 * settles the certificate question before a password is sent, so the bind must come after it. One
 * Deadline, made at the start, is shared by these steps, and failureOf turns library codes into
 * messages. The calls block, and cancelled is consulted from the first page on, not while
 * connecting or binding.
 */
#include "ldap_directory.hpp"

#include <ldap.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace talvera::qt {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The system's trust roots (Debian's ca-certificates), as the rest of the desktop trusts them.
constexpr char kSystemRoots[] = "/etc/ssl/certs/ca-certificates.crt";
// How often a running search looks whether it was cancelled or ran out of time.
constexpr milliseconds kPollInterval{50};

// ldap_unbind_ext_s also frees the handle, so it must run once for each one, connected or not;
// Connection sees to that.
struct Unbind {
    void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
using Connection = std::unique_ptr<LDAP, Unbind>;
using Opened = std::variant<Connection, DirectoryFailure>;

class Deadline {
  public:
    explicit Deadline(milliseconds timeout) : at_(Clock::now() + timeout), timeout_(timeout) {}
    bool passed() const { return Clock::now() >= at_; }
    // At least 1 ms, so a deadline that has passed does not reach the library as a zero or
    // negative time. With 1.5 s left the result is {1, 500000}.
    timeval remaining() const {
        const auto left =
            std::max(std::chrono::duration_cast<std::chrono::microseconds>(at_ - Clock::now()),
                     std::chrono::microseconds(1000));
        return {static_cast<time_t>(left.count() / 1000000),
                static_cast<suseconds_t>(left.count() % 1000000)};
    }
    // Rounded up for the message: 1500 ms reads as 2 seconds, 1000 ms as 1.
    std::string seconds() const { return std::to_string((timeout_.count() + 999) / 1000); }

  private:
    Clock::time_point at_;
    milliseconds timeout_;
};

DirectoryFailure failure(DirectoryProblem problem, std::string detail) {
    return {problem, std::move(detail), std::nullopt};
}

// A colon in the host marks an IPv6 address, which needs brackets to keep it apart from the port:
// ::1 and 636 give [::1]:636.
std::string addressOf(const DirectoryServer& server) {
    const bool ipv6 = server.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + server.host + "]" : server.host) + ":" + std::to_string(server.port);
}

std::string urlOf(const DirectoryServer& server) {
    // StartTLS begins as a plain ldap connection and is upgraded in open, so ldaps is for Tls
    // alone.
    const char* scheme = server.security == DirectoryServer::Security::Tls ? "ldaps://" : "ldap://";
    return scheme + addressOf(server);
}

// The failure a result code stands for, in words the user can act on. The server's own
// diagnostic text is never passed on: it is the server's, not ours to show.
DirectoryFailure failureOf(int code, const DirectoryRequest& request, const Deadline& deadline) {
    const std::string where = addressOf(request.server);
    switch (code) {
        case LDAP_SERVER_DOWN:
        case LDAP_CONNECT_ERROR:
            // A connection lost once the time is up counts as a timeout; a break leads to the
            // message after the switch.
            if (deadline.passed()) break;
            return failure(DirectoryProblem::Unreachable,
                           "The directory server at " + where +
                               " cannot be reached: check the address and that the server runs.");
        case LDAP_TIMEOUT:
        case LDAP_TIMELIMIT_EXCEEDED:
            break;
        case LDAP_INVALID_CREDENTIALS:
            return failure(DirectoryProblem::Credentials,
                           "The directory refused the bind DN or password: check them in "
                           "Settings > Directory.");
        case LDAP_INSUFFICIENT_ACCESS:
        case LDAP_INAPPROPRIATE_AUTH:
        case LDAP_STRONG_AUTH_REQUIRED:
        case LDAP_UNWILLING_TO_PERFORM:
            return failure(DirectoryProblem::Credentials,
                           request.bindDn.empty()
                               ? "The directory does not let anonymous users search: enter a bind "
                                 "DN and password."
                               : "The directory does not let " + request.bindDn +
                                     " search there: check the bind DN and base DN.");
        case LDAP_NO_SUCH_OBJECT:
            return failure(DirectoryProblem::NoBase,
                           "The directory has no " + request.baseDn + ": check the base DN.");
        case LDAP_INVALID_DN_SYNTAX:
            return failure(DirectoryProblem::InvalidConfig,
                           "The base DN or bind DN is not a valid DN: check them.");
        case LDAP_FILTER_ERROR:
        case LDAP_PROTOCOL_ERROR:
        case LDAP_UNDEFINED_TYPE:
        case LDAP_INAPPROPRIATE_MATCHING:
            return failure(DirectoryProblem::InvalidConfig,
                           "The directory refused the search: check the search filter and the "
                           "attributes in Settings > Directory.");
        default:
            return failure(DirectoryProblem::Other,
                           "The directory answered: " + std::string(ldap_err2string(code)) + ".");
    }
    return failure(DirectoryProblem::Timeout,
                   "The directory did not answer within " + deadline.seconds() + " seconds.");
}

int resultCode(LDAP* ld) {
    // Stays LDAP_OTHER if the handle cannot say, so failureOf still gets a defined code.
    int code = LDAP_OTHER;
    ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &code);
    return code;
}

// The SHA-256 (lower-case hex) of the certificate the server presented on this connection.
std::optional<std::string> peerFingerprint(LDAP* ld) {
    berval der{0, nullptr};
    if (ldap_get_option(ld, LDAP_OPT_X_TLS_PEERCERT, &der) != LDAP_OPT_SUCCESS || !der.bv_val) {
        return std::nullopt;
    }
    const QByteArray bytes(der.bv_val, static_cast<qsizetype>(der.bv_len));
    ber_memfree(der.bv_val);
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// A connection with TLS set up as the server asks (verified against the system's roots and the
// server's name, or not verified at all, to be judged by its pin), before any bind.
Opened open(const DirectoryRequest& request, const Deadline& deadline, bool verify) {
    LDAP* raw = nullptr;
    if (ldap_initialize(&raw, urlOf(request.server).c_str()) != LDAP_SUCCESS || !raw) {
        return failure(DirectoryProblem::InvalidConfig,
                       "The server address " + urlOf(request.server) + " cannot be used.");
    }
    Connection ld(raw);
    const int version = LDAP_VERSION3;
    ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
    // A referral would take the bind password to another server.
    ldap_set_option(ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    const timeval remaining = deadline.remaining();
    ldap_set_option(ld.get(), LDAP_OPT_NETWORK_TIMEOUT, &remaining);
    ldap_set_option(ld.get(), LDAP_OPT_TIMEOUT, &remaining);
    if (request.server.security != DirectoryServer::Security::Plain) {
        // Set on this connection, so no ldap.conf or LDAPTLS_* variable loosens it.
        const int require = verify ? LDAP_OPT_X_TLS_DEMAND : LDAP_OPT_X_TLS_NEVER;
        ldap_set_option(ld.get(), LDAP_OPT_X_TLS_REQUIRE_CERT, &require);
        ldap_set_option(ld.get(), LDAP_OPT_X_TLS_CACERTFILE, kSystemRoots);
        const int minimum = LDAP_OPT_X_TLS_PROTOCOL_TLS1_2;
        ldap_set_option(ld.get(), LDAP_OPT_X_TLS_PROTOCOL_MIN, &minimum);
        // The new TLS context takes up the options set so far, so this comes last; 0 asks for a
        // client context.
        const int server = 0;
        ldap_set_option(ld.get(), LDAP_OPT_X_TLS_NEWCTX, &server);
    }
    const int code = request.server.security == DirectoryServer::Security::StartTls
                         ? ldap_start_tls_s(ld.get(), nullptr, nullptr)
                         : ldap_connect(ld.get());
    if (code == LDAP_SUCCESS) return ld;
    // Other codes are taken to mean that the server was reached but turned the upgrade down. A
    // failed handshake must go on to failureOf instead, because openTrusted takes Unreachable as
    // the cue to look at the certificate.
    if (request.server.security == DirectoryServer::Security::StartTls &&
        code != LDAP_SERVER_DOWN && code != LDAP_CONNECT_ERROR && code != LDAP_TIMEOUT) {
        return failure(DirectoryProblem::Other,
                       "The directory server at " + addressOf(request.server) +
                           " does not offer StartTLS: use ldaps:// or turn StartTLS off.");
    }
    return failureOf(code, request, deadline);
}

// A connection whose certificate is publicly trusted or the one pinned at the server; otherwise
// the certificate failure with the fingerprint presented, for the user's question.
Opened openTrusted(const DirectoryRequest& request, const Deadline& deadline) {
    if (request.server.security == DirectoryServer::Security::Plain) {
        return open(request, deadline, true);
    }
    std::optional<std::string> presented;
    // With a pin the first connection is unverified, and the pin judges it. A mismatch is not yet
    // the end: the certificate may have been replaced by one the system trusts, which the verified
    // attempt below accepts.
    if (request.pinnedFingerprint) {
        Opened pinned = open(request, deadline, false);
        auto* connection = std::get_if<Connection>(&pinned);
        if (!connection) return pinned;
        presented = peerFingerprint(connection->get());
        // The pin is known to be set here, so a missing fingerprint never matches it.
        if (presented == request.pinnedFingerprint) return pinned;
    }
    Opened verified = open(request, deadline, true);
    const auto* refused = std::get_if<DirectoryFailure>(&verified);
    // Success goes back as it is, and so do timeouts and other clear failures. Unreachable is the
    // one in doubt, because a rejected certificate and a dead server can end in the same code.
    if (!refused || refused->problem != DirectoryProblem::Unreachable) return verified;
    // The server is there but the verified handshake failed: see what it presents.
    if (!presented) {
        // This connection serves just to read the certificate and closes at the end of the block,
        // without a bind. If it fails as well, the certificate is not shown to be the cause and
        // the verified attempt's failure stands.
        Opened probe = open(request, deadline, false);
        auto* connection = std::get_if<Connection>(&probe);
        if (!connection) return verified;
        presented = peerFingerprint(connection->get());
        if (!presented) return verified;
    }
    return DirectoryFailure{
        DirectoryProblem::Certificate,
        "The directory server at " + addressOf(request.server) +
            " presents a certificate that is not trusted" +
            (request.pinnedFingerprint ? " and differs from the one you trusted before." : "."),
        presented};
}

DirectoryEntry entryOf(LDAP* ld, LDAPMessage* message) {
    DirectoryEntry entry;
    BerElement* ber = nullptr;
    for (char* name = ldap_first_attribute(ld, message, &ber); name;
         name = ldap_next_attribute(ld, message, ber)) {
        DirectoryAttribute attribute{name, {}};
        if (berval** values = ldap_get_values_len(ld, message, name)) {
            for (berval** value = values; *value; ++value) {
                // Values are taken by length, since binary ones may contain zero bytes.
                attribute.values.emplace_back((*value)->bv_val, (*value)->bv_len);
            }
            ldap_value_free_len(values);
        }
        ldap_memfree(name);
        entry.push_back(std::move(attribute));
    }
    // The 0 keeps the buffer, which still belongs to the message.
    if (ber) ber_free(ber, 0);
    return entry;
}

// Owns the server's bookmark between pages. An empty cookie stands for two states, before the
// first page and after the last, so search reads one page before it asks more.
struct Cookie {
    berval value{0, nullptr};
    ~Cookie() { ber_memfree(value.bv_val); }
    bool more() const { return value.bv_len > 0; }
};

// One page: its entries appended to the answer, the paged-results cookie kept for the next page.
// Nothing when the page completed; the failure otherwise.
std::optional<DirectoryFailure> readPage(LDAP* ld, const DirectoryRequest& request,
                                         const Deadline& deadline,
                                         const std::function<bool()>& cancelled,
                                         DirectoryAnswer& answer, Cookie& cookie) {
    // One more than the limit, to know whether there are more. Every page repeats the same
    // request, size limit and page size included: a server may take any change for a new search.
    const std::size_t wanted = request.sizeLimit + 1;
    // With a limit of 50 and a page size of 20, wanted is 51 and pages hold 20; a page size of 100
    // would shrink to 51. The control is not critical (the 0), so a server without paging may
    // answer in one go, and the absent cookie then ends the search.
    LDAPControl* paging = nullptr;
    if (ldap_create_page_control(ld, static_cast<ber_int_t>(std::min(request.pageSize, wanted)),
                                 cookie.more() ? &cookie.value : nullptr, 0,
                                 &paging) != LDAP_SUCCESS) {
        return failureOf(LDAP_NO_MEMORY, request, deadline);
    }
    LDAPControl* controls[] = {paging, nullptr};
    std::vector<char*> attributes;
    static char kNoAttributes[] = "1.1";
    for (const std::string& name : request.attributes) {
        attributes.push_back(const_cast<char*>(name.c_str()));
    }
    // An empty list would ask for all user attributes; "1.1" is the standard's way to ask for
    // none.
    if (attributes.empty()) attributes.push_back(kNoAttributes);
    attributes.push_back(nullptr);
    timeval limit = deadline.remaining();
    int id = 0;
    const int scope =
        request.scope == DirectoryRequest::Scope::Base ? LDAP_SCOPE_BASE : LDAP_SCOPE_SUBTREE;
    const int started = ldap_search_ext(ld, request.baseDn.c_str(), scope, request.filter.c_str(),
                                        attributes.data(), 0, controls, nullptr, &limit,
                                        static_cast<int>(wanted), &id);
    // The request has been encoded by now, so the control can go whether or not the search
    // started.
    ldap_control_free(paging);
    if (started != LDAP_SUCCESS) return failureOf(started, request, deadline);

    for (;;) {
        // cancelled must stay true once it has been: it is asked again below and in search to tell
        // a cancel from a timeout. A cancel is no failure, so the entries read so far are
        // returned.
        if (cancelled() || deadline.passed()) {
            ldap_abandon_ext(ld, id, nullptr, nullptr);
            if (cancelled()) return std::nullopt;
            return failureOf(LDAP_TIMEOUT, request, deadline);
        }
        timeval poll{0, static_cast<suseconds_t>(kPollInterval.count() * 1000)};
        LDAPMessage* message = nullptr;
        const int type = ldap_result(ld, id, LDAP_MSG_ONE, &poll, &message);
        if (type == 0) continue;
        if (type < 0) return failureOf(resultCode(ld), request, deadline);
        std::unique_ptr<LDAPMessage, int (*)(LDAPMessage*)> held(message, ldap_msgfree);
        if (type == LDAP_RES_SEARCH_ENTRY) {
            // With a limit of 50, the 51st entry is not stored but sets truncated, and the answer
            // keeps 50.
            if (answer.entries.size() < request.sizeLimit) {
                answer.entries.push_back(entryOf(ld, message));
            } else {
                answer.truncated = true;
            }
            continue;
        }
        if (type != LDAP_RES_SEARCH_RESULT) continue;  // references are not followed

        int code = LDAP_OTHER;
        LDAPControl** returned = nullptr;
        // The final 1 makes ldap_parse_result free the message, so held gives it up first to avoid
        // a double free.
        if (ldap_parse_result(ld, held.release(), &code, nullptr, nullptr, nullptr, &returned, 1) !=
            LDAP_SUCCESS) {
            return failureOf(resultCode(ld), request, deadline);
        }
        std::unique_ptr<LDAPControl*, void (*)(LDAPControl**)> controlsHeld(returned,
                                                                            ldap_controls_free);
        // The old cookie was needed until this page's request went out. Clearing it now means a
        // reply without a paging control leaves it empty, and search stops.
        ber_memfree(cookie.value.bv_val);
        cookie.value = {0, nullptr};
        // Hitting a server limit still leaves useful entries, so it counts as a shortened answer
        // and not as a failure.
        if (code == LDAP_SIZELIMIT_EXCEEDED || code == LDAP_ADMINLIMIT_EXCEEDED) {
            answer.truncated = true;
            return std::nullopt;
        }
        if (code != LDAP_SUCCESS) return failureOf(code, request, deadline);
        if (LDAPControl* response =
                ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, returned, nullptr)) {
            ber_int_t estimate = 0;
            ldap_parse_pageresponse_control(ld, response, &estimate, &cookie.value);
        }
        return std::nullopt;
    }
}

}  // namespace

DirectoryOutcome LdapDirectory::search(const DirectoryRequest& request,
                                       const std::function<bool()>& cancelled) {
    const Deadline deadline(request.timeout);
    Opened opened = openTrusted(request, deadline);
    if (auto* failed = std::get_if<DirectoryFailure>(&opened)) return std::move(*failed);
    // Borrowed: opened owns the handle and unbinds it when search returns.
    LDAP* ld = std::get<Connection>(opened).get();

    if (!request.bindDn.empty()) {
        berval password{static_cast<ber_len_t>(request.password.size()),
                        const_cast<char*>(request.password.data())};
        const int bound = ldap_sasl_bind_s(ld, request.bindDn.c_str(), LDAP_SASL_SIMPLE, &password,
                                           nullptr, nullptr, nullptr);
        if (bound != LDAP_SUCCESS) return failureOf(bound, request, deadline);
    }

    DirectoryAnswer answer;
    Cookie cookie;
    do {
        // A failure on a later page discards the entries of the pages before it.
        if (auto failed = readPage(ld, request, deadline, cancelled, answer, cookie)) {
            return std::move(*failed);
        }
        // After a cancel readPage reports no failure and may leave the cookie of the page before,
        // so this check has to come before the loop condition.
        if (cancelled()) return answer;
    } while (cookie.more() && !answer.truncated);
    return answer;
}

}  // namespace talvera::qt
