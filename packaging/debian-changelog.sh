#!/usr/bin/env bash
# Writes the released entries of CHANGELOG.md as the Debian changelog of a native package, compressed as
# Debian wants it (gzip -9n: no name and no time stamp, so the same input gives the same bytes).
#   debian-changelog.sh CHANGELOG.md SOURCE-PACKAGE MAINTAINER OUTPUT.gz
# An entry starts with "## VERSION - YYYY-MM-DD"; its items are lines "- text", continued by lines indented by
# two blanks. Entries of another heading ("## Unreleased") are left out.
set -euo pipefail
changelog=$1 source=$2 maintainer=$3 output=$4

LC_ALL=C awk -v source="$source" -v maintainer="$maintainer" '
function close_entry() {
    if (version == "")
        return
    if (items == 0) {
        print "CHANGELOG.md: the entry of " version " has no items" > "/dev/stderr"
        exit 1
    }
    printf "\n -- %s  %s\n", maintainer, stamp
    version = ""
}
/^## / {
    close_entry()
    if (match($0, /^## [0-9][^ ]* - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/)) {
        version = $2
        command = "date -u -R -d " $4
        if ((command | getline stamp) <= 0) {
            print "CHANGELOG.md: no date in: " $0 > "/dev/stderr"
            exit 1
        }
        close(command)
        if (entries++)
            print ""
        printf "%s (%s) unstable; urgency=medium\n\n", source, version
        items = 0
    }
    next
}
version == "" { next }
/^- / { print "  * " substr($0, 3); items++; next }
/^  [^ ]/ && items { print "    " substr($0, 3); next }
/^$/ { next }
{ print "CHANGELOG.md: not an item of " version ": " $0 > "/dev/stderr"; exit 1 }
END {
    close_entry()
    if (!entries) {
        print "CHANGELOG.md holds no released entry" > "/dev/stderr"
        exit 1
    }
}
' "$changelog" | gzip -9n >"$output.tmp" || {
    # A failure of awk fails the pipe (pipefail): no half-made file is left behind.
    rm -f "$output.tmp"
    exit 1
}
mv "$output.tmp" "$output"
