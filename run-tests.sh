#!/usr/bin/env bash
# Sets up a fresh Debian machine (only what is missing), builds and runs every test.
#   ./run-tests.sh            plain build in build/dev
#   ./run-tests.sh asan       AddressSanitizer + UndefinedBehaviorSanitizer build in build/asan
#   ./run-tests.sh tsan       ThreadSanitizer build in build/tsan (.ci/run runs only the threaded tests)
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-dev}"

packages=(cmake g++ ninja-build ccache python3 libjsoncpp-dev libboost-dev libgtest-dev libssl-dev libbenchmark-dev rapidjson-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
