// The company directory: what the page's settings say, how a typed query becomes a search filter,
// how an entry the server returns becomes a person, and the platform's LDAP client that runs the
// search. Everything an LDAP library needs stays behind DirectoryClient; this header has none of
// it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "talvera/result.hpp"

namespace talvera {

// Where the directory is and how it is reached, from "ldap://host[:port]" or "ldaps://host[:port]"
// (default ports 389 and 636, host lower-cased, IPv6 brackets removed, nothing after the port).
struct DirectoryServer {
    enum class Security { Plain, StartTls, Tls };
    std::string host;
    std::uint16_t port = 389;
    Security security = Security::Plain;
    friend bool operator==(const DirectoryServer&, const DirectoryServer&) = default;
};

// The directory settings as the page sends them with every command.
struct DirectoryConfig {
    DirectoryServer server;
    std::string baseDn;
    std::string bindDn;  // empty: anonymous
    std::string filter;  // a template: every "{query}" is replaced by the escaped query
    std::string nameAttribute;
    std::vector<std::string> numberAttributes;
};

inline constexpr std::string_view kDefaultDirectoryFilter =
    "(|(cn=*{query}*)(sn=*{query}*)(givenName=*{query}*)(telephoneNumber=*{query}*)"
    "(mobile=*{query}*)(homePhone=*{query}*))";

// The server of a directory address; a description of what is wrong otherwise.
Result<DirectoryServer> parseDirectoryUrl(std::string_view url, bool startTls);

// Checks the settings a search needs: a base DN, no bind password sent unencrypted (a bind DN
// over plain ldap:// is refused unless the server is this machine), a filter template that is one
// parenthesized filter with its parentheses balanced (escaped ones left aside), a name attribute
// and number attributes that are attribute names. The description says what to correct.
Status checkDirectoryConfig(const DirectoryConfig& config);

// An assertion value as RFC 4515 asks: '*', '(', ')', '\' and NUL as \2a, \28, \29, \5c, \00;
// control characters and every byte of a non-ASCII character escaped the same way, so no typed
// text can end the filter, add a clause or change what a wildcard means.
std::string escapeFilterValue(std::string_view value);

// The filter template with every "{query}" replaced by the escaped query.
std::string fillFilter(std::string_view filterTemplate, std::string_view query);

// The filter of a caller lookup: the number's digits (a leading '+' kept) in each number
// attribute; a long number by its last seven digits, so national and international forms of it
// both match (telephone number matching ignores spaces and dashes). Nothing for a number with
// fewer than three digits.
std::optional<std::string> callerFilter(std::string_view number,
                                        const std::vector<std::string>& numberAttributes);

// Whether two numbers are the same line: equal digits, or, when both have at least seven digits,
// one ending with the other ("+1 212 550 0042" and "(212) 550-0042").
bool sameNumber(std::string_view a, std::string_view b);

enum class NumberKind { Work, Mobile, Home, Other };
std::string_view numberKindName(NumberKind kind);  // "work", "mobile", "home", "other"
// The kind of a number attribute of inetOrgPerson or Active Directory (any letter case).
NumberKind numberKindOf(std::string_view attribute);

struct PersonNumber {
    std::string number;
    NumberKind kind;
    friend bool operator==(const PersonNumber&, const PersonNumber&) = default;
};

struct Person {
    std::string name;
    std::vector<PersonNumber> numbers;
    std::optional<std::string> email;
    std::optional<std::string> title;
    std::optional<std::string> department;
    friend bool operator==(const Person&, const Person&) = default;
};

// One entry as the server sent it: attribute names with their values, raw bytes.
struct DirectoryAttribute {
    std::string name;
    std::vector<std::string> values;
};
using DirectoryEntry = std::vector<DirectoryAttribute>;

// The attributes a search asks for: the name, the numbers and the person's details.
std::vector<std::string> requestedAttributes(const DirectoryConfig& config);

// A person from an entry, read as untrusted text: values are made valid UTF-8, control characters
// become spaces, each value is cut to a sane length and only the first values of an attribute
// count. The name is the name attribute's first value, else displayName, cn or "givenName sn";
// an entry with no name at all gives nothing. Numbers come in the order of numberAttributes, each
// with its kind, without repeats; email is mail, title is title, department is department (Active
// Directory), else ou, else departmentNumber.
std::optional<Person> personFromEntry(const DirectoryEntry& entry, const DirectoryConfig& config);

// What went wrong, in the terms the page shows to the user.
enum class DirectoryProblem {
    Unreachable,
    Credentials,
    NoBase,
    Certificate,
    Timeout,
    InvalidConfig,
    Other
};
std::string_view directoryProblemName(DirectoryProblem problem);

struct DirectoryFailure {
    DirectoryProblem problem;
    std::string detail;  // a sentence the user can act on
    // For Certificate: the SHA-256 (lower-case hex) of the certificate the server presented when
    // it is not publicly trusted, so that the user can be asked whether to trust it.
    std::optional<std::string> untrustedFingerprint;
};

// One search as the platform's client runs it.
struct DirectoryRequest {
    DirectoryServer server;
    std::string bindDn;    // empty: anonymous
    std::string password;  // from the secret store; never logged
    std::string baseDn;
    enum class Scope { Base, Subtree } scope = Scope::Subtree;
    std::string filter;
    std::vector<std::string> attributes;      // empty: none ("1.1")
    std::size_t sizeLimit = 50;               // at most this many entries are returned
    std::size_t pageSize = 50;                // simple paged results (RFC 2696)
    std::chrono::milliseconds timeout{5000};  // for the whole search, connection included
    // A certificate the user trusted at this server, accepted although no public root vouches for
    // it (trust on first use).
    std::optional<std::string> pinnedFingerprint;
};

struct DirectoryAnswer {
    std::vector<DirectoryEntry> entries;
    bool truncated = false;  // the server held more than sizeLimit matching entries
};

using DirectoryOutcome = std::variant<DirectoryAnswer, DirectoryFailure>;

// The platform's LDAP client. search() blocks (it is called on background threads, several at
// once) and gives up early, with any answer, once cancelled() turns true.
class DirectoryClient {
  public:
    virtual ~DirectoryClient() = default;
    virtual DirectoryOutcome search(const DirectoryRequest& request,
                                    const std::function<bool()>& cancelled) = 0;
};

}  // namespace talvera
