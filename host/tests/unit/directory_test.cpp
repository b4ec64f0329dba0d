/*
 * Checks how the directory code turns typed text into an LDAP filter and a returned entry into a
 * person. Queries go through escaping, then into the placeholders of a configured filter, and the
 * configuration check confirms that the result is still one filter. Caller lookup builds its own
 * filter from the digits of a number, and a separate comparison decides whether two written
 * numbers agree. The entry tests share two configurations, one for each schema style, whose
 * attribute lists fix what is requested and in which order numbers come back. Most tests are
 * tables, so a failure message prints the input that caused it.
 */
#include "talvera/directory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace talvera {
namespace {

using namespace std::string_literals;

TEST(DirectoryFilter, EscapesEveryCharacterThatCouldChangeTheFilter) {
    // Each pair holds the typed text and its escaped form. A special byte becomes a backslash and
    // two lowercase hex digits, while spaces, plus signs and hyphens pass unchanged. The NUL case
    // needs the s suffix: from a plain literal the string would end at the NUL and the case would
    // test an empty string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"anna", "anna"},
        {"Anna Petrov", "Anna Petrov"},
        {"+1 212 550-0042", "+1 212 550-0042"},
        {"*", "\\2a"},
        {"(", "\\28"},
        {")", "\\29"},
        {"\\", "\\5c"},
        {"\0"s, "\\00"},
        {"a\tb\x7f", "a\\09b\\7f"},
        // Every byte of a non-ASCII character: ö (c3 b6), € (e2 82 ac), an emoji.
        {"Jöns", "J\\c3\\b6ns"},
        {"€", "\\e2\\82\\ac"},
        {"\xf0\x9f\x93\x9e", "\\f0\\9f\\93\\9e"},
        // An attempt to close the filter and add a clause of one's own.
        {"x*)(|(objectClass=*", "x\\2a\\29\\28|\\28objectClass=\\2a"},
        {"*)(userPassword=*)(cn=*", "\\2a\\29\\28userPassword=\\2a\\29\\28cn=\\2a"},
        // An escape written by the user stays a literal backslash.
        {"\\2a", "\\5c2a"},
    };
    for (const auto& [typed, escaped] : cases) {
        EXPECT_EQ(escapeFilterValue(typed), escaped) << typed;
    }
}

TEST(DirectoryFilter, FillsEveryPlaceholderWithTheEscapedQuery) {
    // The typed asterisk turns into \2a, but the asterisks of the filter itself stay wildcards. So
    // the query matches "an*" literally anywhere in any of the six attributes.
    EXPECT_EQ(fillFilter(kDefaultDirectoryFilter, "an*"),
              "(|(cn=*an\\2a*)(sn=*an\\2a*)(givenName=*an\\2a*)(telephoneNumber=*an\\2a*)"
              "(mobile=*an\\2a*)(homePhone=*an\\2a*))");
    // Inserted text is not searched for placeholders again, so a query that reads {query} appears
    // once as typed.
    EXPECT_EQ(fillFilter("(cn={query}*)", "{query}"), "(cn={query}*)");
    EXPECT_EQ(fillFilter("(objectClass=person)", "x"), "(objectClass=person)");
    // The filled filter stays one filter, whatever was typed.
    DirectoryConfig config{{"h", 389}, "dc=x", "", "", "cn", {"telephoneNumber"}};
    // Each text would close or open a parenthesis if it went in raw. The rest of the configuration
    // is valid, with no bind name on the plain port, so the outcome depends on the filter alone.
    for (const char* typed : {")(cn=*", "*))(|(cn=*", "\\29", "((((("}) {
        config.filter = fillFilter("(&(objectClass=person)(cn=*{query}*))", typed);
        EXPECT_TRUE(checkDirectoryConfig(config)) << typed << " -> " << config.filter;
    }
}

TEST(DirectoryFilter, CallerLookupMatchesTheNumberNotAPattern) {
    const std::vector<std::string> attributes = {"telephoneNumber", "mobile"};
    // A short number is compared whole, so 2010 does not find every longer number that ends in it.
    EXPECT_EQ(callerFilter("2010", attributes), "(|(telephoneNumber=2010)(mobile=2010))");
    // Punctuation and the typed wildcard are dropped, leaving the plus sign and the digits 44201,
    // still few enough for an exact match.
    EXPECT_EQ(callerFilter("+44 20*(1)", attributes), "(|(telephoneNumber=+44201)(mobile=+44201))");
    // A long number is searched by its last seven digits behind a wildcard: 12125500042 gives
    // *5500042. This finds entries stored with or without the country and area code, provided
    // those seven digits are written together.
    EXPECT_EQ(callerFilter("+1 (212) 550-0042", attributes),
              "(|(telephoneNumber=*5500042)(mobile=*5500042))");
    // No filter is built when there is nothing useful to look for: no digits at all, too few
    // digits (two here, while four are enough), or no attribute to search in.
    EXPECT_EQ(callerFilter("sip:*)(cn=*@x", attributes), std::nullopt);
    EXPECT_EQ(callerFilter("12", attributes), std::nullopt);
    EXPECT_EQ(callerFilter("2010", {}), std::nullopt);
}

