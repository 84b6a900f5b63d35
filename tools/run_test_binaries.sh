#!/usr/bin/env bash
# Runs every test binary of a build directly, as a developer would: whole, then shuffled twice.
# ctest runs one process per test; this shows that tests also pass when they share a process.
#   tools/run_test_binaries.sh build/dev
# Left out here (ctest runs them, plain and under the sanitizers): the tests that drive the
# compat-host process, whose state lives in the processes they start, so sharing the test
# binary's process shows nothing; and the exhaustive sweeps (the fault sweeps of one apply per
# family, and the zero character in every text of every kind), which take minutes a run.
set -euo pipefail
build="${1:?usage: $0 <build directory>}"
exclude="${DIRECT_RUN_EXCLUDE:-*CompatHost*:KindsTable/EveryKindTest.*:OneKindPerFamily/FailedApplyChangesNothingTest.*:EveryKind/EveryTextOfThe*}"
status=0
for binary in "$build"/tests/test_*; do
  [ -f "$binary" ] && [ -x "$binary" ] || continue
  for args in "" "--gtest_shuffle --gtest_repeat=2"; do
    # shellcheck disable=SC2086
    if ! "$binary" --gtest_brief=1 "--gtest_filter=-$exclude" $args >"$build/direct_run.log" 2>&1; then
      echo "FAILED: $binary $args" >&2
      grep -a "^\[  FAILED  \]" "$build/direct_run.log" >&2 || tail -20 "$build/direct_run.log" >&2
      status=1
    fi
  done
done
[ "$status" -eq 0 ] && echo "direct runs: every test binary passes whole and shuffled"
exit "$status"
