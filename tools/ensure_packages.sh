#!/usr/bin/env bash
# Installs, on a Debian machine, the packages the build needs that are not installed yet, and
# those named as arguments (fuzz/run.sh adds clang). Sourced by run-tests.sh, run-main-job.sh and
# fuzz/run.sh; running it directly works too.
compat_ensure_packages() {
  local packages=(cmake g++ ninja-build ccache python3 libjsoncpp-dev libboost-dev libgtest-dev libssl-dev
                  libbenchmark-dev rapidjson-dev "$@")
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  compat_ensure_packages "$@"
fi
