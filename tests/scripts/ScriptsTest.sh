#!/usr/bin/env bash
# Cases of the project's own scripts (scripts/lib.sh), each run in a scratch folder of its own.
#   ScriptsTest.sh CASE SOURCE_DIR [SANITIZED_PROGRAM]
# Exit status 0 passed, 1 failed, 77 skipped (the reason is logged to TRASA_SKIP_LOG when set).
set -euo pipefail
case=$1 source=$2 program=${TRASA_SANITIZED_PROGRAM:-${3:-}}

scratch=$(mktemp -d)
trap 'chmod -R u+rwx "$scratch"; rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
skip() {
    echo "SKIP: $*"
    [ -z "${TRASA_SKIP_LOG:-}" ] || printf 'scripts.%s\t%s\n' "$case" "$*" >>"$TRASA_SKIP_LOG"
    exit 77
}
# The scripts' own files, copied to a folder of that name in the scratch folder.
copy_scripts() {
    mkdir -p "$1/scripts" "$1/tests"
    cp "$source/scripts/lib.sh" "$source/scripts/run" "$1/scripts/"
    cp -r "$source/tests/sanitizer" "$1/tests/"
}

# The check at the end of scripts/test, on folders of the case alone: the temporary folder LEFTOVERS (also
# TMPDIR) holding a name of the suite's from before, and the user's own settings in OUTER_CONFIG. The run's
# TMPDIR within LEFTOVERS is too long for a compositor's socket, so that the compositors' runtime folders go
# to LEFTOVERS, and no user but this one can reach it.
leftovers_setup() {
    export LEFTOVERS="$scratch/a temporary folder whose path is longer than a socket's may be"
    export OUTER_CONFIG="$scratch/config"
    export TMPDIR=$LEFTOVERS XDG_CONFIG_HOME=$OUTER_CONFIG TRASA_LEFTOVER_DIRS=$LEFTOVERS HOME="$scratch/home"
    rm -rf "$LEFTOVERS" "$OUTER_CONFIG"
    mkdir -p "$LEFTOVERS" "$OUTER_CONFIG" "$HOME"
    echo "[FileDialog]" >"$OUTER_CONFIG/QtProject.conf"
    touch "$LEFTOVERS/trasa-weston.Before" "$LEFTOVERS/other-new"
}
# Runs the shell code given between the beginning and the end of a run of the suite; the report of the end
# goes to the file err.
run_suite() {
    bash -c 'source "$1/scripts/lib.sh"; trasa_suite_begin; eval "$2"; trasa_suite_end' _ "$source" "$1" \
        2>"$scratch/err"
}

case $case in
DollarInThePathStopsAtOnce)
    # Before anything is installed or configured: one line that names the character.
    root="$scratch/a\$b"
    copy_scripts "$root"
    status=0
    "$root/scripts/run" >"$scratch/out" 2>"$scratch/err" || status=$?
    [ "$status" -eq 1 ] || fail "scripts/run ended with $status, not 1: $(cat "$scratch/err")"
    [ ! -s "$scratch/out" ] || fail "scripts/run went on: $(cat "$scratch/out")"
    [ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "not one line: $(cat "$scratch/err")"
    grep -qF "'\$'" "$scratch/err" || fail "the line does not name the character: $(cat "$scratch/err")"
    grep -qF "$root" "$scratch/err" || fail "the line does not name the path: $(cat "$scratch/err")"
    ;;
InstallWithoutSudoSaysWhatIsMissing)
    # As a user who is not root and has no sudo: one line naming the packages and the command, status 1.
    as_user=()
    if [ "$(id -u)" -eq 0 ]; then
        command -v setpriv >/dev/null || skip "runs as root, and setpriv (util-linux) is missing to run as nobody"
        as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    missing=trasa-no-such-package-1 missing2=trasa-no-such-package-2
    # The user may reach no file of the project: lib.sh is handed over on stdin.
    status=0
    (cd / && "${as_user[@]}" env TRASA_SUDO=trasa-no-such-sudo bash -c \
        "$(cat "$source/scripts/lib.sh"); trasa_install bash $missing $missing2; echo installed") \
        >"$scratch/out" 2>"$scratch/err" || status=$?
    [ "$status" -eq 1 ] || fail "ended with $status, not 1: $(cat "$scratch/out" "$scratch/err")"
    [ ! -s "$scratch/out" ] || fail "went on: $(cat "$scratch/out")"
    [ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "not one line: $(cat "$scratch/err")"
    grep -qF "apt-get install $missing $missing2" "$scratch/err" || fail "no command to install: $(cat "$scratch/err")"
    ! grep -qw bash "$scratch/err" || fail "names an installed package as missing: $(cat "$scratch/err")"
    ;;
LeftoversAreFound)
    # What a test leaves behind fails the check at the end of scripts/test.
    leftovers_setup
    run_suite ":" || fail "a clean run is taken for one that left something: $(cat "$scratch/err")"
    [ -z "$(find "$LEFTOVERS" -name 'trasa-suite*')" ] || fail "the suite's folder is left"
    while IFS='|' read -r action expected; do
        ! run_suite "$action" || fail "not found: $action"
        grep -qF -- "${expected//\$LEFTOVERS/$LEFTOVERS}" "$scratch/err" || fail "$action: $(cat "$scratch/err")"
        leftovers_setup
    done <<'CASES'
