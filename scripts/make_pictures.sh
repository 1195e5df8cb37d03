#!/usr/bin/env bash
# Makes the README's pictures with Tallyterm itself: builds the program,
# runs it in a private tmux server in a fresh folder, saves the first-run
# screen with Alt-G, dials a local host (socat on the loopback interface)
# that sends the colour ANSI art in tests/data/harbour-light.ans, saves that
# screen too, and copies the two PNG pictures into docs/.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
scripts/install-deps.sh run >&2
command -v tmux >/dev/null && command -v socat >/dev/null || {
  echo "make_pictures.sh needs tmux and socat (scripts/install-deps.sh test)" >&2
  exit 1
}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTLYT_TESTS=OFF -DTLYT_BENCH=OFF >/dev/null
cmake --build build --target tallyterm -j2 >&2

scratch=$(mktemp -d)
host_pid=
tmux=(tmux -S "$scratch/tmux.sock" -f /dev/null)
cleanup() {
  "${tmux[@]}" kill-server 2>/dev/null || true
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# Waits until the program's screen shows the text.
wait_for() {
  for _ in $(seq 400); do
    "${tmux[@]}" capture-pane -p 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "make_pictures.sh: the screen never showed \"$1\":" >&2
  "${tmux[@]}" capture-pane -p >&2 || true
  exit 1
}

mkdir "$scratch/work"
cp docs/TLYT.DOC "$scratch/work/"
"${tmux[@]}" new-session -d -x 80 -y 25 -e TERM=tmux-256color -e COLORTERM=truecolor -e LANG=C.UTF-8 \
  -e TLYT_SPEAKER=none "cd '$scratch/work' && exec '$repo/build/tallyterm'" \; set -g status off

wait_for "Press Alt-D for the dialing directory."
"${tmux[@]}" send-keys M-g
wait_for "Screen picture saved as SCRN0000.ANS and SCRN0000.PNG"
cp "$scratch/work/SCRN0000.PNG" docs/first-run.png

# The host: the art, then the line stays up while the picture is taken.
for _ in $(seq 20); do
  port=$((20000 + RANDOM % 20000))
  socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr" \
    "SYSTEM:cat tests/data/harbour-light.ans; exec sleep 60" 2>/dev/null &
  host_pid=$!
  sleep 0.3
  kill -0 "$host_pid" 2>/dev/null && break
  host_pid=
done
[ -n "$host_pid" ] || { echo "make_pictures.sh: no free port for the host" >&2; exit 1; }

"${tmux[@]}" send-keys -l "ATDT 127.0.0.1:$port"
"${tmux[@]}" send-keys Enter
wait_for "Your choice"
"${tmux[@]}" send-keys M-g
wait_for "Screen picture saved as SCRN0001.ANS and SCRN0001.PNG"
cp "$scratch/work/SCRN0001.PNG" docs/ansi-art.png
"${tmux[@]}" send-keys M-x
echo "docs/first-run.png and docs/ansi-art.png made" >&2