TEST(DirectoryFilter, SameNumberAcrossWritings) {
    // Only digits count, so spaces, brackets and the plus sign make no difference. A seven-digit
    // number may match the end of a longer one, as 5500042 does in 12125500042, but a four-digit
    // extension must match whole. Two texts without digits are not the same number, even when they
    // are equal.
    const std::vector<std::tuple<const char*, const char*, bool>> cases = {
        {"2010", "2010", true},
        {"+1 212 550 0042", "+12125500042", true},
        {"(212) 550-0042", "+1 212 550 0042", true},
        {"550-0042", "+1 212 550 0042", true},
        {"2010", "+1 212 550 2010", false},  // an extension is not every number ending in it
        {"550 0043", "+1 212 550 0042", false},
        {"", "", false},
        {"abc", "abc", false},
    };
    for (const auto& [a, b, same] : cases) {
        EXPECT_EQ(sameNumber(a, b), same) << a << " / " << b;
        // The comparison must give the same answer in both directions, although one number may be
        // the shorter tail of the other.
        EXPECT_EQ(sameNumber(b, a), same) << b << " / " << a;
    }
}

TEST(DirectoryConfigCheck, AddressesAndSettings) {
    using S = DirectoryServer::Security;
    // The columns are the address, the StartTLS setting and the expected server. The host is
    // lowercased, brackets around an IPv6 address are removed, and a missing port becomes 389 for
    // ldap or 636 for ldaps. The setting affects ldap only: the last row asks for StartTLS and
    // still gets plain TLS from the start.
    const std::vector<std::tuple<const char*, bool, DirectoryServer>> valid = {
        {"ldap://Directory.Example", false, {"directory.example", 389, S::Plain}},
        {"ldap://directory.example:10389/", true, {"directory.example", 10389, S::StartTls}},
        {"LDAPS://127.0.0.1", false, {"127.0.0.1", 636, S::Tls}},
        {"ldaps://[fd00::5]:1636", true, {"fd00::5", 1636, S::Tls}},
    };
    for (const auto& [url, startTls, expected] : valid) {
        const auto server = parseDirectoryUrl(url, startTls);
        ASSERT_TRUE(server) << url << ": " << server.error();
        EXPECT_EQ(server.value(), expected) << url;
    }
    // Refused are a missing or foreign scheme, an empty host, a port above 65535, a search path
    // after the host, a local socket and a user name in the address. A single trailing slash is
    // accepted, as the valid table shows.
    for (const char* url :
         {"", "directory.example", "https://directory.example", "ldap://", "ldap://host:99999",
          "ldap://host/dc=example?cn?sub", "ldapi://%2frun%2fslapd", "ldap://user@host"}) {
        EXPECT_FALSE(parseDirectoryUrl(url, false)) << url;
    }

    const DirectoryConfig good{{"directory.example", 636, S::Tls},
                               "dc=example,dc=com",
                               "cn=phone,dc=example,dc=com",
                               std::string(kDefaultDirectoryFilter),
                               "displayName",
                               {"telephoneNumber", "ipPhone", "mobile"}};
    EXPECT_TRUE(checkDirectoryConfig(good));
    // Each change spoils one setting of a fresh copy of the good configuration, so a refusal can
    // be traced to that setting. The lambdas capture nothing, which lets them convert to plain
    // function pointers. The filter with two parts has matching parentheses but is refused because
    // the first part closes before the text ends.
    const std::vector<std::pair<const char*, void (*)(DirectoryConfig&)>> wrong = {
        {"no base", [](DirectoryConfig& c) { c.baseDn.clear(); }},
        {"password in the clear",
         [](DirectoryConfig& c) { c.server.security = DirectoryServer::Security::Plain; }},
        {"filter without parentheses", [](DirectoryConfig& c) { c.filter = "cn=*{query}*"; }},
        {"two filters", [](DirectoryConfig& c) { c.filter = "(cn=a)(cn=b)"; }},
        {"unbalanced", [](DirectoryConfig& c) { c.filter = "(|(cn=a)"; }},
        {"closed early", [](DirectoryConfig& c) { c.filter = "(cn=a))(("; }},
        {"name attribute", [](DirectoryConfig& c) { c.nameAttribute = "cn)(x=*"; }},
        {"no numbers", [](DirectoryConfig& c) { c.numberAttributes.clear(); }},
        {"number attribute", [](DirectoryConfig& c) { c.numberAttributes.push_back("mobile=*"); }},
    };
    for (const auto& [what, change] : wrong) {
        DirectoryConfig config = good;
        change(config);
        EXPECT_FALSE(checkDirectoryConfig(config)) << what;
    }
    // Anonymous over plain ldap://, or a bind to this machine, sends no password across a network.
    DirectoryConfig anonymous = good;
    anonymous.server.security = DirectoryServer::Security::Plain;
    // The same plain server is refused in the table above while a bind name is set; clearing the
    // name makes the difference.
    anonymous.bindDn.clear();
    EXPECT_TRUE(checkDirectoryConfig(anonymous));
    DirectoryConfig local = good;
    // The bind name stays here, so it is the loopback host that makes the plain connection
    // acceptable.
    local.server = {"127.0.0.1", 10389, DirectoryServer::Security::Plain};
    EXPECT_TRUE(checkDirectoryConfig(local));
}

