# What an installation holds, checked by install-test.sh on a prefix and by package-test.sh on the unpacked
# Debian package. Sourced, not run.

# The sample map that the installed solver must solve, with the solution it must write: the walled 7x7 room
# whose goal the 124th expansion reaches.
TRASA_SAMPLE_MAP=walled-room.txt
TRASA_SAMPLE_SOLUTION=$'0,0\r\n1,0\r\n0,0\r\n2,0\r\n'

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Skips the test (exit 77) while the build has not both programs.
trasa_skip_unless_built() {
    local program
    for program in trasa trasa-solve; do
        if [ ! -x "$1/bin/$program" ]; then
            echo "SKIP: $program is not built in $1"
            exit 77
        fi
    done
}

# trasa_check_installed PREFIX: the programs, the desktop entry, the icons and the sample maps.
trasa_check_installed() {
    local prefix=$1 size
    [ -x "$prefix/bin/trasa" ] || fail "bin/trasa is not installed"
    [ -x "$prefix/bin/trasa-solve" ] || fail "bin/trasa-solve is not installed"
    [ -f "$prefix/share/applications/trasa.desktop" ] || fail "share/applications/trasa.desktop is not installed"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$prefix/share/applications/trasa.desktop" || fail "the desktop entry is not valid"
    fi
    grep -qx 'Exec=trasa' "$prefix/share/applications/trasa.desktop" || fail "the desktop entry does not start trasa"
    grep -qx 'Icon=trasa' "$prefix/share/applications/trasa.desktop" || fail "the desktop entry names no icon trasa"
    [ -f "$prefix/share/icons/hicolor/scalable/apps/trasa.svg" ] || fail "the scalable icon is not installed"
    for size in 16 32 48 64 128 256; do
        [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/trasa.png" ] || fail "the ${size}x${size} icon is not installed"
    done
    local maps
    maps=$(find "$prefix/share/trasa/maps" -type f 2>/dev/null | wc -l)
    [ "$maps" -ge 10 ] || fail "only $maps sample maps in share/trasa/maps"
}

# trasa_solve_installed PREFIX SOLVER: the solver solves an installed sample map and writes its solution.
trasa_solve_installed() {
    local prefix=$1 solver=$2
    local map="$prefix/share/trasa/maps/$TRASA_SAMPLE_MAP" solution="$prefix/solution.txt"
    [ -f "$map" ] || fail "the sample map $TRASA_SAMPLE_MAP is not installed"
    "$solver" "$map" "$solution" || fail "the installed solver ended with $? on $TRASA_SAMPLE_MAP"
    [ -s "$solution" ] || fail "the installed solver wrote no solution"
    [ "$(cat "$solution"; echo .)" = "${TRASA_SAMPLE_SOLUTION}." ] || fail "the solution of $TRASA_SAMPLE_MAP is wrong"
}
