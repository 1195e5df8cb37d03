#!/usr/bin/env bash
# Prints the CPU use of an idle machine loop (key ready? line status?) over
# 10 seconds. The goal is under 2% of one core.
# Usage: bench/idle_cpu.sh [BUILD_DIR] [SECONDS]
# TLYT_COM1..4 choose what stands behind the ports, as for the program.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
seconds=${2:-10}
if [ ! -d "$build" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTLYT_TESTS=OFF >/dev/null
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --build "$build" --target idle_loop_bench -j"$(nproc)" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
TIMEFORMAT='%U %S %R'
times=$( { time "$build/bench/idle_loop_bench" "$seconds" >/dev/null 2>&1; } 2>&1 )
read -r user sys real <<<"$times"
awk -v u="$user" -v s="$sys" -v r="$real" 'BEGIN {
  printf "idle machine loop: %.2f%% of one core over %.1f s (user %.2f s, system %.2f s)\n",
         (u + s) * 100 / r, r, u, s }'