touch "$TMPDIR/leftover"|left in the suite's TMPDIR: leftover
mkdir "$XDG_RUNTIME_DIR/socket"|left in the suite's runtime: socket
touch "$TMPDIR/$(printf 'bad\377name')"|left in the suite's TMPDIR
touch "$TMPDIR/trasa_map_tests-AbC123"|left in the suite's TMPDIR: trasa_map_tests-AbC123
mkdir "$LEFTOVERS/trasa-weston.Zz9Yy8"|new in the temporary folder: $LEFTOVERS/trasa-weston.Zz9Yy8
mkdir -p "$XDG_CONFIG_HOME" && echo "[FileDialog]" >"$XDG_CONFIG_HOME/QtProject.conf"|HOME: .config/QtProject.conf
mkdir -p "$HOME/.config/trasa" && touch "$HOME/.config/trasa/trasa.conf"|HOME: .config/trasa/trasa.conf
mkdir -p "$XDG_CONFIG_HOME/Unknown Organization" && : >"$XDG_CONFIG_HOME/Unknown Organization/trasa.conf"|HOME: .config/Unknown Organization/trasa.conf
mkdir "$XDG_CACHE_HOME"|written in the suite's HOME: .cache
CASES
    ;;
OnlyTheSuitesLeftoversCount)
    # While the suite runs, other programs of the same user make and keep folders whose names start with
    # trasa (the same test programs too, run by hand outside the suite), and change the user's own
    # settings: none of that fails the check, and beside it a test's leftovers do, alone.
    leftovers_setup
    others='mkdir "$LEFTOVERS/trasa-rel.0b0YIP" "$LEFTOVERS/trasa-suite.K3mZ9q" "$LEFTOVERS/trasa-solve-notes"
        mkdir "$LEFTOVERS/trasa_cli_tests-Xy12Ab" "$LEFTOVERS/trasa_cli_tests-environment-Xy12Ab"
        echo "history=x" >>"$OUTER_CONFIG/QtProject.conf"
        mkdir "$OUTER_CONFIG/trasa" && echo "pace=10" >"$OUTER_CONFIG/trasa/trasa.conf"'
    run_suite "$others" || fail "what other programs did is taken for the suite's: $(cat "$scratch/err")"
    leftovers_setup
    ! run_suite "$others; mkdir \"\$LEFTOVERS/trasa-weston.Lf7Tq2\" \"\$TMPDIR/trasa_cli_tests-Lf7Tq2\"" ||
        fail "a test's leftovers are not found"
    grep -qF "new in the temporary folder: $LEFTOVERS/trasa-weston.Lf7Tq2 " "$scratch/err" ||
        fail "the leftover in the temporary folder is not named: $(cat "$scratch/err")"
    grep -qF "left in the suite's TMPDIR: trasa_cli_tests-Lf7Tq2 " "$scratch/err" ||
        fail "the leftover in the suite's TMPDIR is not named: $(cat "$scratch/err")"
    [ "$(wc -l <"$scratch/err")" -eq 2 ] || fail "more than the test's leftovers are named: $(cat "$scratch/err")"
    # A run whose TMPDIR is short and open to every user makes nothing outside it, so nothing there counts.
    outside=$(bash -c 'source "$1/scripts/lib.sh"; TMPDIR=/tmp trasa_outside_names' _ "$source")
    [ -z "$outside" ] || fail "names count in the temporary folder of a run in /tmp: $outside"
    ;;
