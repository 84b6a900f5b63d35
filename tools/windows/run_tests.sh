#!/usr/bin/env bash
# Runs the Windows build's checks under Wine: the module's export table (exactly the two entry
# points), then every test binary, whole, several at once, all on one wineserver started for the
# run and stopped after it.
#   tools/windows/run_tests.sh build/windows
set -euo pipefail
build="$(realpath "${1:?usage: run_tests.sh <build directory>}")"
jobs="${COMPAT_WINDOWS_TEST_JOBS:-$(nproc)}"

module="$build/src/module/settings_compatibility.dll"
exports="$(x86_64-w64-mingw32-objdump -p "$module" |
  awk '/\[Ordinal\/Name Pointer\] Table/ {t = 1; next} t && /^\t\[/ {print $NF; next} t {t = 0}' | sort | tr '\n' ' ')"
if [ "$exports" != "zulCanUnloadModule zulGetObjectFactory " ]; then
  echo "FAILED: settings_compatibility.dll exports: $exports" >&2
  exit 1
fi
echo "settings_compatibility.dll exports exactly: $exports"

# A Wine prefix of the build's own; nothing of the user's is touched.
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
# No browser or .NET runtime is wanted in the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# Debian puts the 64-bit loader outside PATH.
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
export wine
[ -d "$WINEPREFIX" ] || "$wine" wineboot --init >/dev/null 2>&1
# One server for the whole run; one left running on this build's prefix by an earlier run goes.
wineserver --kill 2>/dev/null || true
wineserver --persistent
trap 'wineserver --kill || true' EXIT

# The end-to-end tests find compat-host and the sample store through the build directory.
export COMPAT_BUILD_DIR="$build"
logs="$build/wine-test-logs"
rm -rf "$logs" && mkdir -p "$logs"
# What a failed binary's log says about each failed test: every failure block (from its
# "file:line: Failure" to the test's "[  FAILED  ]" line), each cut after 40 lines and all of
# them after 400, so a CI log shows why without the whole log. A binary that stopped before
# its verdict (a crash, a hang) shows the end of its log as well.
failure_report() {  # <log>
  local log="$1"
  if grep -aq ': Failure.\?$' "$log"; then
    tr -d '\r' <"$log" | awk -v block_max=40 -v total_max=400 '
      function put(line) { if (total < total_max) print line; else if (total == total_max) print "  ... (more in the log)"; total++ }
      / Failure$/ { inside = 1; lines = 0 }
      /^\[  FAILED  \] .* \([0-9]+ ms\)$/ { if (inside) put($0); inside = 0; next }
      inside { if (lines < block_max) put("  " $0); else if (lines == block_max) put("  ... (block cut)"); lines++ }
      /^\[  FAILED  \]/ && !inside { put($0) }'
  fi
  if ! grep -aq '^\[  PASSED  \]' "$log"; then
    echo "  (no verdict; the log ends:)"
    tail -20 "$log"
  fi
}
run_one() {  # <binary>
  local binary="$1" name log
  name="$(basename "$binary" .exe)"
  log="$logs/$name.log"
  # A hung test fails the run instead of stalling it.
  if timeout 1200 "$wine" "$binary" --gtest_brief=1 >"$log" 2>&1; then
    echo "passed: $name: $(grep -a '^\[  PASSED  \]' "$log" | head -1)"
  else
    local rc=$?
    # Gathered first and written at once, so the reports of binaries run together do not mix.
    { echo "FAILED: $name (exit $rc; whole log: $log)"; failure_report "$log"; } >"$log.failures"
    cat "$log.failures"
    return 1
  fi
}
export -f run_one failure_report
export logs
cd "$build/tests"
ls test_*.exe | xargs -P "$jobs" -I{} bash -c 'run_one "$PWD/{}"'
