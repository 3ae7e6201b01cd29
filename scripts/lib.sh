# Shared set-up for scripts/run and scripts/test: install what is missing, then configure and build.
# Sourced, not run.

TRASA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Installs the Debian packages given that are not installed yet; does nothing when all are there.
trasa_install() {
    local missing=() pkg
    for pkg in "$@"; do
        if [ "$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null)" != "installed" ]; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building the program needs (libpng-dev writes the solver's pictures, help2man makes the manual of
# trasa-solve, gzip compresses the manuals and the changelog as Debian packages want them).
TRASA_BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev libgl-dev libpng-dev libgtest-dev libbenchmark-dev help2man
    gzip)
# What the window needs besides when it runs: the narrower cut of the sans-serif font at the design's text
# height, which keeps the buttons' captions clear of their edges (fonts-dejavu-extra).
TRASA_WINDOW_PACKAGES=(fonts-dejavu-extra)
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
# What the window tests on Wayland need besides: a compositor that runs nested in the private X server
# (weston), Qt's Wayland platform (qt6-wayland), and reading that server's screen back (imagemagick's import).
TRASA_WAYLAND_TEST_PACKAGES=(weston qt6-wayland imagemagick)

# Runtime options of the sanitizers, the same that CTest gives the tests of an instrumented build: every
# report fails the program; reports inside the third-party libraries of asan.supp are left out, and so are
# leaks of those in lsan.supp.
trasa_sanitizer_env() {
    local line
    while IFS= read -r line; do
        [[ "$line" =~ ^[A-Z_]+= ]] && export "${line?}"
    done <"$TRASA_ROOT/tests/sanitizer/options.env"
    export ASAN_OPTIONS="$ASAN_OPTIONS:suppressions=$TRASA_ROOT/tests/sanitizer/asan.supp"
    export LSAN_OPTIONS="suppressions=$TRASA_ROOT/tests/sanitizer/lsan.supp:print_suppressions=0"
}

# Configures and builds the given build folder with the given extra CMake arguments. Configuring again is
# quick, and it picks up folders that have appeared since the last run.
trasa_build() {
    local dir=$1
    shift
    cmake -S "$TRASA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir"
}
