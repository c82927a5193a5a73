#!/usr/bin/env bash
# Installs with apt-get whatever the build, the program and the tests need
# and is not installed yet (Debian 12).
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config
      qt6-base-dev qt6-translations-l10n libgl-dev
      libsqlite3-dev zlib1g-dev nettle-dev libsimpleini-dev libcsv-dev sqlite3
      libgtest-dev googletest
      fonts-wqy-zenhei xvfb xauth openbox
      libreoffice-calc-nogui poppler-utils dpkg-dev desktop-file-utils appstream man-db)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
