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
        if [[ " ${missing[*]} " == *" slapd "* ]]; then
            # The testbed runs slapd with a configuration of its own; the system instance that
            # the package may have started is not wanted.
            $sudo systemctl disable --now slapd >/dev/null 2>&1 ||
                $sudo service slapd stop >/dev/null 2>&1 || true
        fi
    fi
}

# Installs the npm packages of the lockfile when node_modules is missing or older than the lockfile.
ensure_node_modules() {
    if [ ! -d "$ROOT/node_modules" ] || [ "$ROOT/package-lock.json" -nt "$ROOT/node_modules/.package-lock.json" ]; then
        log "Installing npm packages"
        (cd "$ROOT" && npm ci --no-audit --no-fund)
    fi
}

# Builds the UI and notes which sources it was built from (see build_ui_if_changed).
build_ui() {
    log "Building the UI"
    local digest
    digest=$(ui_sources_digest)
    (cd "$ROOT" && npx tsc -b && npx vite build --logLevel warn)
    mkdir -p "$ROOT/build"
    echo "$digest" >"$ROOT/build/ui-sources.sha256"
}

# A digest of everything the UI build reads (its tests left out).
ui_sources_digest() {
    (cd "$ROOT" && find ui package.json package-lock.json vite.config.ts tsconfig.json \
        build-settings.json -type f ! -name '*.test.ts' ! -name '*.test.tsx' -print0 |
        sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1)
}

# Builds the UI only when its sources changed since the last build (or dist/ is missing), so the
# host does not re-pack unchanged assets either.
build_ui_if_changed() {
    local stamp="$ROOT/build/ui-sources.sha256" digest
    digest=$(ui_sources_digest)
    if [ -f "$ROOT/dist/index.html" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$digest" ]; then
        log "The UI is up to date"
        return
    fi
    build_ui
}

# build_host BUILD_DIR [extra cmake arguments...]
build_host() {
    local dir=$1
    shift
    log "Building the host in $dir"
    cmake -S "$ROOT/host" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)"
}

# build_phone BUILD_DIR: only the talvera-phone executable (no unit tests), configured once.
build_phone() {
    local dir=$1
    log "Building talvera-phone in $dir"
    [ -f "$dir/CMakeCache.txt" ] || cmake -S "$ROOT/host" -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$dir" -j"$(nproc)" --target talvera-phone
}