AnotherUsersFolderDoesNotCount)
    # As root, where the user nobody cannot reach the run's TMPDIR, the solver's in-place folder and
    # lintian's go to the temporary folder: there another user's folder of such a name, made while the suite
    # runs, does not fail the check; the same folders of this user do.
    [ "$(id -u)" -eq 0 ] || skip "needs root to make a folder that another user owns"
    leftovers_setup
    action='mkdir "$LEFTOVERS/trasa-in-place-N0b0dy" "$LEFTOVERS/trasa-lintian.N0b0dy"'
    run_suite "$action && chown 65534:65534 \"\$LEFTOVERS\"/trasa-{in-place-,lintian.}N0b0dy" ||
        fail "another user's folder is taken for the suite's: $(cat "$scratch/err")"
    leftovers_setup
    ! run_suite "$action" || fail "this user's folder is not found"
    grep -qF "trasa-in-place-N0b0dy" "$scratch/err" || fail "the in-place folder is not named: $(cat "$scratch/err")"
    grep -qF "trasa-lintian.N0b0dy" "$scratch/err" || fail "lintian's folder is not named: $(cat "$scratch/err")"
    ;;
ConsoleShowsFailuresAndTheLogAll)
    # A step of scripts/test on the tests of a small project: the console shows the failing test with its
    # output, ctest's closing lines and a line of counts, not the tests that passed; the log holds it all;
    # with CI=true the console does too.
    mkdir "$scratch/project"
    cat >"$scratch/project/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(steps NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo output of the passing test")
add_test(NAME skips COMMAND sh -c "exit 77")
add_test(NAME fails COMMAND sh -c "echo output of the failing test; echo its errors >&2; exit 3")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77 LABELS some)
PROJECT
    cmake -S "$scratch/project" -B "$scratch/build" >"$scratch/out" 2>&1 ||
        fail "cannot configure: $(cat "$scratch/out")"
    step() {
        bash -c 'source "$1/scripts/lib.sh"; trasa_log "$2/log"; trasa_step tests "ctest" ctest --test-dir "$2/build" \
            --output-on-failure' _ "$source" "$scratch" >"$scratch/console" 2>&1
    }
    status=0
    CI=false step || status=$?
    [ "$status" -eq 8 ] || fail "the step ended with $status, not ctest's 8: $(cat "$scratch/console")"
    for line in "Test #3: fails" "output of the failing test" "its errors" \
        "67% tests passed, 1 tests failed out of 3" "ctest: 1 passed, 1 failed, 1 skipped, " "FAILED with status 8"; do
        grep -qF -- "$line" "$scratch/console" || fail "the console lacks \"$line\": $(cat "$scratch/console")"
    done
    for line in "output of the passing test" "Passed" "Start" "Label Time Summary" "(Skipped)"; do
        ! grep -qF -- "$line" "$scratch/console" || fail "the console shows \"$line\": $(cat "$scratch/console")"
    done
    for line in "Test #1: passes" "Label Time Summary" "its errors"; do
        grep -qF -- "$line" "$scratch/log" || fail "the log lacks \"$line\": $(cat "$scratch/log")"
    done
    CI=true step || true
    for line in "Test #1: passes" "Label Time Summary" "output of the failing test" "67% tests passed"; do
        grep -qF -- "$line" "$scratch/console" || fail "with CI=true the console lacks \"$line\""
    done
    ;;
OldTestOptionStillWorks)
    # TRASA_BUILD_TESTS=OFF still leaves the tests out, with a word that it is deprecated.
    cmake -S "$source" -B "$scratch/build" -G Ninja -DTRASA_BUILD_TESTS=OFF -DTRASA_BUILD_BENCH=OFF \
        >"$scratch/out" 2>&1 || fail "cannot configure: $(cat "$scratch/out")"
    grep -q "TRASA_BUILD_TESTS is deprecated" "$scratch/out" || fail "no deprecation message"
    grep -qx 'BUILD_TESTING:BOOL=OFF' "$scratch/build/CMakeCache.txt" || fail "BUILD_TESTING is not OFF"
    [ ! -d "$scratch/build/tests" ] || fail "the tests are configured"
    ;;
SanitizerOptionsTakeAPathWithSpaces)
    # The options that CTest gives the instrumented programs (this case's own environment), and those of
    # scripts/lib.sh for a copy of the project at a path with a space, a quote and an ampersand: the
    # sanitizers read them, and the suppression files they name, and the program runs.
    [ -n "$program" ] || skip "needs a program built with the sanitizers"
    "$program" --version >"$scratch/out" 2>&1 || fail "with CTest's options: $(cat "$scratch/out")"
    root="$scratch/a b'c&é"
    copy_scripts "$root"
    (
        source "$root/scripts/lib.sh"
        trasa_sanitizer_env
        [[ "$ASAN_OPTIONS" == *"$root"* ]] || fail "ASAN_OPTIONS does not name $root: $ASAN_OPTIONS"
        "$program" --version >"$scratch/out" 2>&1 || fail "with the options of lib.sh: $(cat "$scratch/out")"
    )
    ;;
*)
    fail "no case $case"
    ;;
esac
echo "passed: $case"
