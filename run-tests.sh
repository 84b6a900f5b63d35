#!/usr/bin/env bash
# Sets up a fresh Debian machine (only what is missing), builds and runs every test.
#   ./run-tests.sh            plain build in build/dev
#   ./run-tests.sh asan       AddressSanitizer + UndefinedBehaviorSanitizer build in build/asan
#   ./run-tests.sh tsan       ThreadSanitizer build in build/tsan (.ci/run runs only the threaded tests)
#   ./run-tests.sh windows    x86-64 Windows build (mingw-w64) in build/windows, every test run under Wine
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-dev}"

# shellcheck source=tools/ensure_packages.sh
source tools/ensure_packages.sh
if [ "$preset" = windows ]; then
  # The cross compiler, Wine, the GoogleTest sources and what unpacks a Debian source package.
  compat_ensure_packages g++-mingw-w64-x86-64-posix wine64 googletest dpkg-dev
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
  tools/windows/build_deps.sh build/windows-deps
  cmake --preset windows
  cmake --build --preset windows
  tools/windows/run_tests.sh build/windows
  exit
fi
compat_ensure_packages

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
