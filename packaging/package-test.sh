#!/usr/bin/env bash
# Makes the Debian packages trasa-solve and trasa with CPack and checks each: its version and changelog, its
# dependencies on Qt's runtime packages, its contents, and that the solver needs no library of Qt's desktop
# stack, so that trasa-solve installs on a machine without a display. Runs the solver from the unpacked
# trasa-solve on a sample map that it holds.
#   package-test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
source "$(dirname "$0")/installed-files.sh"
trasa_skip_unless_built "$build"
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (Debian package dpkg-dev)"
command -v readelf >/dev/null || fail "readelf is missing (Debian package binutils)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    fail "cpack failed"
}

# The names of the packages that a package depends on, one a line.
depends_of() {
    dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//'
}

for package in trasa-solve trasa; do
    deb=$work/${package}_${version}_$(dpkg --print-architecture).deb
    [ -f "$deb" ] || fail "cpack made no $(basename "$deb"): $(ls "$work")"
    [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$(basename "$deb") is not the package $package"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$package is not of version $version"
    echo "$package Depends: $(dpkg-deb -f "$deb" Depends)"
    dpkg-deb -x "$deb" "$work/$package"
    changelog=$(gzip -dc "$work/$package/usr/share/doc/$package/changelog.gz") || fail "$package has no changelog"
    [ "$(dpkg-parsechangelog -l - -S Version <<<"$changelog")" = "$version" ] ||
        fail "the changelog of $package does not begin with version $version"
done
solver_deb=$work/trasa-solve_${version}_$(dpkg --print-architecture).deb
window_deb=$work/trasa_${version}_$(dpkg --print-architecture).deb

# trasa-solve: Qt Core, libpng and the C and C++ runtimes, nothing of the desktop.
for package in libqt6core6 libpng16-16 libc6 libstdc++6; do
    depends_of "$solver_deb" | grep -qxF "$package" || fail "trasa-solve does not depend on $package"
done
desktop=$(depends_of "$solver_deb" | grep -E '^(libqt6|qt6-)' | grep -vx libqt6core6 || true)
[ -z "$desktop" ] || fail "trasa-solve depends on more of Qt than libqt6core6: $desktop"
solver=$work/trasa-solve/usr/bin/trasa-solve
needed=$(readelf -d "$solver" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "trasa-solve NEEDED: $(tr '\n' ' ' <<<"$needed")"
grep -qx 'libQt6Core.so.6' <<<"$needed" || fail "trasa-solve does not link libQt6Core"
grep -qx 'libpng16.so.16' <<<"$needed" || fail "trasa-solve does not link libpng"
! grep -E '^libQt6(Gui|Widgets|DBus|OpenGL)' <<<"$needed" || fail "trasa-solve links a library of Qt's desktop stack"
# And none comes in through another library either.
! ldd "$solver" | grep -E 'libQt6(Gui|Widgets|DBus|OpenGL)|libGL|libxcb|libX11|libwayland' ||
    fail "trasa-solve loads a library of the desktop stack"

# trasa: the window's libraries, the platform plugins, the font of its captions, and the solver's package of
# the same version.
for package in trasa-solve libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins fonts-dejavu-extra libc6 libstdc++6; do
    depends_of "$window_deb" | grep -qxF "$package" || fail "trasa does not depend on $package"
done
dpkg-deb -f "$window_deb" Depends | grep -qF "trasa-solve (= $version)" ||
    fail "trasa does not depend on trasa-solve of its own version"
# Qt's Wayland platform is recommended, for a desktop without an X display; trasa-solve needs no platform.
dpkg-deb -f "$window_deb" Recommends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx qt6-wayland ||
    fail "trasa does not recommend qt6-wayland"
[ -z "$(dpkg-deb -f "$solver_deb" Recommends)" ] || fail "trasa-solve recommends $(dpkg-deb -f "$solver_deb" Recommends)"

# Each package holds its own part and no file of the other's.
trasa_check_solver "$work/trasa-solve/usr"
trasa_check_window "$work/trasa/usr"
shared=$(comm -12 <(dpkg-deb -c "$solver_deb" | awk '$1 !~ /^d/ {print $6}' | sort) \
    <(dpkg-deb -c "$window_deb" | awk '$1 !~ /^d/ {print $6}' | sort))
[ -z "$shared" ] || fail "both packages hold $shared"
[ ! -e "$work/trasa-solve/usr/bin/trasa" ] || fail "trasa-solve holds the window program"
[ ! -d "$work/trasa-solve/usr/share/applications" ] || fail "trasa-solve holds a desktop entry"

trasa_solve_installed "$work/trasa-solve/usr" "$solver"
echo "packages: $(basename "$solver_deb") $(basename "$window_deb")"
