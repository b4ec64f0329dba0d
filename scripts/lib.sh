# Shared steps of scripts/run and scripts/test. Source it; it expects ROOT to be the checkout.
set -euo pipefail

log() { printf '\033[1m==> %s\033[0m\n' "$*"; }

# Installs the Debian packages of scripts/apt-packages.txt that are missing.
ensure_packages() {
    local wanted missing=()
    wanted=$(grep -v '^#' "$ROOT/scripts/apt-packages.txt" | sed '/^$/d')
    for pkg in $wanted; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    if ((${#missing[@]})); then
        log "Installing ${missing[*]}"
        local sudo=""
        [ "$(id -u)" = 0 ] || sudo=sudo
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    fi
}

# Installs the npm packages of the lockfile when node_modules is missing or older than the lockfile.
ensure_node_modules() {
    if [ ! -d "$ROOT/node_modules" ] || [ "$ROOT/package-lock.json" -nt "$ROOT/node_modules/.package-lock.json" ]; then
        log "Installing npm packages"
        (cd "$ROOT" && npm ci --no-audit --no-fund)
    fi
}

build_ui() {
    log "Building the UI"
    (cd "$ROOT" && npx tsc -b && npx vite build --logLevel warn)
}

# build_host BUILD_DIR [extra cmake arguments...]
build_host() {
    local dir=$1
    shift
    log "Building the host in $dir"
    cmake -S "$ROOT/host" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)"
}
