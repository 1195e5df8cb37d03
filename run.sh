#!/usr/bin/env bash
# Builds Tallyterm if needed and runs it as the installed tallyterm command
# does (build/start-tallyterm, made from main/launcher.sh.in); arguments go
# to the program. Tallyterm keeps its settings (TLYT.TXT), captures and
# downloads in the folder it runs in, which must hold its manual (TLYT.DOC):
# the current folder when it has one, else the user's Tallyterm folder
# (${XDG_DATA_HOME:-~/.local/share}/tallyterm), given docs/TLYT.DOC.
set -euo pipefail
start=$PWD
repo=$(cd "$(dirname "$0")" && pwd)
cd "$repo"
scripts/install-deps.sh run >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTLYT_TESTS=OFF -DTLYT_BENCH=OFF >/dev/null
cmake --build build --target tallyterm -j"$(nproc)" >&2
cd "$start"
exec "$repo/build/start-tallyterm" "$@"