// The filter is left empty because the entry tests never search. The order of the number
// attributes matters: the expected people list their numbers in it.
DirectoryConfig openLdap() {
    return {{"h", 389}, "dc=x", "", "", "cn", {"telephoneNumber", "mobile", "homePhone"}};
}

// Takes the name from displayName and adds ipPhone and pager, which the other configuration does
// not read.
DirectoryConfig activeDirectory() {
    return {
        {"h", 636}, "dc=x",        "",
        "",         "displayName", {"telephoneNumber", "ipPhone", "mobile", "homePhone", "pager"}};
}

TEST(DirectoryPeople, AttributesOfBothSchemas) {
    // The configured name attribute comes first, then the number attributes in their configured
    // order, then the fixed ones used for fallback names, mail, title and department.
    EXPECT_EQ(requestedAttributes(openLdap()),
              (std::vector<std::string>{"cn", "telephoneNumber", "mobile", "homePhone",
                                        "displayName", "givenName", "sn", "mail", "title",
                                        "department", "ou", "departmentNumber"}));

    const DirectoryEntry inetOrgPerson = {
        {"cn", {"Anna Petrov"}},
        {"sn", {"Petrov"}},
        {"telephoneNumber", {"+1 212 550 0042", "+1 212 556 0042"}},
        {"mobile", {"+1 917 744 8864"}},
        {"mail", {"anna.petrov@talvera.test"}},
        {"title", {"Sales Engineer"}},
        {"ou", {"Sales"}},
    };
    // Both values of telephoneNumber are kept in order as work numbers. With no department
    // attribute in the entry, ou supplies the department.
    EXPECT_EQ(personFromEntry(inetOrgPerson, openLdap()),
              (Person{"Anna Petrov",
                      {{"+1 212 550 0042", NumberKind::Work},
                       {"+1 212 556 0042", NumberKind::Work},
                       {"+1 917 744 8864", NumberKind::Mobile}},
                      "anna.petrov@talvera.test",
                      "Sales Engineer",
                      "Sales"}));

    // Active Directory: displayName, ipPhone, department; attribute names in any case.
    const DirectoryEntry user = {
        {"displayName", {"Petrov, Anna"}},
        {"cn", {"apetrov"}},
        {"IPPHONE", {"4242"}},
        {"telephoneNumber", {"+1 212 550 0042"}},
        {"homePhone", {"+1 718 000 1111"}},
        {"pager", {"555"}},
        {"department", {"Sales"}},
        {"ou", {"Users"}},
    };
    // Numbers follow the configured attribute order, so the telephone number precedes the ipPhone
    // value although the entry lists it later. The configured displayName wins over cn, and
    // department wins over ou.
    EXPECT_EQ(personFromEntry(user, activeDirectory()),
              (Person{"Petrov, Anna",
                      {{"+1 212 550 0042", NumberKind::Work},
                       {"4242", NumberKind::Work},
                       {"+1 718 000 1111", NumberKind::Home},
                       {"555", NumberKind::Other}},
                      std::nullopt,
                      std::nullopt,
                      "Sales"}));
}

