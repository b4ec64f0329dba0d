/*
 * Checks the autostart entry in two stages: first the text built for a program path, then the file
 * that XdgAutostart writes and removes. The text is judged by a small reader that undoes the
 * escaping and must arrive at the same path, and by the external desktop-file-validate tool. Paths
 * that cannot be represented must give an error, both from the text function and from setEnabled.
 * File tests work in temporary folders, so the user's real autostart folder is not touched.
 */
#include "xdg_autostart.hpp"

#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <sstream>

#include "temp_dir.hpp"

namespace talvera::qt {
namespace {

// Gives an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string execValue(const std::string& entry) {
    // The leading newline ties the match to the start of a line; 6 is the length of that newline
    // plus "Exec=". The value runs up to the next newline.
    const auto start = entry.find("\nExec=") + 6;
    return entry.substr(start, entry.find('\n', start) - start);
}

// How a desktop reads the Exec value back: the string escapes, then %%, then the one quoted
// argument with its backslash escapes. Gives the program's path.
std::string programOf(const std::string& exec) {
    // The layers must be undone in this order, outermost first. A backslash in the path takes four
    // in the file: this pass leaves two, and the unquoting pass leaves one.
    std::string value;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '\\') {
            value += exec[i];
            continue;
        }
        const char next = exec[++i];
        value += next == 'n'   ? '\n'
                 : next == 't' ? '\t'
                 : next == 'r' ? '\r'
                 : next == 's' ? ' '
                               : next;
    }
    // Keeps the first character of each percent pair and skips the second, so "100%%/%%U" becomes
    // "100%/%U".
    std::string unpercent;
    for (std::size_t i = 0; i < value.size(); ++i) {
        unpercent += value[i];
        if (value[i] == '%') ++i;  // "%%"
    }
    std::string program;
    EXPECT_EQ(unpercent.front(), '"');
    // Starts behind the opening quote and stops at the first quote without a backslash before it.
    std::size_t i = 1;
    for (; i < unpercent.size() && unpercent[i] != '"'; ++i) {
        if (unpercent[i] == '\\') ++i;
        program += unpercent[i];
    }
    // Exactly this must remain, so the path is one argument and nothing slipped in behind it.
    EXPECT_EQ(unpercent.substr(i), "\" --hidden");
    return program;
}

// desktop-file-validate's verdict on the text: its output, empty when it found nothing.
std::string validatorComplaints(const std::string& entry) {
    testing::TempDir folder;
    const auto file = folder.path() / "com.talvera.phone.desktop";
    std::ofstream(file, std::ios::binary) << entry;
    // 2>&1 sends error output into the same pipe, so a shell message about a missing tool also
    // counts as a complaint.
    const std::string command = "desktop-file-validate '" + file.string() + "' 2>&1";
    FILE* validator = popen(command.c_str(), "r");
    if (!validator) return "desktop-file-validate did not start";
    std::string output;
    char buffer[512];
    while (size_t read = fread(buffer, 1, sizeof buffer, validator)) output.append(buffer, read);
    const int status = pclose(validator);
    // A failure without any output still has to give a non-empty verdict, since empty means that
    // nothing was found.
    if (status != 0 && output.empty()) output = "exit status " + std::to_string(status);
    return output;
}

