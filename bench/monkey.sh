#!/usr/bin/env bash
# A monkey run: the sanitizer build of Tallyterm in a private tmux server for
# the minutes given, calling a host (bench/monkey_host.cpp) that keeps
# sending random bytes mixed with what the terminal acts on, while random
# keys are typed: every command key and so every dialog, Esc, Enter, the
# function and cursor keys, letters and text. Alt-X ends the program now and
# then; it is started again each time. At the end it prints how many times
# the program ran, how many times each dialog was seen open, and every
# sanitizer report or abnormal exit, with the seed that repeats the run.
# Usage: bench/monkey.sh MINUTES [SEED]
# TLYT_MONKEY_KEEP=1 keeps the run's folder (its screens.log holds every
# hundredth screen) after a clean run too.
# TLYT_MONKEY_BUILD names the build directory (default build-test, the
# sanitizer build of test.sh), which is brought up to date first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TLYT_MONKEY_BUILD:-$root/build-test}"
if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 MINUTES [SEED]" >&2
  exit 2
fi
minutes="$1"
seed="${2:-$(( $(date +%s) % 1000000 ))}"
RANDOM="$seed"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DTLYT_SANITIZE=ON >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target tallyterm monkey_host >/dev/null
program="$(find "$build" -maxdepth 2 -name tallyterm -type f -perm -u+x | head -n 1)"
host_program="$(find "$build" -name monkey_host -type f -perm -u+x | head -n 1)"

