#!/usr/bin/env bash
# Builds the fuzz targets with clang in build/fuzz and runs each one over its seed corpus for a
# short, bounded time. A crash or a broken property fails the run; the input that did it is
# kept in build/fuzz/artifacts.
#   fuzz/run.sh                 every target, FUZZ_SECONDS (default 12) seconds each
#   fuzz/run.sh 600 sid_fuzz    one target for ten minutes
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-${FUZZ_SECONDS:-12}}"
only="${2:-}"

# clang brings libFuzzer and its sanitizer runtimes; the rest is what the main build needs.
# shellcheck source=tools/ensure_packages.sh
source tools/ensure_packages.sh
compat_ensure_packages clang

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
build=build/fuzz
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

mkdir -p "$build/artifacts"
failed=()
for target in "$build"/*_fuzz; do
  name="$(basename "$target")"
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  seeds="fuzz/corpus/${name%_fuzz}"
  # New inputs go to the build folder's corpus; the seeds in the repository stay as they are.
  found="$build/corpus/$name"
  mkdir -p "$found" "$seeds"
  echo "== $name: ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
       -artifact_prefix="$build/artifacts/$name-" -print_final_stats=1 "$found" "$seeds" \
       >"$build/$name.log" 2>&1; then
    tail -n 40 "$build/$name.log"
    failed+=("$name")
  else
    grep -E "^(Done|stat::number_of_executed_units)" "$build/$name.log" || true
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "Fuzz targets that failed: ${failed[*]} (inputs in $build/artifacts)"
  exit 1
fi
echo "Every fuzz target ran without a finding."
