#!/usr/bin/env bash
# Fuzzes the terminal emulator with libFuzzer under AddressSanitizer and
# UBSan: arbitrary host bytes, received on the line as the terminal loop
# receives them. Builds with clang in its own build directory, starts from
# the fixed corpus and keeps what it finds in a working corpus there.
# Usage: bench/fuzz_terminal.sh [seconds, default 300] [more libFuzzer options]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-300}"
shift || true
build="${TLYT_FUZZ_BUILD:-$root/build-fuzz}"

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTLYT_SANITIZE=ON -DTLYT_FUZZ=ON -DTLYT_TESTS=OFF -DTLYT_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" --target terminal_fuzz -j"$(nproc)"

work="$build/terminal-fuzz-corpus"
mkdir -p "$work"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
exec "$build/terminal/terminal_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=20 \
  -print_final_stats=1 "$@" "$work" "$root/terminal/fuzz/corpus"