work="$(mktemp -d /tmp/tlyt-monkey-XXXXXX)"
tmux="tmux -S $work/tmux.sock -f /dev/null"
cleanup() {
  $tmux kill-server 2>/dev/null || true
  [ -n "${host_pid:-}" ] && kill "$host_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
# A run stopped from outside (Ctrl-C, timeout) cleans up too.
trap 'exit 130' INT TERM

"$host_program" "$seed" "$work/port" "$((minutes + 1))" >"$work/host.log" 2>&1 &
host_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port="$(cat "$work/port")"

folder="$work/folder"
mkdir -p "$folder"
cp "$root/docs/TLYT.DOC" "$folder/"
# The number ends in column 49, as the dialing directory keeps it.
entry="$(printf '%-*s %s' $((39 - ${#port})) "Monkey host" "127.0.0.1:$port")"
printf '38400\r\n1\r\nATDT\r\n\r\n%-59s\r\n' "$entry" >"$folder/TLYT.TXT"
printf 'a line of text\r\nanother line\r\n' >"$folder/LINES.TXT"
head -c 20000 /dev/urandom >"$folder/SEND.BIN"

# The program runs in a loop; each run's exit status goes to a file of its own.
cat >"$work/run.sh" <<EOF
cd '$folder'
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:log_path='$work/sanitizer'
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path='$work/sanitizer'
export COMSPEC=/bin/sh TLYT_SPEAKER=none
n=0
while :; do
  n=\$((n + 1))
  '$program' </dev/tty
  echo \$? > '$work/exit.'\$n
  sleep 0.5
done
EOF
$tmux new-session -d -x 80 -y 25 -e TERM=tmux-256color -e LANG=C.UTF-8 "sh $work/run.sh" \; set -g status off

# The keys typed, by weight: command keys (each opens a dialog or runs a
# command), then what a user types inside dialogs and at the terminal.
command_keys=(M-b M-c M-d M-e M-f M-g M-h M-i M-m M-p M-r M-s M-t M-u M-v M-=)
other_keys=(Escape Escape Escape Enter Enter Space Tab BTab Up Down Left Right PageUp PageDown Home End
            F1 F2 F3 BSpace a z 0 1 y n)
texts=("LINES.TXT" "SEND.BIN" "*.TXT" "hello there" "ATDT 127.0.0.1:$port" "exit" "../x" "$(printf 'x%.0s' {1..60})")
declare -A opened=() showing=() typed=()
signatures=("Exit program:command menu" "Dialing Directory:dialing directory" "Number::entry form"
            "dialing prefix is:prefix/suffix" "use arrow keys to scroll text:back-scroll"
            "Information on Tallyterm:information screen" "type  EXIT  when done:shell"
            "name of text file to upload:file-name prompt" "name of file to send:file-name prompt"
            "uploading text:text upload" "receive file::ZModem download" "send file::ZModem upload"
            "Scanning for modem:modem search" "Screen picture saved:screen picture" "Press any key:message box"
            "Dialing Monkey host:dialer" "Disconnecting...:hang up" "ATE1Q0V1:verify")

screen() { $tmux capture-pane -p 2>/dev/null || true; }
# A dialog counts as opened when a sample shows it and the one before did not.
note_dialogs() {
  local s="$1" sig name
  for sig in "${signatures[@]}"; do
    name="${sig##*:}"
    if [[ "$s" == *"${sig%:*}"* ]]; then
      [ -n "${showing[$sig]:-}" ] || opened["$name"]=$(( ${opened["$name"]:-0} + 1 ))
      showing[$sig]=1
    else
      showing[$sig]=""
    fi
  done
}

end=$(( $(date +%s) + minutes * 60 ))
keys_typed=0
# What a user does to get out: the shell is left with exit, and Doorway
# mode (which sends the command keys to the host) is often switched off.
while [ "$(date +%s)" -lt "$end" ]; do
  s="$(screen)"
  note_dialogs "$s"
  status="$(printf '%s\n' "$s" | sed '/^$/d' | tail -n 1)"
  roll=$((RANDOM % 100))
  if [[ "$s" == *"type  EXIT  when done"* && "$status" != *COM* ]]; then
    $tmux send-keys -l exit
    $tmux send-keys Enter
  elif [[ "$status" == *"Alt-=-Toggle Doorway Mode"* ]] && [ $roll -lt 30 ]; then
    $tmux send-keys M-=
  elif [ $roll -lt 25 ]; then
    key="${command_keys[RANDOM % ${#command_keys[@]}]}"
    $tmux send-keys "$key"
    typed[$key]=$(( ${typed[$key]:-0} + 1 ))
  elif [ $roll -lt 27 ]; then
    $tmux send-keys M-x
    typed[M-x]=$(( ${typed[M-x]:-0} + 1 ))
  elif [ $roll -lt 30 ]; then
    $tmux send-keys M-d Enter
  elif [ $roll -lt 31 ]; then
    $tmux send-keys M-d
    sleep 0.3
    $tmux send-keys M-r
  elif [ $roll -lt 34 ]; then
    # An item of the command menu, the transfers among them.
    $tmux send-keys M-m
    sleep 0.2
    for _ in $(seq $((RANDOM % 17))); do $tmux send-keys Down; done
    $tmux send-keys Enter
  elif [ $roll -lt 40 ]; then
    $tmux send-keys -l "${texts[RANDOM % ${#texts[@]}]}"
  else
    $tmux send-keys "${other_keys[RANDOM % ${#other_keys[@]}]}"
  fi
  keys_typed=$((keys_typed + 1))
  # Every hundredth screen goes to a log, to see afterwards where the run went.
  [ $((keys_typed % 100)) -ne 0 ] || printf '=== key %d\n%s\n' "$keys_typed" "$s" >>"$work/screens.log"
  sleep "0.$((1 + RANDOM % 4))"
done

runs=0
abnormal=()
for f in "$work"/exit.*; do
  [ -e "$f" ] || continue
  runs=$((runs + 1))
  status="$(cat "$f")"
  [ "$status" = 0 ] || abnormal+=("run ${f##*.}: exit status $status")
done
echo "monkey: $minutes minute(s), seed $seed, $keys_typed keys, $((runs + 1)) runs ($runs ended by Alt-X or otherwise)"
echo "command keys typed:"
for key in "${command_keys[@]}" M-x; do printf '  %s %s' "$key" "${typed[$key]:-0}"; done
echo
echo "dialogs opened (seen in the screens sampled after each key):"
total=0
for name in $(printf '%s\n' "${signatures[@]}" | sed 's/.*://; s/ /_/g' | sort -u); do
  count="${opened["${name//_/ }"]:-0}"
  total=$((total + count))
  printf '  %-22s %s\n' "${name//_/ }" "$count"
done
echo "  $total in all"
cat "$work/host.log" 2>/dev/null || true
reports=("$work"/sanitizer*)
if [ -e "${reports[0]}" ]; then
  echo "SANITIZER REPORTS (seed $seed):"
  cat "${reports[@]}"
fi
if [ ${#abnormal[@]} -gt 0 ]; then
  echo "ABNORMAL EXITS (seed $seed):"
  printf '  %s\n' "${abnormal[@]}"
fi
if [ ! -e "${reports[0]}" ] && [ ${#abnormal[@]} -eq 0 ]; then
  echo "0 sanitizer reports, 0 abnormal exits"
  if [ -n "${TLYT_MONKEY_KEEP:-}" ]; then echo "the run's folder: $work"; else rm -rf "$work"; fi
else
  echo "the run's folder is kept: $work"
  exit 1
fi
