/*
 * Turns directory settings into LDAP filters and attribute lists, and the entries that come back
 * into people with names and numbers. Settings go through parseDirectoryUrl first and
 * checkDirectoryConfig second, since the check looks at the security level the URL has led to. A
 * text search gets its filter from fillFilter; a caller's number gets one from callerFilter, whose
 * wide match sameNumber narrows afterwards. requestedAttributes and personFromEntry belong
 * together: an attribute read by the latter has to be asked for by the former. The functions keep
 * no state between calls.
 */
#include "talvera/directory.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "talvera/certificate_policy.hpp"
#include "talvera/update_fetcher.hpp"

namespace talvera {
namespace {

constexpr std::string_view kPlaceholder = "{query}";
// Enough for any real name, title or number; a longer value is cut, not trusted whole.
constexpr std::size_t kMaxValueBytes = 256;
// A person has a handful of numbers; a server that sends hundreds is not shown them all.
constexpr std::size_t kMaxValuesPerAttribute = 8;
// Caller numbers are compared by their last digits: national and international forms differ only
// in front.
constexpr std::size_t kCallerDigits = 7;

// Passing both ends of b makes std::equal return false for different lengths instead of reading
// past the shorter text. The unsigned char parameters matter too: std::tolower is undefined for
// negative values, which a plain char can hold.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

// An attribute description as RFC 4512 writes it: a letter, then letters, digits and dashes (or
// a numeric OID).
bool isAttributeName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    const bool numeric = std::isdigit(static_cast<unsigned char>(name[0]));
    return std::all_of(name.begin(), name.end(), [numeric](unsigned char c) {
        return numeric ? (std::isdigit(c) || c == '.') : (std::isalnum(c) || c == '-');
    });
}

// Balanced parentheses around one filter, escaped characters (\XX) left aside.
bool isOneFilter(std::string_view filter) {
    if (filter.size() < 3 || filter.front() != '(' || filter.back() != ')') return false;
    int depth = 0;
    for (std::size_t i = 0; i < filter.size(); ++i) {
        if (filter[i] == '\\') {
            // Skipping one character is enough: in "\29" the "2" is passed over and the "9" counts
            // for nothing anyway. In "(a\)" the closing parenthesis is skipped, so the depth ends
            // at 1 and the filter is refused.
            ++i;
        } else if (filter[i] == '(') {
            ++depth;
        } else if (filter[i] == ')') {
            if (--depth == 0 && i + 1 != filter.size()) return false;
            if (depth < 0) return false;
        }
    }
    return depth == 0;
}

// This machine itself, where a password sent in the clear never leaves it.
bool isLoopback(std::string_view host) {
    return host == "localhost" || host == "::1" || host.starts_with("127.");
}

// Keeps the order and drops everything else, the plus sign included: "+49 (30) 12" becomes
// "493012". Text without digits gives an empty string, which the callers check for.
std::string digitsOf(std::string_view number) {
    std::string digits;
    for (const char c : number) {
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    }
    return digits;
}

// The value made safe to show: valid UTF-8, no control characters, at most kMaxValueBytes (cut at
// a character boundary), spaces trimmed.
std::string cleanValue(std::string_view raw) {
    // The four extra bytes leave room for a character that this cut splits: in valid text it
    // starts at byte 257 or later, so the cut at 256 below removes its damaged rest. It also
    // bounds the conversion work for a huge value.
    std::string text = toUtf8Lossy(raw.substr(0, kMaxValueBytes + 4));
    for (char& c : text) {
        // Going byte by byte is fine in UTF-8, where each byte of a longer character is 0x80 or
        // above.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    if (text.size() > kMaxValueBytes) {
        // text[end] is the first byte to be dropped. If it continues a character, the cut moves
        // back to where that character starts: with a two-byte character at 255 and 256, end
        // becomes 255 and the whole character goes.
        std::size_t end = kMaxValueBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
        text.resize(end);
    }
    const auto first = text.find_first_not_of(' ');
    // A value of nothing but spaces or control characters ends up empty, and valuesOf then leaves
    // it out.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cleaned, non-empty values of the attribute (any letter case), the first few only.
std::vector<std::string> valuesOf(const DirectoryEntry& entry, std::string_view name) {
    std::vector<std::string> values;
    for (const DirectoryAttribute& attribute : entry) {
        if (!equalsIgnoringCase(attribute.name, name)) continue;
        for (const std::string& raw : attribute.values) {
            // The limit counts values kept, not values read, and is shared by all attributes of
            // the entry whose names match. Empty values use up no place.
            if (values.size() == kMaxValuesPerAttribute) return values;
            if (std::string value = cleanValue(raw); !value.empty()) {
                values.push_back(std::move(value));
            }
        }
    }
    return values;
}

// The order of names is the order of preference: a later name is looked at only when the earlier
// ones gave no usable value.
std::optional<std::string> firstOf(const DirectoryEntry& entry,
                                   std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        if (auto values = valuesOf(entry, name); !values.empty()) return std::move(values.front());
    }
    return std::nullopt;
}

std::optional<std::string> nameOf(const DirectoryEntry& entry, const DirectoryConfig& config) {
    // The configured attribute wins, then the usual full-name attributes. Only an entry with none
    // of them has its name put together from givenName and sn, or from whichever of the two is
    // there.
    if (auto name = firstOf(entry, {config.nameAttribute, "displayName", "cn"})) return name;
    const auto given = firstOf(entry, {"givenName"});
    const auto surname = firstOf(entry, {"sn"});
    if (given && surname) return *given + " " + *surname;
    if (given) return given;
    return surname;
}

}  // namespace

