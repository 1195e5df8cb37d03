# Shared by the scripts that time the real program (sourced, not run): with
# `build` set, makes the build folder if needed and builds the program into
# `program`, and gives a scratch folder `work` with a private tmux server
# (`tmux` array, its socket in `work`) and a host process `host_pid`, all
# cleaned up when the script ends.
if [ ! -d "$build" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTLYT_TESTS=OFF >/dev/null
fi
work=$(mktemp -d)
log="$work/build.log"
sock="$work/tmux.sock"
tmux=(tmux -S "$sock" -f /dev/null)
host_pid=
cleanup() {
  "${tmux[@]}" kill-server 2>/dev/null || true
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
if ! cmake --build "$build" --target tallyterm -j"$(nproc)" >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
program=$(cd "$build" && pwd)/tallyterm
screen() { "${tmux[@]}" capture-pane -p 2>/dev/null; }
