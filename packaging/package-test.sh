#!/usr/bin/env bash
# Makes the Debian package with CPack, checks its dependencies on Qt's runtime packages and its contents, and
# runs the solver from the unpacked package on a sample map that it holds.
#   package-test.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/installed-files.sh"
trasa_skip_unless_built "$build"
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (Debian package dpkg-dev)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    fail "cpack failed"
}
deb=$(find "$work" -maxdepth 1 -name 'trasa_*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no trasa_*.deb"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins libc6 libstdc++6; do
    tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$package" ||
        fail "the package does not depend on $package"
done
[ "$(dpkg-deb -f "$deb" Package)" = trasa ] || fail "the package is not named trasa"

dpkg-deb -x "$deb" "$work/root"
trasa_check_installed "$work/root/usr"
trasa_solve_installed "$work/root/usr" "$work/root/usr/bin/trasa-solve"
echo "package: $(basename "$deb")"