Result<DirectoryServer> parseDirectoryUrl(std::string_view url, bool startTls) {
    using R = Result<DirectoryServer>;
    const auto separator = url.find("://");
    // Without "://" the scheme is empty and the next check refuses the address. That is why
    // separator + 3 further down can rely on a separator that was found.
    std::string scheme(url.substr(0, separator == std::string_view::npos ? 0 : separator));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (scheme != "ldap" && scheme != "ldaps") {
        return R::failure("The server address must start with ldap:// or ldaps://.");
    }
    // Nothing but the server: a base DN or filter in the address would be ignored silently.
    const std::string_view rest = url.substr(separator + 3);
    if (rest.find_first_of("/?#") != std::string_view::npos &&
        rest.find_first_of("/?#") + 1 != rest.size()) {
        return R::failure("The server address must hold only the server and port, e.g. " + scheme +
                          "://directory.example.com");
    }
    const auto server = parseServerAddress(url);
    if (!server) return R::failure("The server address is not a valid host and port.");
    DirectoryServer result{server->host, server->port, DirectoryServer::Security::Plain};
    if (scheme == "ldaps") {
        result.security = DirectoryServer::Security::Tls;
    } else if (startTls) {
        result.security = DirectoryServer::Security::StartTls;
    }
    return R::success(std::move(result));
}

// Reports the first problem found, as text for the user. The filter and the attribute names have
// to pass here before fillFilter and callerFilter build on them.
Status checkDirectoryConfig(const DirectoryConfig& config) {
    if (config.baseDn.empty()) return Status::failure("Enter the base DN to search under.");
    // Only a bind with a DN sends a password, so an anonymous search over a plain connection is
    // accepted.
    if (!config.bindDn.empty() && config.server.security == DirectoryServer::Security::Plain &&
        !isLoopback(config.server.host)) {
        return Status::failure(
            "The password would travel unencrypted: use ldaps:// or turn on StartTLS.");
    }
    if (!isOneFilter(config.filter)) {
        return Status::failure(
            "The search filter must be one LDAP filter in parentheses, e.g. (cn=*{query}*).");
    }
    if (!isAttributeName(config.nameAttribute)) {
        return Status::failure("The name attribute must be an attribute name, e.g. cn.");
    }
    if (config.numberAttributes.empty() ||
        !std::all_of(config.numberAttributes.begin(), config.numberAttributes.end(),
                     isAttributeName)) {
        return Status::failure(
            "The number attributes must be attribute names, e.g. telephoneNumber.");
    }
    return Status::success();
}

// Works on bytes, so a character outside ASCII becomes several escapes: "ü" in UTF-8 turns into
// "\c3\bc". A typed "*" becomes "\2a" and is searched for as a star; wildcards come from the
// template alone.
std::string escapeFilterValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || c == '*' || c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

// Replaces each placeholder in one pass and doesn't scan inserted text again, so a query that
// itself contains "{query}" is not expanded. "(cn=*{query}*)" with "a*b" gives "(cn=*a\2ab*)". A
// template without the placeholder comes back unchanged.
std::string fillFilter(std::string_view filterTemplate, std::string_view query) {
    const std::string escaped = escapeFilterValue(query);
    std::string out;
    for (std::size_t at = 0;;) {
        const auto next = filterTemplate.find(kPlaceholder, at);
        // On the last round next is npos and the length is far too large; substr then stops at the
        // end of the template, which appends the remaining text.
        out += filterTemplate.substr(at, next - at);
        if (next == std::string_view::npos) return out;
        out += escaped;
        at = next + kPlaceholder.size();
    }
}

// Joins one condition per attribute with "or". "+49 30 1234567" with telephoneNumber and mobile
// gives "(|(telephoneNumber=*1234567)(mobile=*1234567))", and "112" gives
// "(|(telephoneNumber=112)(mobile=112))". Fewer than three digits, or no attributes, give no
// filter, and the caller then has nothing to search with.
std::optional<std::string> callerFilter(std::string_view number,
                                        const std::vector<std::string>& numberAttributes) {
    const std::string digits = digitsOf(number);
    if (digits.size() < 3 || numberAttributes.empty()) return std::nullopt;
    // A short number (an extension) must match whole; a long one by its last digits.
    std::string assertion;
    if (digits.size() < kCallerDigits) {
        const auto plus = number.find_first_not_of(' ');
        // digitsOf has dropped the plus, so it is put back for the whole match: "+12345" is
        // searched as "+12345", not "12345".
        if (plus != std::string_view::npos && number[plus] == '+') assertion = "+";
        assertion += digits;
    } else {
        assertion = '*';
        assertion += digits.substr(digits.size() - kCallerDigits);
    }
    std::string filter = "(|";
    for (const std::string& attribute : numberAttributes) {
        filter += "(" + attribute + "=" + assertion + ")";
    }
    return filter + ")";
}

