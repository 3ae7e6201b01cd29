#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks that every file is in its place, and runs the installed
# trasa-solve on an installed sample map.
#   install-test.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/installed-files.sh"
trasa_skip_unless_built "$build"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

trasa_check_installed "$prefix"
trasa_solve_installed "$prefix" "$prefix/bin/trasa-solve"
echo "installed and solved: $prefix"
