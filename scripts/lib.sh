# Shared set-up for scripts/run and scripts/test: install what is missing, then configure and build.
# Sourced, not run.

TRASA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# CMake's Ninja build files cannot hold a '$' in a path (CMake's own dependency files of moc would read as a
# bad escape), so the build would stop midway with a message that does not say why. Say it at once.
trasa_check_path() {
    local path
    for path in "$@"; do
        if [[ "$path" == *'$'* ]]; then
            echo "trasa cannot be built in a path with the character '\$' in it (CMake's Ninja build files cannot hold it): $path" >&2
            exit 1
        fi
    done
}
trasa_check_path "$TRASA_ROOT"

# Installs the Debian packages given that are not installed yet; does nothing when all are there.
trasa_install() {
    local missing=() pkg
    for pkg in "$@"; do
        if [ "$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null)" != "installed" ]; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Missing Debian packages: ${missing[*]}; install them as root with: apt-get install ${missing[*]}" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building the program needs (help2man makes the manual of trasa-solve, gzip compresses the manuals and
# the changelog as Debian packages want them).
TRASA_BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev libgl-dev libgtest-dev libbenchmark-dev help2man gzip)
# What the instrumented build (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer; llvm gives the
# sanitizers' reports their source lines), the Debian packages (dpkg-dev, file; binutils' readelf for the
# solver's libraries) and their checks (lintian, appstream's appstreamcli, desktop-file-utils, man-db's man)
# need besides.
TRASA_CHECK_PACKAGES=(clang libclang-rt-14-dev llvm dpkg-dev file binutils desktop-file-utils lintian appstream
    man-db)
# What the window tests and benchmarks on a real X server need: a private X server (xvfb), its cookie (xauth),
# Qt's xcb platform with its libraries (qt6-qpa-plugins), and keys typed through the server (xdotool) on a
# chosen keyboard layout (setxkbmap, in x11-xkb-utils).
TRASA_XCB_TEST_PACKAGES=(xvfb xauth qt6-qpa-plugins xdotool x11-xkb-utils)

# Runtime options of the sanitizers, the same that CTest gives the tests of an instrumented build: every
# report fails the program; reports inside the third-party libraries of asan.supp are left out, and so are
# leaks of those in lsan.supp.
trasa_sanitizer_env() {
    local line
    while IFS= read -r line; do
        [[ "$line" =~ ^[A-Z_]+= ]] && export "${line?}"
    done <"$TRASA_ROOT/tests/sanitizer/options.env"
    # The sanitizers split their options at spaces and colons, except inside double quotes.
    export ASAN_OPTIONS="$ASAN_OPTIONS:suppressions=\"$TRASA_ROOT/tests/sanitizer/asan.supp\""
    export LSAN_OPTIONS="suppressions=\"$TRASA_ROOT/tests/sanitizer/lsan.supp\":print_suppressions=0"
}

# Configures and builds the given build folder with the given extra CMake arguments. Configuring again is
# quick, and it picks up folders that have appeared since the last run.
#   trasa_build DIR [CMAKE_ARGUMENT...] [-- TARGET...]
# With targets, builds those alone.
trasa_build() {
    local dir=$1
    shift
    local arguments=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        arguments+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    targets=("$@")
    trasa_check_path "$dir"
    echo "Configuring $dir"
    cmake -S "$TRASA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${arguments[@]}" >/dev/null
    local target_options=() count
    [ ${#targets[@]} -gt 0 ] && target_options=(--target "${targets[@]}")
    # A dry run of ninja prints a line for each step it would take, and takes none.
    count=$(ninja -C "$dir" -n "${targets[@]}" 2>/dev/null | grep -c '^\[' || true)
    if [ "$count" -gt 0 ]; then
        echo "Building ${targets[*]:-everything} in $dir: $count steps"
    fi
    cmake --build "$dir" "${target_options[@]}"
}
