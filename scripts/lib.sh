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
        # TRASA_SUDO names the command that runs another as root (sudo by default).
        if ! command -v "${TRASA_SUDO:-sudo}" >/dev/null 2>&1; then
            echo "Missing Debian packages: ${missing[*]}; install them as root with: apt-get install ${missing[*]}" >&2
            exit 1
        fi
        sudo=("${TRASA_SUDO:-sudo}")
    fi
    echo "Installing: ${missing[*]}"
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
# Qt's xcb platform with its libraries (qt6-qpa-plugins), keys typed through the server (xdotool) on a
# chosen keyboard layout (setxkbmap, in x11-xkb-utils), and the window manager's hints read back (xprop, in
# x11-utils).
TRASA_XCB_TEST_PACKAGES=(xvfb xauth qt6-qpa-plugins xdotool x11-xkb-utils x11-utils)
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
    # The sanitizers split their options at spaces and colons, except inside double quotes.
    export ASAN_OPTIONS="$ASAN_OPTIONS:suppressions=\"$TRASA_ROOT/tests/sanitizer/asan.supp\""
    export LSAN_OPTIONS="suppressions=\"$TRASA_ROOT/tests/sanitizer/lsan.supp\":print_suppressions=0"
}

# Configures and builds the given build folder with the given extra CMake arguments. Configuring again is
# quick, and it picks up folders that have appeared since the last run.
#   trasa_build DIR [CMAKE_ARGUMENT...] [-- TARGET...]
# With targets, builds those alone. Under trasa_log (scripts/test) the output of both goes to the run's log.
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
    local target_options=() count
    [ ${#targets[@]} -gt 0 ] && target_options=(--target "${targets[@]}")
    if [ -n "${TRASA_LOG:-}" ]; then
        trasa_step plain "Configuring $dir" cmake -S "$TRASA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            "${arguments[@]}"
        trasa_step build "Building ${targets[*]:-everything} in $dir" cmake --build "$dir" "${target_options[@]}"
        return
    fi
    echo "Configuring $dir"
    cmake -S "$TRASA_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${arguments[@]}" >/dev/null
    # A dry run of ninja prints a line for each step it would take, and takes none; where it would first
    # configure again, it cannot know the steps after that.
    local plan
    plan=$(ninja -C "$dir" -n "${targets[@]}" 2>/dev/null || true)
    count=$(grep -c '^\[' <<<"$plan" || true)
    if [ "$count" -gt 0 ] && ! grep -q 'Re-running CMake' <<<"$plan"; then
        echo "Building ${targets[*]:-everything} in $dir: $count steps"
    fi
    cmake --build "$dir" "${target_options[@]}"
}

# --- the console and the log of a run of scripts/test ---
# trasa_log FILE starts the run's log. From then on trasa_step runs a command with its whole output (stdout
# and stderr) into the log, and gives it one line of progress on the console: on a terminal that line is
# drawn in place while the command runs, elsewhere it is printed when the command ends. Where the command
# fails, its output follows on the console (of the fuzzer, what it printed after its last line of progress).
# Of a build the console shows what the compilers say (warnings, errors) as it comes, and of ctest each
# failing test with its output as it comes, and ctest's closing lines, without the lists of times by label
# and of skipped tests. With CI=true the whole output goes to the console as well.
#   trasa_step KIND LABEL COMMAND...
# KIND is build (ninja), tests (ctest), fuzz (libFuzzer) or plain.
trasa_log() {
    TRASA_LOG=$1
    mkdir -p "$(dirname "$TRASA_LOG")"
    : >"$TRASA_LOG"
}

# Reads a command's output: appends it to the log, and writes to the console what trasa_step says.
TRASA_CONSOLE_AWK='
function clear() { if (drawn) { printf "\r\033[K"; drawn = 0 } }
function show(line) { clear(); print line; fflush() }
function progress(text) { if (tty && !ci) { printf "\r\033[K%s: %s", label, text; fflush(); drawn = 1 } }
{
    print >>logfile
    fflush(logfile)
    if (ci) { print; fflush(); next }
}
kind == "build" && match($0, /^\[[0-9]+\/[0-9]+\]/) { progress(substr($0, 2, RLENGTH - 2) " steps"); next }
kind == "build" && !/^ninja: no work to do\.$/ { show($0) }
kind == "fuzz" && /^#[0-9]+\t/ { split($0, words, "\t"); progress(substr(words[1], 2) " inputs"); next }
kind == "tests" && /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
    block = !/ Passed +[0-9.]+ sec$/ && !/\*\*\*Skipped +[0-9.]+ sec$/
    if (block) show($0)
    split($1, count, "/")
    progress(count[1] " of " count[2] " tests")
    next
}
kind == "tests" && /^ *Start +[0-9]+: / { block = 0; next }
kind == "tests" && /^[0-9]+% tests passed, / { closing = 1; block = 0 }
kind == "tests" && closing {
    if (/^(Label Time Summary|The following tests did not run):$/) { list = 1; next }
    if (list) { if ($0 == "") list = 0; next }
    if ($0 != "") show($0)
    next
}
kind == "tests" && block && $0 != "" { show($0) }
END { clear() }
'

