#!/usr/bin/env bash
# compat-host.exe under Wine serves the main job over the bundled sample store with the same
# output as compat-host on Linux: each request below is run by both, and their exit codes and
# standard output must match byte for byte.
#   tools/windows/compare_main_job.sh <linux build> <windows build>
set -euo pipefail
linux="$(realpath "${1:?usage: compare_main_job.sh <linux build> <windows build>}")"
windows="$(realpath "${2:?usage: compare_main_job.sh <linux build> <windows build>}")"
export WINEPREFIX="$windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
run_both() {  # <name> <compat-host arguments...>
  local name="$1" linux_rc=0 windows_rc=0
  shift
  TMPDIR="$work" "$linux/tools/compat_host/compat-host" "$@" >"$work/$name.linux" 2>"$work/$name.linux.err" || linux_rc=$?
  "$wine" "$windows/tools/compat_host/compat-host.exe" "$@" >"$work/$name.windows" 2>"$work/$name.windows.err" || windows_rc=$?
  if [ "$linux_rc" -ne "$windows_rc" ] || ! cmp -s "$work/$name.linux" "$work/$name.windows"; then
    echo "FAILED: compat-host $* differs (exit $linux_rc on Linux, $windows_rc on Windows)" >&2
    diff "$work/$name.linux" "$work/$name.windows" | head -20 >&2 || true
    cat "$work/$name.windows.err" >&2
    status=1
  else
    echo "same on both: compat-host $* ($(wc -c <"$work/$name.linux") bytes, exit $linux_rc)"
  fi
}
run_both supported supported --type Local
run_both tasks tasks
run_both misc get --type Local --kind Miscellaneous
run_both wipe get --type LocalTask --kind Wipe
exit "$status"
