// Talvera Phone, Linux desktop host. Arguments: --hidden (start in the tray) and calling links
// (tel:, sip:, callto:).
#include <string>
#include <vector>

#include "phone_application.hpp"

int main(int argc, char** argv) {
    return talvera::qt::runPhone(argv[0], std::vector<std::string>(argv + 1, argv + argc));
}
