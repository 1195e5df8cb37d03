#!/usr/bin/env bash
# Prints Tallyterm's figures as the user meets them, run under a private tmux
# server at 80x25: the time from start to the first drawn screen, the CPU
# used over 10 seconds while connected to a quiet host (the goal is under 2%
# of one core), and the peak memory.
# Usage: bench/app_idle.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=${1:-build-bench}
seconds=${2:-10}
. bench/app_bench_setup.sh

# A quiet host on the loopback interface: a greeting, then nothing.
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
c.sendall(b"Connected to the quiet host\r\n")
time.sleep(3600)
' >"$work/port" &
host_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")

cp docs/TLYT.DOC "$work/"
printf '38400\r\n1\r\nATDT\r\n\r\n' >"$work/TLYT.TXT"
wait_for() {
  for _ in $(seq 1000); do screen | grep -q "$1" && return 0; sleep 0.01; done
  echo "app_idle: \"$1\" did not appear" >&2
  exit 1
}

started=$(date +%s%N)
"${tmux[@]}" new-session -d -x 80 -y 25 -e TERM=tmux-256color -e LANG=C.UTF-8 -e TLYT_SPEAKER=none \
  "cd '$work' && exec '$program'" \; set -g status off
wait_for 'Alt-X exit'
drawn=$(date +%s%N)
pid=$("${tmux[@]}" display -p '#{pane_pid}')

"${tmux[@]}" send-keys -l "ATDT 127.0.0.1:$port"
"${tmux[@]}" send-keys Enter
wait_for 'Connected to the quiet host'
sleep 1
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(cpu)
sleep "$seconds"
after=$(cpu)
peak=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")

awk -v s="$started" -v d="$drawn" 'BEGIN { printf "start-up to the first drawn screen: %.0f ms\n", (d - s) / 1e6 }'
awk -v b="$before" -v a="$after" -v t="$ticks" -v n="$seconds" 'BEGIN {
  printf "idle CPU while connected: %.2f%% of one core over %d s\n", (a - b) / t * 100 / n, n }'
echo "peak memory: $((peak / 1024)) MiB ($peak KiB)"
