#!/usr/bin/env bash
# Fuzzes every parser a remote host (or the user's terminal, or a hand-edited
# file) controls, with libFuzzer under AddressSanitizer and UBSan: builds
# with clang in its own build directory, then runs each target for the
# minutes given, one after another, starting from its fixed seeds and keeping
# what it finds in a working corpus there. At the end it prints, per target,
# the runs made, the edges covered at the start and at the end, the working
# corpus's size and any crash file written.
# Usage: bench/fuzz_all.sh MINUTES [target...]   (targets: the names below)
# TLYT_FUZZ_BUILD names another build directory; TLYT_FUZZ_OPTIONS adds
# libFuzzer options.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TLYT_FUZZ_BUILD:-$root/build-fuzz}"

# Each target and the folder of its seeds.
declare -A seeds=(
  [terminal]=terminal/fuzz/corpus/terminal
  [telnet]=host/fuzz/corpus/telnet
  [modem]=host/fuzz/corpus/modem
  [keys]=host/fuzz/corpus/keys
  [zmodem_receiver]=transfer/fuzz/corpus/zmodem_receiver
  [zmodem_transmitter]=transfer/fuzz/corpus/zmodem_transmitter
  [settings]=app/fuzz/corpus/settings
  [directory]=app/fuzz/corpus/directory
)
order=(terminal telnet modem keys zmodem_receiver zmodem_transmitter settings directory)

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 MINUTES [target...]; targets: ${order[*]}" >&2
  exit 2
fi
minutes="$1"
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${order[@]}")
for target in "${targets[@]}"; do
  [ -n "${seeds[$target]:-}" ] || { echo "no fuzz target $target; targets: ${order[*]}" >&2; exit 2; }
done

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTLYT_SANITIZE=ON -DTLYT_FUZZ=ON -DTLYT_TESTS=OFF -DTLYT_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzz}"

# The targets' temporary directories go to memory when it can hold them:
# the program syncs the files it saves.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
summary=()
for target in "${targets[@]}"; do
  program="$(find "$build" -name "${target}_fuzz" -type f -perm -u+x | head -n 1)"
  work="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts/$target/"
  log="$build/fuzz-logs/$target.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  echo "== $target: $minutes minute(s), log in $log"
  status=0
  # Run from the build directory: a target's own files go to a temporary one.
  (cd "$build" && "$program" -max_total_time=$((minutes * 60)) -max_len=4096 -timeout=20 \
    -print_final_stats=1 -artifact_prefix="$artifacts" ${TLYT_FUZZ_OPTIONS:-} \
    "$work" "$root/${seeds[$target]}") >"$log" 2>&1 || status=$?
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
  first="$(grep -m 1 'INITED' "$log" | grep -o 'cov: [0-9]*' | grep -o '[0-9]*' || true)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*' || true)"
  files="$(find "$work" -type f | wc -l)"
  crashes="$(grep -o "Test unit written to [^ ]*" "$log" | sed 's/.* //' | tr '\n' ' ' || true)"
  summary+=("$(printf '%-20s exit %-3s runs %-10s cov %5s -> %-5s corpus %-6s %s' \
    "$target" "$status" "${runs:-?}" "${first:-?}" "${cov:-?}" "$files" "${crashes:-no crash}")")
done
printf '%s\n' "${summary[@]}"
