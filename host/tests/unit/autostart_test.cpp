/*
 * Checks the desktop entry that starts the program at login, first as text and then as a file
 * switched on and off in a temporary folder. The file test compares what was written with
 * autostartEntryText, so the checks on the text cover the file's content too. The last test makes
 * the folder impossible to create and expects an error text.
 */
#include "talvera/autostart.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_dir.hpp"

namespace talvera {
namespace {

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The newline in the search keeps keys such as TryExec from matching. If there is no Exec line,
// npos + 1 wraps to 0 and the first line comes back, which then fails the comparison.
std::string execLine(const std::string& entry) {
    const auto start = entry.find("\nExec=");
    return entry.substr(start + 1, entry.find('\n', start + 1) - start - 1);
}

TEST(AutostartEntry, StartsExactlyThatProgramHidden) {
    // Two layers of escaping add up: a dollar sign, backtick, quote or backslash gets a backslash
    // inside the quotes, and the entry format doubles each backslash, so one backslash ends up as
    // four. A percent sign is doubled because a single one starts a field code.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/usr/bin/talvera-phone", R"(Exec="/usr/bin/talvera-phone" --hidden)"},
        {"/home/a b/phone", R"(Exec="/home/a b/phone" --hidden)"},
        {"/opt/100%/$HOME/`x`/\"q\"/back\\slash",
         R"(Exec="/opt/100%%/\\$HOME/\\`x\\`/\\"q\\"/back\\\\slash" --hidden)"},
    };
    for (const auto& [executable, exec] : cases) {
        EXPECT_EQ(execLine(autostartEntryText(executable)), exec) << executable;
    }
    const std::string entry = autostartEntryText("/usr/bin/talvera-phone");
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\nType=Application\n"));
    EXPECT_NE(entry.find("\nName=Talvera Phone\n"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=com.talvera.phone\n"), std::string::npos);
}

TEST(AutostartEntry, WrittenWholeAndRemovedAgain) {
    testing::TempDir home;
    // The test makes neither config nor autostart, so switching on has to create both.
    const auto file = home.path() / "config" / "autostart" / "com.talvera.phone.desktop";
    Autostart autostart(file, "/usr/bin/talvera-phone");
    EXPECT_FALSE(autostart.enabled());
    ASSERT_TRUE(autostart.setEnabled(true));
    EXPECT_TRUE(autostart.enabled());
    EXPECT_EQ(readFile(file), autostartEntryText("/usr/bin/talvera-phone"));
    ASSERT_TRUE(autostart.setEnabled(true));  // again: the same one entry
    // Counting the folder's contents also shows that no temporary file stays beside the entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
    ASSERT_TRUE(autostart.setEnabled(false));
    EXPECT_FALSE(std::filesystem::exists(file));
    // Switching off when no entry exists counts as success.
    EXPECT_TRUE(autostart.setEnabled(false));
}

TEST(AutostartEntry, AFolderThatCannotBeMadeIsReported) {
    testing::TempDir home;
    // A plain file in the folder's place stops its creation even for root, which missing
    // permissions would not. The temporary stream closes at the end of this statement, so the file
    // is there before setEnabled runs.
    std::ofstream(home.path() / "config") << "a file where the folder should be";
    Autostart autostart(home.path() / "config" / "autostart" / "x.desktop", "/bin/true");
    const Status written = autostart.setEnabled(true);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("cannot create"), std::string::npos) << written.error();
    EXPECT_FALSE(autostart.enabled());
}

}  // namespace
}  // namespace talvera
