#include "xdg_autostart.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <utility>

#include "talvera/config.hpp"
#include "talvera/launch.hpp"
#include "talvera/update_fetcher.hpp"

namespace talvera::qt {
namespace {

// The string escapes of a desktop entry value for the control characters that have one.
std::optional<std::string_view> controlEscape(char c) {
    switch (c) {
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        case '\r':
            return "\\r";
        default:
            return std::nullopt;
    }
}

bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// One argument of an Exec key: in double quotes, with ", `, $ and \ escaped by a backslash; then
// the value's own escaping (every backslash doubled, newline, tab and carriage return as \n, \t
// and \r), and %% for a literal percent sign. Nothing for a control character with no escape.
std::optional<std::string> execArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '%') {
            escaped += "%%";
        } else if (const auto escape = controlEscape(c)) {
            escaped += *escape;
        } else if (isControl(c)) {
            return std::nullopt;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The refusal of a path the entry cannot hold, with the way out; the path is shown escaped.
Status refusedPath(std::string_view executable, std::string_view fault) {
    const std::string shown = nlohmann::json(toUtf8Lossy(executable)).dump();
    return Status::failure("the program's path " + shown + " " + std::string(fault) +
                           ". Move the program to a folder whose path has none, then turn Start "
                           "at Login on again.");
}

}  // namespace

XdgAutostart::XdgAutostart(std::filesystem::path file, std::string executable)
    : file_(std::move(file)), executable_(std::move(executable)) {}

bool XdgAutostart::enabled() const {
    std::error_code error;
    return std::filesystem::is_regular_file(file_, error);
}

Status XdgAutostart::setEnabled(bool on) {
    std::error_code error;
    if (!on) {
        std::filesystem::remove(file_, error);
        if (error)
            return Status::failure("cannot remove " + file_.string() + ": " + error.message());
        return Status::success();
    }
    const Result<std::string> entry = desktopEntryText(executable_);
    if (!entry) return Status::failure(entry.error());
    std::filesystem::create_directories(file_.parent_path(), error);
    if (error) {
        return Status::failure("cannot create " + file_.parent_path().string() + ": " +
                               error.message());
    }
    std::filesystem::path temporary = file_;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << entry.value();
        out.close();
        if (!out) return Status::failure("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, file_, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return Status::failure("cannot write " + file_.string() + ": " + error.message());
    }
    return Status::success();
}

Result<std::string> desktopEntryText(std::string_view executable) {
    if (toUtf8Lossy(executable) != executable) {
        return Result<std::string>::failure(
            refusedPath(executable, "has bytes that are not UTF-8 text"));
    }
    const std::optional<std::string> exec = execArgument(executable);
    if (!exec) {
        return Result<std::string>::failure(
            refusedPath(executable, "has a control character that a login entry cannot hold"));
    }
    std::string text = "[Desktop Entry]\nType=Application\nName=";
    text.append(config::kProductName);
    text.append("\nIcon=").append(config::kAppId);
    text.append("\nExec=").append(*exec).append(" ").append(kHiddenOption);
    text.append("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    return Result<std::string>::success(std::move(text));
}

}  // namespace talvera::qt
