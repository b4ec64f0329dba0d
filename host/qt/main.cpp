// Talvera Phone, Linux desktop host. Reads no command-line arguments.
#include "phone_application.hpp"

int main(int /*argc*/, char** argv) { return talvera::qt::runPhone(argv[0]); }
