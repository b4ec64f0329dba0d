/*
 * Checks how the phone's arguments are sorted into a start, a set of actions, help or version, and
 * which of them are refused with a usage error. Parsing goes through readCommandLine, whose Result
 * holds either the invocation with its request or the error text. The last test keeps the printed
 * help in step with the options and exit statuses.
 */
#include "talvera/command_line.hpp"

#include <gtest/gtest.h>

#include "talvera/config.hpp"

namespace talvera {
namespace {

using Arguments = std::vector<std::string>;

TEST(CommandLine, TellsHelpVersionActionsAndStartsApart) {
    // The rule in order: help beats version, both beat the rest, a link or --hidden makes a start,
    // and actions without either make an actions call. No arguments at all is a start too.
    const std::vector<std::pair<Arguments, Invocation>> cases = {
        {{}, Invocation::Start},
        {{"--hidden"}, Invocation::Start},
        {{"tel:2002"}, Invocation::Start},
        // What names no one to call is still ignored, as a desktop entry's %U may hand anything.
        {{"https://example.org", "file.txt"}, Invocation::Start},
        {{"--answer"}, Invocation::Actions},
        {{"--dnd", "toggle", "--toggle-mute"}, Invocation::Actions},
        {{"--hangup", "notes.txt"}, Invocation::Actions},
        // With a link or --hidden it is a start, and the actions go along.
        {{"--answer", "tel:2002"}, Invocation::Start},
        {{"--hidden", "--dnd", "on"}, Invocation::Start},
        // Help and version win wherever they are, over wrong arguments too.
        {{"tel:2002", "--help"}, Invocation::Help},
        {{"-h"}, Invocation::Help},
        {{"--bogus", "--version"}, Invocation::Version},
        {{"--version", "--help"}, Invocation::Help},
    };
    for (const auto& [arguments, invocation] : cases) {
        const Result<CommandLine> line = readCommandLine(arguments);
        ASSERT_TRUE(line.ok()) << ::testing::PrintToString(arguments) << line.error();
        EXPECT_EQ(line.value().invocation, invocation) << ::testing::PrintToString(arguments);
    }
    // Actions keep the order in which they were given, and one that takes no state gets an empty
    // one.
    const Result<CommandLine> actions = readCommandLine({"--dnd", "off", "--answer"});
    EXPECT_EQ(actions.value().request.actions,
              (std::vector<DesktopAction>{{"dnd", "off"}, {"answer", ""}}));
}

TEST(CommandLine, UnknownOptionsAndMissingStatesAreUsageErrors) {
    const std::vector<std::pair<Arguments, std::string>> cases = {
        {{"--verbose"}, "unknown option \"--verbose\"; nothing was done."},
        {{"tel:2002", "-x"}, "unknown option \"-x\"; nothing was done."},
        {{"--ANSWER"}, "unknown option \"--ANSWER\"; nothing was done."},
        {{"--\x1b[2J"}, "unknown option \"--\\u001b[2J\"; nothing was done."},
        {{"--dnd"},
         "--dnd takes on, off or toggle (talvera-phone --dnd toggle); nothing was done."},
        {{"--dnd", "-1"},
         "--dnd takes on, off or toggle (talvera-phone --dnd toggle); nothing was done."},
    };
    for (const auto& [arguments, error] : cases) {
        const Result<CommandLine> line = readCommandLine(arguments);
        ASSERT_FALSE(line.ok()) << ::testing::PrintToString(arguments);
        EXPECT_EQ(line.error(), error);
    }
    // A lone "-" is no option: ignored like any other argument.
    EXPECT_TRUE(readCommandLine({"-"}).ok());
    // The bounds of a start hold for actions too.
    EXPECT_FALSE(readCommandLine({"--answer", std::string(kMaxLaunchMessageBytes, 'x')}).ok());
}

TEST(CommandLine, UsageNamesEveryOptionAndExitStatus) {
    const std::string usage = usageText();
    for (const char* named :
         {"--hidden", "--answer", "--hangup", "--toggle-mute", "--dnd on|off|toggle", "--help",
          "--version", "tel:", "sip:", "callto:", "XDG_RUNTIME_DIR", "QT_LOGGING_RULES"}) {
        EXPECT_NE(usage.find(named), std::string::npos) << named;
    }
    for (int status :
         {exit_status::kDone, exit_status::kRefused, exit_status::kUsage, exit_status::kNoPhone,
          exit_status::kNoAnswer, exit_status::kStartupFailure}) {
        // The line break, indent and trailing space tie the number to the start of its own line,
        // so a digit elsewhere in the text does not count.
        EXPECT_NE(usage.find("\n  " + std::to_string(status) + " "), std::string::npos) << status;
    }
    EXPECT_EQ(versionText(),
              std::string(config::kProductName) + " " + std::string(config::kVersion));
}

}  // namespace
}  // namespace talvera
