#!/usr/bin/env bash
# Builds the Debian package build/hesuibu_<version>_<arch>.deb: the two
# programs (stripped), the desktop entry, the icon, the AppStream metadata
# and the man pages, with dependencies from dpkg-shlibdeps. Install it with
#   sudo apt install ./build/hesuibu_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
# The package is built from the normal build, never from a sanitizer build.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHSB_SANITIZE=OFF >/dev/null
cmake --build build -j2 --target hesuibu hesuibu-admin man-pages
rm -f build/hesuibu_*.deb
(cd build && cpack -G DEB >/dev/null)
ls build/hesuibu_*.deb
