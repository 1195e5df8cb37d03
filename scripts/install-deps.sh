#!/usr/bin/env bash
# Installs the Debian packages Tallyterm needs to build, run and test, only
# those that are missing. Usage: scripts/install-deps.sh run|test
set -euo pipefail

# console-data holds the 8x16 console font the PC's character generator is
# made from (screen pictures); libpng writes them. The modem dials SSH hosts
# with the OpenSSH client.
run_packages=(cmake g++ make pkg-config libtermkey-dev libsdl2-dev libpng-dev zlib1g-dev console-data openssh-client)
# man-db, dpkg-dev and file: the tests read the manual page and build and
# unpack the Debian package; openssh-server: the SSH calls' tests.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev tmux lrzsz socat procps clang libvterm-dev libtsm-dev inetutils-telnetd
               man-db dpkg-dev file openssh-server)

wanted=("${run_packages[@]}")
if [ "${1:-run}" = test ]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Need root to install packages; run as root or install them: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
