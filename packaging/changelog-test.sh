#!/usr/bin/env bash
# Checks debian-changelog.sh on a changelog of two releases below an unreleased entry: the unreleased items
# are left out, both releases come out as Debian changelog entries with their dates, and a line that is no
# item fails the conversion without leaving a file.
set -euo pipefail
here=$(dirname "$0")
source "$here/installed-files.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/CHANGELOG.md" <<'END'
# Changelog

Prose before the first entry.

## Unreleased

- Not yet in a package.

## 1.1.0 - 2027-03-01

- A change
  that goes on.
- Another.

## 1.0.0 - 2026-12-22

- First release.
END
"$here/debian-changelog.sh" "$work/CHANGELOG.md" trasa "trasa <trasa@trasa.invalid>" "$work/changelog.gz"
gzip -dc "$work/changelog.gz" >"$work/changelog"
expected="trasa (1.1.0) unstable; urgency=medium

  * A change
    that goes on.
  * Another.

 -- trasa <trasa@trasa.invalid>  Mon, 01 Mar 2027 00:00:00 +0000

trasa (1.0.0) unstable; urgency=medium

  * First release.

 -- trasa <trasa@trasa.invalid>  Tue, 22 Dec 2026 00:00:00 +0000"
[ "$(cat "$work/changelog")" = "$expected" ] || fail "the changelog reads:
$(cat "$work/changelog")"
[ "$(dpkg-parsechangelog -l "$work/changelog" --format rfc822 --all | sed -n 's/^Version: //p' | tr '\n' ' ')" = "1.1.0 1.0.0 " ] ||
    fail "dpkg-parsechangelog does not read both entries"

printf '## 1.0.0 - 2026-12-22\n\n- First release.\nnot an item\n' >"$work/bad.md"
if "$here/debian-changelog.sh" "$work/bad.md" trasa "trasa <trasa@trasa.invalid>" "$work/bad.gz" 2>/dev/null; then
    fail "a line that is no item was taken"
fi
[ ! -e "$work/bad.gz" ] && [ ! -e "$work/bad.gz.tmp" ] || fail "a failed conversion left a file"
echo "changelog conversion: ok"
