#!/usr/bin/env bash
# Configures and builds into build/ (binaries in build/bin/).
# With --sanitize: the same program, tool and tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, into build-asan/ (benchmarks left out: they are
# never run there). Optimised lightly with line tables only: the sanitizers'
# reports name file and line, and the pass stays short on a two-core machine.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--sanitize" ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DHSB_SANITIZE=ON -DHSB_BENCHMARKS=OFF >/dev/null
  # The build lists each test program's tests by running it; leaks at that
  # listing are of no interest (the test run itself checks them).
  ASAN_OPTIONS=detect_leaks=0 cmake --build build-asan
else
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build
fi