// Stricter than the filter of callerFilter: the shorter number must stand complete at the end of
// the longer one. "1234567" matches "+49 30 1234567", but extension "567" doesn't, as it has fewer
// than seven digits and isn't equal. Two texts without digits are not the same number.
bool sameNumber(std::string_view a, std::string_view b) {
    const std::string x = digitsOf(a);
    const std::string y = digitsOf(b);
    if (x.empty() || y.empty()) return false;
    if (x == y) return true;
    const std::string& shorter = x.size() < y.size() ? x : y;
    const std::string& longer = x.size() < y.size() ? y : x;
    return shorter.size() >= kCallerDigits && longer.ends_with(shorter);
}

std::string_view numberKindName(NumberKind kind) {
    switch (kind) {
        case NumberKind::Work:
            return "work";
        case NumberKind::Mobile:
            return "mobile";
        case NumberKind::Home:
            return "home";
        case NumberKind::Other:
            break;
    }
    // Reached for Other and for a value outside the enumeration, so each input yields a name.
    return "other";
}

// An attribute that isn't in the table, such as one an administrator added, still counts as a
// number but gets the kind Other.
NumberKind numberKindOf(std::string_view attribute) {
    static constexpr std::array<std::pair<std::string_view, NumberKind>, 7> kKinds{{
        {"telephoneNumber", NumberKind::Work},
        {"ipPhone", NumberKind::Work},
        {"otherTelephone", NumberKind::Work},
        {"mobile", NumberKind::Mobile},
        {"otherMobile", NumberKind::Mobile},
        {"homePhone", NumberKind::Home},
        {"otherHomePhone", NumberKind::Home},
    }};
    for (const auto& [name, kind] : kKinds) {
        if (equalsIgnoringCase(name, attribute)) return kind;
    }
    return NumberKind::Other;
}

// The configured attributes come first and the details personFromEntry may fall back on follow.
// Names are compared without regard to case and the first spelling stays: with "CN" configured,
// the later "cn" is dropped.
std::vector<std::string> requestedAttributes(const DirectoryConfig& config) {
    std::vector<std::string> attributes{config.nameAttribute};
    attributes.insert(attributes.end(), config.numberAttributes.begin(),
                      config.numberAttributes.end());
    for (const char* detail : {"displayName", "cn", "givenName", "sn", "mail", "title",
                               "department", "ou", "departmentNumber"}) {
        attributes.emplace_back(detail);
    }
    std::vector<std::string> unique;
    for (std::string& attribute : attributes) {
        const bool seen = std::any_of(unique.begin(), unique.end(), [&](const std::string& u) {
            return equalsIgnoringCase(u, attribute);
        });
        if (!seen) unique.push_back(std::move(attribute));
    }
    return unique;
}

// An entry without a usable name gives no person, while one without numbers still does. The order
// of numberAttributes sets the order of the numbers.
std::optional<Person> personFromEntry(const DirectoryEntry& entry, const DirectoryConfig& config) {
    auto name = nameOf(entry, config);
    if (!name) return std::nullopt;
    Person person{std::move(*name),
                  {},
                  firstOf(entry, {"mail"}),
                  firstOf(entry, {"title"}),
                  firstOf(entry, {"department", "ou", "departmentNumber"})};
    for (const std::string& attribute : config.numberAttributes) {
        for (std::string& number : valuesOf(entry, attribute)) {
            const bool known =
                std::any_of(person.numbers.begin(), person.numbers.end(),
                            [&](const PersonNumber& n) { return n.number == number; });
            // Duplicates are found by their exact cleaned text, and the first attribute sets the
            // kind: the same text under telephoneNumber and then mobile stays one work number. "12
            // 34" and "1234" are kept as two.
            if (!known) person.numbers.push_back({std::move(number), numberKindOf(attribute)});
        }
    }
    return person;
}

std::string_view directoryProblemName(DirectoryProblem problem) {
    switch (problem) {
        case DirectoryProblem::Unreachable:
            return "unreachable";
        case DirectoryProblem::Credentials:
            return "credentials";
        case DirectoryProblem::NoBase:
            return "no-base";
        case DirectoryProblem::Certificate:
            return "certificate";
        case DirectoryProblem::Timeout:
            return "timeout";
        case DirectoryProblem::InvalidConfig:
            return "invalid-config";
        case DirectoryProblem::Other:
            break;
    }
    return "other";
}

}  // namespace talvera
