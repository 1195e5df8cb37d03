#!/usr/bin/env bash
# Fails when an include points up the layers. Inside the program the order
# is pc, then ui and comms, then terminal and transfer, then app, then main;
# host sits on pc beside the program, and main wires the two together. A
# folder's tests and fuzz targets may also use host (real links) and
# testsupport (the headless machine). bench/ and tests/ stand above all.
# Usage: scripts/check_layers.sh [source root]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

declare -A allowed=(
  [pc]="pc"
  [host]="pc host"
  [testsupport]="pc testsupport"
  [ui]="pc ui"
  [comms]="pc comms"
  [terminal]="pc ui comms terminal"
  [transfer]="pc ui comms transfer"
  [app]="pc ui comms terminal transfer app"
  [main]="pc host ui comms terminal transfer app main"
)
test_extra="host testsupport"

faults=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r file; do
    permitted=" ${allowed[$folder]} "
    case "$file" in
      */tests/* | */fuzz/*) permitted="$permitted$test_extra " ;;
    esac
    while IFS=: read -r line target; do
      if [[ " ${!allowed[*]} " == *" $target "* && "$permitted" != *" $target "* ]]; then
        echo "$file:$line: includes $target/, which is above $folder/" >&2
        faults=$((faults + 1))
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]*/' "$file" |
             sed 's/^\([0-9]*\):[^"]*"\([a-z_]*\)\/.*/\1:\2/')
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \))
done

if [ "$faults" -gt 0 ]; then
  echo "$faults include(s) point up the layers" >&2
  exit 1
fi
echo "every include points down the layers"
