#!/usr/bin/env bash
# Prints Tallyterm's CPU use while a host streams to it through a paced COM1
# (TLYT_UART1=16550A,paced), run under a private tmux server at 80x25 as
# bench/app_idle.sh runs it, against what the same data costs unpaced:
#
#   paced    the port at BPS, paced; the host sends as fast as the line takes
#            it (the UART sets the rate)
#   unpaced  the port at full speed; the host itself sends BPS/10 characters
#            a second (the same data at the same rate)
#   quiet    the port paced; the host sends a greeting, then nothing
#
# The difference between the first two is what pacing costs (the goal: under
# 2% of one core); the last is the idle program on a paced port.
# Usage: bench/paced_app_cpu.sh [BUILD_DIR] [SECONDS] [BPS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
seconds=${2:-10}
bps=${3:-2400}
. bench/app_bench_setup.sh

# A host on the loopback interface: a greeting, then coloured ANSI text at
# RATE characters a second (-1: as fast as the connection takes it, 0:
# nothing after the greeting). It prints the bytes it sent when stopped.
start_host() {
  python3 -c '
import signal, socket, sys, time
rate = float(sys.argv[1])
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
sent = 0
def report(*_):
    sys.stderr.write("%d\n" % sent)
    sys.exit(0)
signal.signal(signal.SIGTERM, report)
c.sendall(b"Connected to the streaming host\r\n")
line = b"".join(b"\x1b[1;3%dm%s" % (1 + i % 7, w) for i, w in
                enumerate(b"period line rates for ANSI art over a paced line ".split(b" "))) + b"\x1b[0m\r\n"
if rate == 0:
    time.sleep(3600)
chunk = max(1, int(rate / 50)) if rate > 0 else 4096  # 50 sends a second when paced by itself
at = 0
next_time = time.monotonic()
while True:
    data = (line * (chunk // len(line) + 2))[at % len(line):][:chunk]
    c.sendall(data)
    sent += len(data)
    at += len(data)
    if rate > 0:
        next_time += chunk / rate
        time.sleep(max(0.0, next_time - time.monotonic()))
' "$1" >"$work/port" 2>"$work/sent" &
  host_pid=$!
  for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
  port=$(cat "$work/port")
}

wait_for() {
  for _ in $(seq 3000); do screen | grep -q "$1" && return 0; sleep 0.01; done
  echo "paced_app_cpu: \"$1\" did not appear" >&2
  exit 1
}

# run LABEL UART SPEED HOST_RATE: Tallyterm with TLYT_UART1=UART and the
# port at SPEED, connected to a host sending at HOST_RATE; prints its CPU use.
run() {
  local label=$1 uart=$2 speed=$3 rate=$4
  rm -f "$work/port" "$work/sent"
  start_host "$rate"
  cp docs/TLYT.DOC "$work/"
  printf '%s\r\n1\r\nATDT\r\n\r\n' "$speed" >"$work/TLYT.TXT"
  "${tmux[@]}" new-session -d -x 80 -y 25 -e TERM=tmux-256color -e LANG=C.UTF-8 -e TLYT_SPEAKER=none \
    -e TLYT_UART1="$uart" "cd '$work' && exec '$program'" \; set -g status off
  wait_for 'Alt-X exit'
  local pid
  pid=$("${tmux[@]}" display -p '#{pane_pid}')
  "${tmux[@]}" send-keys -l "ATDT 127.0.0.1:$port"
  "${tmux[@]}" send-keys Enter
  wait_for 'Connected to the streaming host'
  sleep 1
  local ticks before after
  ticks=$(getconf CLK_TCK)
  before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  sleep "$seconds"
  after=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  host_pid=
  "${tmux[@]}" kill-server 2>/dev/null || true
  # Paced, what the host sent mostly waits in the network's buffers: only the
  # rates of the host that paces itself say how much was shown.
  local host="the host sent nothing after its greeting"
  [ "$rate" = -1 ] && host="the host sends as fast as the line takes it"
  [ "$rate" -gt 0 ] 2>/dev/null && host="the host sent $(cat "$work/sent") bytes, $rate a second"
  awk -v l="$label" -v b="$before" -v a="$after" -v t="$ticks" -v n="$seconds" -v h="$host" 'BEGIN {
    printf "%-8s %6.2f%% of one core over %d s (%s)\n", l, (a - b) / t * 100 / n, n, h }'
}

echo "Tallyterm on COM1 at $bps bps with a host streaming ANSI text to it:"
run paced "16550A,paced" "$bps" -1
run unpaced "16550A" 38400 "$((bps / 10))"
run quiet "16550A,paced" "$bps" 0
