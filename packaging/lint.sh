#!/usr/bin/env bash
# Checks the Debian packages as a distribution would, and fails on any error or warning: lintian on both
# packages, appstreamcli on the software-centre metadata, desktop-file-validate on the desktop entry, and man
# on both manuals.
#   lint.sh BUILD_DIR
# lintian unpacks and parses the packages it checks and should not do so as root; when started by root, it is
# run as the user nobody.
set -euo pipefail
build=$1
source "$(dirname "$0")/installed-files.sh"
for tool in cpack lintian appstreamcli desktop-file-validate man; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/test installs it)"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    fail "cpack failed"
}
debs=("$work"/*.deb)
[ "${#debs[@]}" -eq 2 ] || fail "cpack made ${#debs[@]} packages, not 2: ${debs[*]}"

echo "-- lintian"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$work"
    chmod 644 "${debs[@]}"
    as_user=(runuser -u nobody --)
fi
"${as_user[@]}" lintian --fail-on error,warning --display-info "${debs[@]}" || fail "lintian found errors or warnings"

for deb in "${debs[@]}"; do
    dpkg-deb -x "$deb" "$work/root"
done
root=$work/root/usr

echo "-- appstreamcli"
metainfo=("$root"/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[@]}" || fail "appstreamcli finds fault with ${metainfo[*]}"

echo "-- desktop-file-validate"
report=$(desktop-file-validate "$root"/share/applications/*.desktop 2>&1) || fail "the desktop entry is not valid: $report"
[ -z "$report" ] || fail "desktop-file-validate finds fault with the desktop entry: $report"

echo "-- man"
for manual in trasa trasa-solve; do
    page=$root/share/man/man1/$manual.1.gz
    [ -f "$page" ] || fail "the manual $manual(1) is not in the packages"
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot render $manual(1)"
    [ -z "$warnings" ] || fail "man warns on $manual(1): $warnings"
    echo "$manual(1): no warnings"
done
