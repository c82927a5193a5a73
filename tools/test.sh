#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: first the normal
# build (build/), then the same suite built under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), where any finding fails its test.
#   tools/test.sh              both passes
#   tools/test.sh --sanitize   the sanitizer pass only
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash tools/install-deps.sh

if [ "${1:-}" != "--sanitize" ]; then
  bash tools/build.sh
  (cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 300)
  # The Debian package, built from build/ and checked unpacked.
  bash tools/package-check.sh
fi

bash tools/build.sh --sanitize
# detect_leaks: a leak of ours fails the test; the suppressions file names
# only leaks inside system libraries, each with its reason.
# The desktop geometry test needs a real X server and window manager and
# checks window frames, not memory: it runs in the normal pass only.
(cd build-asan &&
 ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1" \
 LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0" \
 UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
 QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 900 -E '^desktop_geometry$')
