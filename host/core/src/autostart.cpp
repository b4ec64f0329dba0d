/*
 * Switches start at login on and off by writing or deleting one desktop entry file. That file is
 * the only record of the setting: enabled looks for it on disk each time, and setEnabled replaces
 * it whole with the text from autostartEntryText, whose program path execArgument escapes.
 */
#include "talvera/autostart.hpp"

#include <fstream>
#include <system_error>
#include <utility>

#include "talvera/config.hpp"
#include "talvera/launch.hpp"

namespace talvera {
namespace {

// One argument of an Exec key: in double quotes, with ", `, $ and \ escaped by a backslash; then
// the key's own escaping, which doubles every backslash, and %% for a literal percent sign.
std::string execArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // This pass must come second, since it also doubles the backslashes just added: a$b becomes
    // "a\$b" and then "a\\$b", and one backslash in the path ends up as four.
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '%') {
            escaped += "%%";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

Autostart::Autostart(std::filesystem::path file, std::string executable)
    : file_(std::move(file)), executable_(std::move(executable)) {}

bool Autostart::enabled() const {
    std::error_code error;
    return std::filesystem::is_regular_file(file_, error);
}

Status Autostart::setEnabled(bool on) {
    std::error_code error;
    if (!on) {
        // Removing a file that isn't there sets no error, so switching off twice succeeds.
        std::filesystem::remove(file_, error);
        if (error)
            return Status::failure("cannot remove " + file_.string() + ": " + error.message());
        return Status::success();
    }
    std::filesystem::create_directories(file_.parent_path(), error);
    if (error) {
        return Status::failure("cannot create " + file_.parent_path().string() + ": " +
                               error.message());
    }
    // Written beside the target so that the rename swaps in a finished entry; a failed write
    // leaves the old one untouched.
    std::filesystem::path temporary = file_;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << autostartEntryText(executable_);
        // Closing flushes the buffer, so a full disk shows up in the check below.
        out.close();
        if (!out) return Status::failure("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, file_, error);
    if (error) {
        // A separate code keeps the rename's error for the message.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return Status::failure("cannot write " + file_.string() + ": " + error.message());
    }
    return Status::success();
}

std::string autostartEntryText(std::string_view executable) {
    std::string text = "[Desktop Entry]\nType=Application\nName=";
    text.append(config::kProductName);
    text.append("\nIcon=").append(config::kAppId);
    text.append("\nExec=").append(execArgument(executable)).append(" ").append(kHiddenOption);
    text.append("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    return text;
}

}  // namespace talvera
