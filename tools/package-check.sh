#!/usr/bin/env bash
# Builds the Debian package with tools/package.sh and checks it: the files
# it holds, its dependencies, the desktop entry (desktop-file-validate), the
# AppStream metadata (appstreamcli validate --no-net), the man pages (every
# command of hesuibu-admin is in its page, no formatting warnings), and that
# hesuibu-admin --help runs from the unpacked package.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(bash tools/package.sh | tail -n 1)
[ -f "$deb" ] || { echo "package-check: no package built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/root"
dpkg-deb -x "$deb" "$root"

fail() { echo "package-check: $*" >&2; exit 1; }

echo "== $deb ($(stat -c %s "$deb") bytes)"
dpkg-deb --field "$deb" Package Version Architecture Installed-Size Depends Recommends
echo "== files"
dpkg-deb --contents "$deb" | awk '{print $6}'

app=org.hesuibu.Hesuibu
for f in usr/bin/hesuibu usr/bin/hesuibu-admin \
         "usr/share/applications/$app.desktop" \
         "usr/share/icons/hicolor/scalable/apps/$app.svg" \
         "usr/share/metainfo/$app.metainfo.xml" \
         usr/share/man/man1/hesuibu.1.gz usr/share/man/man1/hesuibu-admin.1.gz; do
  [ -s "$root/$f" ] || fail "missing $f"
done
[ -x "$root/usr/bin/hesuibu" ] && [ -x "$root/usr/bin/hesuibu-admin" ] || fail "programs not executable"

depends=$(dpkg-deb --field "$deb" Depends)
for lib in libqt6core6 libqt6widgets6 libsqlite3-0 libnettle8 zlib1g qt6-qpa-plugins; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

desktop-file-validate "$root/usr/share/applications/$app.desktop"
grep -qx 'Name=禾穗簿' "$root/usr/share/applications/$app.desktop" || fail "desktop entry not named 禾穗簿"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app.metainfo.xml"

# The admin tool from the unpacked package, with the system's libraries.
help=$("$root/usr/bin/hesuibu-admin" --help)
grep -q '^usage: hesuibu-admin' <<<"$help" || fail "hesuibu-admin --help says: $help"

# Every command of the tool has its entry in the man page.
page=$(zcat "$root/usr/share/man/man1/hesuibu-admin.1.gz" | sed 's/\\-/-/g')
commands=$(sed -n 's/^  \([a-z][a-z-]*\).*/\1/p' <<<"$help" | sort -u)
[ -n "$commands" ] || fail "no commands in --help"
entries=$(grep -A1 -E '^\.(TP|TQ)$' <<<"$page" | grep -E '^\.B')
for c in $commands; do
  grep -Eq "^\.B[IR]? \"?$c( |\"|\$)" <<<"$entries" || fail "the man page has no entry for '$c'"
done
for p in hesuibu hesuibu-admin; do
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$root/usr/share/man/man1/$p.1.gz" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man page $p: $warnings"
done

echo "package-check: ok"