TEST(DirectoryPeople, MissingAndMultiValuedAttributes) {
    // A person needs a name but no numbers: an entry with only a number gives nothing, while a
    // surname alone is enough. Blank values are skipped, so the second mail value is used when the
    // first is empty. A repeated number is kept once with the kind of the first configured
    // attribute holding it, which is why 2010 under both telephoneNumber and homePhone comes out
    // as work.
    const std::vector<std::tuple<const char*, DirectoryEntry, std::optional<Person>>> cases = {
        {"nothing at all", {}, std::nullopt},
        {"only numbers", {{"telephoneNumber", {"2010"}}}, std::nullopt},
        {"empty and blank names", {{"cn", {"", "  "}}, {"mobile", {"1"}}}, std::nullopt},
        {"name from given name and surname",
         {{"givenName", {"Rosa"}}, {"sn", {"Baresi"}}},
         Person{"Rosa Baresi", {}, {}, {}, {}}},
        {"surname only", {{"sn", {"Baresi"}}}, Person{"Baresi", {}, {}, {}, {}}},
        {"first of several names, other values of an attribute kept as numbers",
         {{"cn", {"Theo Baresi", "T. Baresi"}},
          {"mobile", {"+1 917 1", "+1 917 2", "+1 917 1"}},
          {"mail", {"", "theo@x.test"}}},
         Person{"Theo Baresi",
                {{"+1 917 1", NumberKind::Mobile}, {"+1 917 2", NumberKind::Mobile}},
                "theo@x.test",
                {},
                {}}},
        {"the same number under two attributes once",
         {{"cn", {"A"}}, {"telephoneNumber", {"2010"}}, {"homePhone", {"2010"}}},
         Person{"A", {{"2010", NumberKind::Work}}, {}, {}, {}}},
        {"department from departmentNumber last",
         {{"cn", {"A"}}, {"departmentNumber", {"42"}}},
         Person{"A", {}, {}, {}, "42"}},
    };
    for (const auto& [what, entry, expected] : cases) {
        EXPECT_EQ(personFromEntry(entry, openLdap()), expected) << what;
    }
}

TEST(DirectoryPeople, ValuesFromTheServerAreCleaned) {
    const std::string longName(1000, 'x');
    // Each attribute breaks a different rule: control characters, invalid UTF-8, excessive length,
    // and too many values, both repeated and distinct.
    const DirectoryEntry hostile = {
        {"cn", {"  Eve\r\nX-Injected: 1\x01  "}},
        {"title", {"bad \xff\xfe bytes"}},
        {"ou", {longName}},
        {"mail", {"\xc3\xa9ve@x.test"}},
        {"telephoneNumber", std::vector<std::string>(100, "1")},
        {"mobile",
         [] {
             std::vector<std::string> many;
             // The values run from 100 to 199, all different from each other and from the desk
             // number, so removing duplicates cannot shorten the list and only the limit can.
             for (int i = 0; i < 100; ++i) many.push_back(std::to_string(100 + i));
             return many;
         }()},
    };
    const auto person = personFromEntry(hostile, openLdap());
    // Stops the test here if no person came back, since the lines below dereference the result.
    ASSERT_TRUE(person);
    // The carriage return and the line feed each become a space, which gives the two spaces in the
    // middle. The ends are trimmed, and the trailing control character is gone with them.
    EXPECT_EQ(person->name, "Eve  X-Injected: 1");
    // Each invalid byte is replaced by its own U+FFFD, three bytes in UTF-8, so two bad bytes give
    // two replacement characters.
    EXPECT_EQ(person->title, "bad \xef\xbf\xbd\xef\xbf\xbd bytes");
    // The 1000-byte value is cut to 256 bytes.
    EXPECT_EQ(person->department->size(), 256u);
    // Valid non-ASCII text must survive the cleaning unchanged.
    EXPECT_EQ(person->email, "\xc3\xa9ve@x.test");
    EXPECT_EQ(person->numbers.size(), 9u);  // one distinct desk number, eight mobiles at most
}

TEST(DirectoryPeople, NumberKinds) {
    // Attribute names match in any case. The fax attribute contains the words of telephoneNumber
    // but must count as Other, so a search for part of the name would not do.
    const std::vector<std::pair<const char*, NumberKind>> cases = {
        {"telephoneNumber", NumberKind::Work}, {"TELEPHONENUMBER", NumberKind::Work},
        {"ipPhone", NumberKind::Work},         {"otherTelephone", NumberKind::Work},
        {"mobile", NumberKind::Mobile},        {"otherMobile", NumberKind::Mobile},
        {"homePhone", NumberKind::Home},       {"otherHomePhone", NumberKind::Home},
        {"pager", NumberKind::Other},          {"facsimileTelephoneNumber", NumberKind::Other},
    };
    for (const auto& [attribute, kind] : cases) {
        EXPECT_EQ(numberKindOf(attribute), kind) << attribute;
    }
}

}  // namespace
}  // namespace talvera
