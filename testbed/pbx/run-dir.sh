# Sourced by the testbed scripts: one run directory per network namespace, so test suites in
# separate namespaces never share pid files or sockets.
testbed_run_dir() {
    local ns
    ns=$(readlink /proc/self/ns/net | tr -dc '0-9')
    echo "${TALVERA_TESTBED_DIR:-/tmp/talvera-testbed-$ns}/$1"
}

# Stops the process whose pid PIDFILE holds, sending each signal in turn (TERM then KILL unless
# given) and giving each a second. Namespace ids and pids are reused, so it acts only while the
# process's command line contains MATCH (an ended process that is not yet reaped has none).
testbed_stop_pid() {
    local pidfile=$1 match=$2 pid signal
    shift 2
    [ -f "$pidfile" ] || return 0
    pid=$(cat "$pidfile")
    rm -f "$pidfile"
    for signal in "${@:-TERM}" KILL; do
        tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$match" || return 0
        kill -s "$signal" "$pid" 2>/dev/null || return 0
        for _ in $(seq 10); do
            tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$match" || return 0
            sleep 0.1
        done
    done
}

# What a service keeps across restarts (the PBX's certificate): one folder per user, shared by
# every namespace, so a phone that trusted the certificate once keeps trusting it.
testbed_state_dir() {
    echo "${TALVERA_TESTBED_STATE:-${XDG_STATE_HOME:-$HOME/.local/state}/talvera-testbed}/$1"
}
