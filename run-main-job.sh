#!/usr/bin/env bash
# The main job in one command: on a fresh Debian machine installs what is missing, builds the
# module and compat-host (build/dev), and asks the module for the settings that the Local source
# supports, over the bundled sample store (which is never changed).
#   ./run-main-job.sh                     compat-host supported --type Local
#   ./run-main-job.sh get --type Local --kind Miscellaneous    any other compat-host request
#   ./run-main-job.sh tasks                                     the sample store's tasks
#   ./run-main-job.sh get --type LocalTask --kind Wipe          a task kind's task
set -euo pipefail
cd "$(dirname "$0")"

# shellcheck source=tools/ensure_packages.sh
source tools/ensure_packages.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Standard output carries only compat-host's answer (`./run-main-job.sh get ... > x.json`): what
# the set-up and the build print goes to standard error.
{
  compat_ensure_packages
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target compat-host
} 1>&2

if [ "$#" -eq 0 ]; then
  set -- supported --type Local
fi
exec build/dev/tools/compat_host/compat-host "$@"
