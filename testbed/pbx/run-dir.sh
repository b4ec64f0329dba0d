# Sourced by the testbed scripts: one run directory per network namespace, so test suites in
# separate namespaces never share pid files or sockets.
testbed_run_dir() {
    local ns
    ns=$(readlink /proc/self/ns/net | tr -dc '0-9')
    echo "${TALVERA_TESTBED_DIR:-/tmp/talvera-testbed-$ns}/$1"
}
