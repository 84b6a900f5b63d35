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
run_one() {  # <binary>
  local binary="$1" name log
  name="$(basename "$binary" .exe)"
  log="$logs/$name.log"
  # A hung test fails the run instead of stalling it.
  if timeout 1200 "$wine" "$binary" --gtest_brief=1 >"$log" 2>&1; then
    echo "passed: $name: $(grep -a '^\[  PASSED  \]' "$log" | head -1)"
  else
    echo "FAILED: $name (exit $?)"
    grep -a '^\[  FAILED  \]' "$log" || tail -20 "$log"
    return 1
  fi
}
export -f run_one
export logs
cd "$build/tests"
ls test_*.exe | xargs -P "$jobs" -I{} bash -c 'run_one "$PWD/{}"'
