# What an installation holds, checked by install-test.sh on a prefix and by package-test.sh on the unpacked
# Debian packages. Sourced, not run.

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

# trasa_check_docs PREFIX PACKAGE: the package's copyright file in Debian's machine-readable form and its
# changelog, compressed.
trasa_check_docs() {
    local doc="$1/share/doc/$2"
    [ -f "$doc/copyright" ] || fail "share/doc/$2/copyright is not installed"
    head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "share/doc/$2/copyright is not in the machine-readable format"
    grep -qx 'License: Expat' "$doc/copyright" || fail "share/doc/$2/copyright names no MIT (Expat) licence"
    grep -q 'LGPL-3' "$doc/copyright" || fail "share/doc/$2/copyright does not name Qt's licence"
    gzip -t "$doc/changelog.gz" 2>/dev/null || fail "share/doc/$2/changelog.gz is missing or not compressed"
}

# trasa_check_solver PREFIX: the solver, its manual, its documents and the sample maps.
trasa_check_solver() {
    local prefix=$1
    [ -x "$prefix/bin/trasa-solve" ] || fail "bin/trasa-solve is not installed"
    [ -f "$prefix/share/man/man1/trasa-solve.1.gz" ] || fail "the manual trasa-solve(1) is not installed"
    trasa_check_docs "$prefix" trasa-solve
    local maps
    maps=$(find "$prefix/share/trasa/maps" -type f 2>/dev/null | wc -l)
    [ "$maps" -ge 10 ] || fail "only $maps sample maps in share/trasa/maps"
}

# trasa_check_window PREFIX: the window program, its manual and documents, the desktop entry with its icons,
# and the software-centre metadata that launches the desktop entry.
trasa_check_window() {
    local prefix=$1 size
    [ -x "$prefix/bin/trasa" ] || fail "bin/trasa is not installed"
    [ -f "$prefix/share/man/man1/trasa.1.gz" ] || fail "the manual trasa(1) is not installed"
    trasa_check_docs "$prefix" trasa

    local entries entry
    entries=$(find "$prefix/share/applications" -name '*.desktop' 2>/dev/null)
    [ "$(wc -w <<<"$entries")" -eq 1 ] || fail "not one desktop entry in share/applications: $entries"
    entry=$entries
    [ "$(basename "$entry")" = trasa.desktop ] || fail "the desktop entry is not trasa.desktop, the window's desktop file name: $entry"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$entry" || fail "the desktop entry is not valid"
    fi
    # The map file that the desktop hands over, as the command line takes it.
    grep -qx 'Exec=trasa %f' "$entry" || fail "the desktop entry does not start trasa with the file it is given"
    grep -qx 'Icon=trasa' "$entry" || fail "the desktop entry names no icon trasa"
    # The window's X11 class is trasa, the name of its program: the desktop finds the entry for the window by it.
    grep -qx 'StartupWMClass=trasa' "$entry" || fail "the desktop entry does not name the window's class trasa"
    [ -f "$prefix/share/icons/hicolor/scalable/apps/trasa.svg" ] || fail "the scalable icon is not installed"
    for size in 16 32 48 64 128 256; do
        [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/trasa.png" ] || fail "the ${size}x${size} icon is not installed"
    done

    local metainfos metainfo id
    metainfos=$(find "$prefix/share/metainfo" -name '*.metainfo.xml' 2>/dev/null)
    [ "$(wc -w <<<"$metainfos")" -eq 1 ] || fail "not one metainfo file in share/metainfo: $metainfos"
    metainfo=$metainfos
    id=$(basename "$metainfo" .metainfo.xml)
    grep -qF "<id>$id</id>" "$metainfo" || fail "the metainfo's id is not that of its file name, $id"
    grep -qF '<launchable type="desktop-id">trasa.desktop</launchable>' "$metainfo" ||
        fail "the metainfo does not launch the desktop entry trasa.desktop"
}

# trasa_check_installed PREFIX: everything of both packages.
trasa_check_installed() {
    trasa_check_solver "$1"
    trasa_check_window "$1"
}

# trasa_solve_installed PREFIX SOLVER: the solver solves an installed sample map and writes its solution and
# its picture.
trasa_solve_installed() {
    local prefix=$1 solver=$2
    local map="$prefix/share/trasa/maps/$TRASA_SAMPLE_MAP" solution="$prefix/solution.txt" picture="$prefix/picture.png"
    [ -f "$map" ] || fail "the sample map $TRASA_SAMPLE_MAP is not installed"
    "$solver" --picture "$picture" "$map" "$solution" || fail "the installed solver ended with $? on $TRASA_SAMPLE_MAP"
    [ -s "$solution" ] || fail "the installed solver wrote no solution"
    [ "$(cat "$solution"; echo .)" = "${TRASA_SAMPLE_SOLUTION}." ] || fail "the solution of $TRASA_SAMPLE_MAP is wrong"
    [ "$(head -c 8 "$picture" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "the installed solver wrote no PNG picture"
}
