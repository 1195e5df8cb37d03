#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UBSan and runs every test.
# Arguments go to ctest (for example: -L comms).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
# -O1 keeps the sanitizers exact while the long data-flow tests run at a useful speed.
# The install and package tests install from the clean release build below.
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DTLYT_SANITIZE=ON \
  -DTLYT_PACKAGE_BUILD_DIR="$PWD/build-release" >/dev/null
cmake --build build-test -j"$(nproc)"
# The plain release configuration, tests and benchmarks included, must build
# as well: it is compiled here, and the install and package tests install it.
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build-test
ctest --output-on-failure -j"$(nproc)" --timeout 300 "$@"
