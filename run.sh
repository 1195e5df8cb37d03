#!/usr/bin/env bash
# Builds Tallyterm if needed and runs it; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTLYT_TESTS=OFF -DTLYT_BENCH=OFF >/dev/null
cmake --build build --target tallyterm -j"$(nproc)" >&2
exec build/tallyterm "$@"