TEST(DesktopEntry, EveryRepresentablePathStartsExactlyThatProgramAndValidates) {
    // Covers spaces, escapable control characters, percent codes, quotes, shell expansions,
    // backslashes, non-ASCII text and a line break followed by a forged Exec key.
    const std::vector<std::string> paths = {
        "/usr/bin/talvera-phone",
        "/home/a b/phone",
        "/opt/line\nbreak/phone",
        "/opt/tab\there/phone",
        "/opt/carriage\rreturn/phone",
        "/opt/100%/%U/phone",
        "/opt/\"double\"/'single'/phone",
        "/opt/$HOME/${PATH}/phone",
        "/opt/`id`/$(id)/phone",
        "/opt/back\\slash/phone",
        "/opt/\nExec=/bin/sh -c evil\n/phone",
        "/opt/Télé phone ☎/phone",
    };
    for (const std::string& path : paths) {
        const Result<std::string> entry = desktopEntryText(path);
        ASSERT_TRUE(entry.ok()) << path << ": " << entry.error();
        EXPECT_EQ(programOf(execValue(entry.value())), path);
        EXPECT_EQ(validatorComplaints(entry.value()), "") << path << "\n" << entry.value();
        // One line per key: nothing in the path starts a key of its own.
        EXPECT_EQ(std::count(entry.value().begin(), entry.value().end(), '\n'), 7) << path;
    }
    const std::string entry = desktopEntryText("/usr/bin/talvera-phone").value();
    EXPECT_EQ(entry,
              "[Desktop Entry]\nType=Application\nName=Talvera Phone\nIcon=com.talvera.phone\n"
              "Exec=\"/usr/bin/talvera-phone\" --hidden\nTerminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
}

TEST(DesktopEntry, APathTheFormatCannotHoldIsRefusedWithTheWayOut) {
    // Bell, escape, delete and a lone byte E9, which is not valid UTF-8. Tab, newline and carriage
    // return are missing here because the format has escapes for them.
    for (const std::string& path :
         {std::string("/opt/bell\a/phone"), std::string("/opt/\x1b[31m/p"),
          std::string("/opt/del\x7f/p"), std::string("/opt/latin1\xe9/p")}) {
        const Result<std::string> entry = desktopEntryText(path);
        ASSERT_FALSE(entry.ok()) << path;
        EXPECT_NE(entry.error().find("Move the program to a folder"), std::string::npos);
        // The path is shown escaped: the message itself holds no control character.
        for (char c : entry.error())
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << entry.error();
    }
    testing::TempDir home;
    // The same refusal must come through setEnabled, and no entry may count as enabled afterwards.
    XdgAutostart autostart(home.path() / "autostart" / "x.desktop", "/opt/bell\a/phone");
    EXPECT_FALSE(autostart.setEnabled(true).ok());
    EXPECT_FALSE(autostart.enabled());
}

TEST(DesktopEntry, WrittenWholeAndRemovedAgain) {
    testing::TempDir home;
    // Neither "config" nor "autostart" exists yet, so enabling has to create both folders.
    const auto file = home.path() / "config" / "autostart" / "com.talvera.phone.desktop";
    XdgAutostart autostart(file, "/usr/bin/talvera-phone");
    EXPECT_FALSE(autostart.enabled());
    ASSERT_TRUE(autostart.setEnabled(true));
    EXPECT_TRUE(autostart.enabled());
    EXPECT_EQ(readFile(file), desktopEntryText("/usr/bin/talvera-phone").value());
    ASSERT_TRUE(autostart.setEnabled(true));  // again: the same one entry
    // Counting the folder's entries also reveals a temporary file left behind by the write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
    ASSERT_TRUE(autostart.setEnabled(false));
    EXPECT_FALSE(std::filesystem::exists(file));
    // Disabling is repeatable: an entry that is already gone counts as success.
    EXPECT_TRUE(autostart.setEnabled(false));
}

TEST(DesktopEntry, AFolderThatCannotBeMadeIsReported) {
    testing::TempDir home;
    // A regular file with the folder's name makes creating the path below it fail, whatever rights
    // the test runs with.
    std::ofstream(home.path() / "config") << "a file where the folder should be";
    XdgAutostart autostart(home.path() / "config" / "autostart" / "x.desktop", "/bin/true");
    const Status written = autostart.setEnabled(true);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("cannot create"), std::string::npos) << written.error();
    EXPECT_FALSE(autostart.enabled());
}

}  // namespace
}  // namespace talvera::qt