trasa_step() {
    local kind=$1 label=$2
    shift 2
    # The command's own status, not awk's.
    local -
    set -o pipefail
    local first status=0 started=$SECONDS tty=0 output
    first=$(($(wc -l <"$TRASA_LOG") + 1))
    [ -t 1 ] && tty=1
    printf '>>> %s: %s\n' "$label" "$*" >>"$TRASA_LOG"
    "$@" 2>&1 </dev/null | awk -v logfile="$TRASA_LOG" -v kind="$kind" -v label="$label" -v tty="$tty" \
        -v ci="$([ "${CI:-}" = true ] && echo 1 || echo 0)" "$TRASA_CONSOLE_AWK" || status=$?
    output=$(tail -n "+$first" "$TRASA_LOG")
    local done
    case $kind in
    build)
        done=$(grep -oE '^\[[0-9]+/[0-9]+\]' <<<"$output" | tail -1 | tr -d '[]' || true)
        [ "${done%/*}" != "${done#*/}" ] || done=${done%/*}
        done="${done:-no} steps"
        ;;
    tests) done=$(trasa_count_tests <<<"$output") ;;
    fuzz)
        done=$(grep -oE '^stat::number_of_executed_units: [0-9]+' <<<"$output" | grep -oE '[0-9]+$' || true)
        [ -z "$done" ] || done="$done inputs"
        ;;
    esac
    local line="$label: ${done:+$done, }$((SECONDS - started)) s"
    if [ "$status" -ne 0 ]; then
        if [ "${CI:-}" != true ]; then
            case $kind in
            build | tests) ;;
            fuzz)
                awk '/^#[0-9]+\t/ { n = 0; next } { kept[++n] = $0 }
                    END { for (i = 1; i <= n; ++i) print kept[i] }' <<<"$output"
                ;;
            *) tail -n +2 <<<"$output" ;;
            esac
        fi
        echo "$line: FAILED with status $status"
        return "$status"
    fi
    echo "$line"
}

# How many tests of the ctest output on stdin passed, failed and were skipped.
trasa_count_tests() {
    awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
            if (/ Passed +[0-9.]+ sec$/) ++passed; else if (/\*\*\*Skipped +[0-9.]+ sec$/) ++skipped; else ++failed
        }
        END { printf "%d passed, %d failed, %d skipped\n", passed, failed, skipped }'
}

# --- the folders of a run of the suite, and what it must not leave behind ---
# trasa_suite_begin gives the run a folder of its own in the temporary folder: TMPDIR, XDG_RUNTIME_DIR and
# HOME (with the XDG folders of settings, data, state and caches) point into it, and the tests log their
# skips to it. Nothing of the run then reads or writes the user's own settings, and no other program knows
# of its folders. trasa_suite_end fails when anything is left in those folders (anything in the home is a
# settings file or a cache that some test has written: Qt's file dialogs keep their history in
# .config/QtProject.conf), or when a name that the run's programs can use outside TMPDIR has appeared in the
# temporary folders (TRASA_LEFTOVER_DIRS, by default TMPDIR as it was, /tmp, /var/tmp and /dev/shm) owned by
# the user who runs it; then it removes the run's folder. The folder goes also when the run fails on the way.

# The names that the suite's programs give what they make outside TMPDIR, where TMPDIR does not serve them,
# each ending in six random letters or digits: as root, where the user nobody cannot reach TMPDIR, the
# solver's folder of the in-place tests (trasa-in-place-) and lintian's temporary folder (trasa-lintian.);
# where TMPDIR's path is longer than a compositor's socket allows (70 bytes, as scripts/with-weston decides),
# its runtime folder (trasa-weston.). trasa_suite_begin takes those of them that the run can make; all else
# that the run's programs make goes to TMPDIR, the run's own, which is checked whole. So another program's
# folders do not count, nor the same names in folders of another user, nor what the same programs make in
# /tmp when they run outside the suite (ctest run by hand in another clone, whose TMPDIR is /tmp), nor the
# folder of another run of the suite beside this one.
trasa_outside_names() {
    local names=()
    if [ "$(id -u)" -eq 0 ] && ! runuser -u nobody -- test -x "$TMPDIR" 2>/dev/null; then
        names+=('trasa-in-place-' 'trasa-lintian\.')
    fi
    [ "$(printf '%s' "$TMPDIR" | wc -c)" -le 70 ] || names+=('trasa-weston\.')
    local IFS='|'
    [ ${#names[@]} -eq 0 ] || echo "^(${names[*]})[A-Za-z0-9]{6}\$"
}

trasa_project_names() {
    local dir name
    for dir in "${trasa_leftover_dirs[@]}"; do
        [ -n "$trasa_suite_names" ] || continue
        find "$dir" -mindepth 1 -maxdepth 1 -user "$(id -u)" -printf '%f\n' 2>/dev/null |
            { grep -E "$trasa_suite_names" || true; } | while IFS= read -r name; do echo "$dir/$name"; done
    done | LC_ALL=C sort -u
}

trasa_suite_begin() {
    local outer=${TMPDIR:-/tmp}
    if [ -n "${TRASA_LEFTOVER_DIRS:-}" ]; then
        IFS=: read -r -a trasa_leftover_dirs <<<"$TRASA_LEFTOVER_DIRS"
    else
        trasa_leftover_dirs=("$outer" /tmp /var/tmp /dev/shm)
    fi
    TRASA_SUITE=$(mktemp -d "$outer/trasa-suite.XXXXXX")
    trap 'trasa_suite_remove' EXIT
    # Reachable for the tests that run a program as another user (lintian as nobody, for one); the runtime
    # folder and the home are private, as the desktop's own are.
    mkdir -m 755 "$TRASA_SUITE/tmp"
    mkdir -m 700 "$TRASA_SUITE/runtime" "$TRASA_SUITE/home"
    chmod 755 "$TRASA_SUITE"
    export TMPDIR=$TRASA_SUITE/tmp XDG_RUNTIME_DIR=$TRASA_SUITE/runtime TRASA_SKIP_LOG=$TRASA_SUITE/skipped
    trasa_suite_names=$(trasa_outside_names)
    trasa_names_before=$(trasa_project_names)
    export HOME=$TRASA_SUITE/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_STATE_HOME=$HOME/.local/state \
        XDG_CACHE_HOME=$HOME/.cache
}

trasa_suite_remove() {
    if [ -n "${TRASA_SUITE:-}" ] && [ -d "$TRASA_SUITE" ]; then
        chmod -R u+rwx "$TRASA_SUITE" 2>/dev/null || true
        rm -rf "$TRASA_SUITE"
    fi
}

trasa_suite_end() {
    local problems=() dir left
    for dir in tmp runtime; do
        left=$(find "$TRASA_SUITE/$dir" -mindepth 1 -maxdepth 1 -printf '%f ' 2>/dev/null | head -c 400)
        [ -z "$left" ] || problems+=("left in the suite's ${dir/tmp/TMPDIR}: $left")
    done
    # Files by their path in the home, and folders that hold nothing.
    left=$(find "$TRASA_SUITE/home" -mindepth 1 \( ! -type d -o -empty \) -printf '%P ' 2>/dev/null | head -c 400)
    [ -z "$left" ] || problems+=("written in the suite's HOME: $left")
    trasa_suite_remove
    left=$(comm -13 <(echo "$trasa_names_before") <(trasa_project_names) | tr '\n' ' ')
    [ -z "$left" ] || problems+=("new in the temporary folder: $left")
    if [ ${#problems[@]} -gt 0 ]; then
        printf 'The tests left something behind: %s\n' "${problems[@]}" >&2
        return 1
    fi
}

# One line for all the ctest logs given: how many tests passed, how many failed (where any did) and how many
# were skipped, by reason (the reasons that the tests logged).
trasa_summary() {
    local passed=0 failed=0 skipped=0 count reason reasons=() explained=0
    read -r passed _ failed _ skipped _ < <(cat /dev/null "$@" 2>/dev/null | trasa_count_tests)
    if [ -s "$TRASA_SKIP_LOG" ]; then
        while read -r count reason; do
            reasons+=("$count: $reason")
            explained=$((explained + count))
        done < <(cut -f2- "$TRASA_SKIP_LOG" | LC_ALL=C sort | uniq -c | LC_ALL=C sort -rn)
    fi
    [ "$skipped" -gt "$explained" ] && reasons+=("$((skipped - explained)): see the ctest output")
    local line="$passed tests passed, $skipped skipped"
    [ "$failed" -eq 0 ] || line="$passed tests passed, $failed failed, $skipped skipped"
    if [ ${#reasons[@]} -gt 0 ]; then
        local joined
        joined=$(printf '%s; ' "${reasons[@]}")
        line+=" (${joined%; })"
    fi
    echo "$line"
}
