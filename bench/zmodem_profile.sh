#!/usr/bin/env bash
# Where each byte of a ZModem transfer goes: runs zmodem_bench's transmitter
# and receiver alone under callgrind (instructions, steady on a busy machine)
# and prints the instructions per byte on the wire for each layer of our side:
# UART model, interrupt controllers and machine, interrupt routine with its
# port accesses, rings/timers, framing, CRC, link and C library, file.
# Usage: bench/zmodem_profile.sh [MiB, default 2]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mebibytes="${1:-2}"
build="${TLYT_PROFILE_BUILD:-$root/build-profile}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG -g" \
  -DTLYT_TESTS=OFF >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if ! cmake --build "$build" --target zmodem_bench -j"$(nproc)" >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi

# Self instructions by source file, summed into layers. Random data grows by
# about 3.4 % through escaping and framing, so a wire byte is 1.034 file bytes.
layers() {
  callgrind_annotate --threshold=100 "$1" 2>/dev/null |
    sed -n '/file:function/,/^$/p' | grep -v 'file:function\|^---' |
    awk -v bytes="$2" '
      {
        n = $1; gsub(/,/, "", n); $1 = ""; $2 = ""
        split($0, parts, ":"); file = parts[1]; gsub(/^ +/, "", file)
        if (file ~ /pc\/uart(\.cpp|_fast_path\.h)|unique_ptr/) layer = "UART model"
        else if (file ~ /pc\/interrupts|pc\/machine|pc\/clock/) layer = "interrupt controllers, machine"
        else if (file ~ /pc\/bus\.h|comms\/uart_isr|comms\/uart_entries|comms\/uart_registers/) layer = "interrupt routine, port accesses"
        else if (file ~ /comms\//) layer = "rings, port, timers"
        else if (file ~ /crc/) layer = "CRC"
        else if (file ~ /transfer\/zmodem_(input|output|framing)/) layer = "framing"
        else if (file ~ /transfer\/|pc\/dos/) layer = "state machines, file"
        else if (file ~ /host\/|mem(move|cpy|set)|read\.c|write\.c|send\.c|ppoll/) layer = "link, C library"
        else if (file ~ /bench/) next
        else layer = "other"
        total[layer] += n; all += n
      }
      END {
        for (layer in total) printf "%7.1f  %s\n", total[layer] / bytes, layer | "sort -nr"
        close("sort -nr")
        printf "%7.1f  %s\n", all / bytes, "all of our side"
      }'
}

wire=$(awk -v m="$mebibytes" 'BEGIN { printf "%d", m * 1048576 * 1.034 }')
for direction in transmit receive; do
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/$direction.out" \
    "$build/bench/zmodem_bench" "$mebibytes" 0 "$direction" 1 >/dev/null 2>&1)
  echo "$direction: instructions per byte on the wire"
  layers "$work/$direction.out" "$wire"
done
