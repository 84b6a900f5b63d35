#!/usr/bin/env bash
# Sets up a fresh Debian machine (only what is missing), builds and runs every test.
#   ./run-tests.sh            plain build in build/dev
#   ./run-tests.sh asan       AddressSanitizer + UndefinedBehaviorSanitizer build in build/asan
#   ./run-tests.sh tsan       ThreadSanitizer build in build/tsan (.ci/run runs only the threaded tests)
set -euo pipefail
cd "$(dirname "$0")"
preset="${1:-dev}"

# shellcheck source=tools/ensure_packages.sh
source tools/ensure_packages.sh
compat_ensure_packages

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
