// Talvera Phone, Linux desktop host. The command line is read first: --help, --version and the
// actions for a running phone are done without a display; everything else starts the phone (or
// hands the start to the running one). See usageText() for every option.
#include <cstdio>
#include <string>
#include <vector>

#include "phone_application.hpp"
#include "remote_actions.hpp"
#include "talvera/command_line.hpp"

int main(int argc, char** argv) {
    using namespace talvera;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const Result<CommandLine> line = readCommandLine(arguments);
    if (!line) {
        std::fprintf(stderr, "talvera-phone: %s\n\n%s", line.error().c_str(), usageText().c_str());
        return exit_status::kUsage;
    }
    switch (line.value().invocation) {
        case Invocation::Help:
            std::fputs(usageText().c_str(), stdout);
            return exit_status::kDone;
        case Invocation::Version:
            std::puts(versionText().c_str());
            return exit_status::kDone;
        case Invocation::Actions:
            return qt::sendActions(arguments);
        case Invocation::Start:
            break;
    }
    return qt::runPhone(argv[0], arguments, line.value().request);
}
