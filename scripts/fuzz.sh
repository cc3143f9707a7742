#!/usr/bin/env bash
# Builds the fuzz configuration (build-fuzz/, clang, libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs every fuzz target
# for SECONDS each (default 30), QEX_FUZZ_JOBS targets side by side (default:
# the number of cores). Prints the runs made and the runs per second per
# target; a crash's input is saved under build-fuzz/crashes/<target>/ and the
# script exits 1. Each target runs in its own folder under build-fuzz/work/,
# so nothing it or libFuzzer writes lands outside build-fuzz/; a target still
# running well past its time (a slow input, a hang) is stopped and fails.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
source "$(dirname "$0")/common.sh"
seconds="${1:-30}"
jobs="${QEX_FUZZ_JOBS:-$QEX_JOBS}"
case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: SECONDS must be a number" >&2; exit 2 ;; esac
case "$jobs" in ''|*[!0-9]*|0) echo "fuzz.sh: QEX_FUZZ_JOBS must be a positive number" >&2; exit 2 ;; esac
qex_install_packages
dir="$QEX_TOP/build-fuzz"
echo "== fuzz: build"
qex_build "$dir" -DQEX_FUZZ=ON -DQEX_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

mapfile -t targets < <(find "$dir/bin" -maxdepth 1 -type f -name '*Fuzz' -perm -u+x -printf '%f\n' | sort)
[ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: no fuzz targets built" >&2; exit 1; }
mkdir -p "$dir/logs" "$dir/crashes" "$dir/corpus" "$dir/work"
# A target gets its time plus this much for loading its corpus and one slow
# input before it is stopped, so that the whole run stays bounded.
grace=60

# run_target <target>: one target for the set time on its own simulated host.
run_target() {
  local t="$1" name="${1%Fuzz}"
  local work="$dir/corpus/$name" crashes="$dir/crashes/$t" cwd="$dir/work/$t"
  mkdir -p "$work" "$crashes" "$cwd"
  local seeds=()
  for d in "$QEX_TOP/fuzz/corpus/$name" "$dir/gen/fuzz-corpus/$name"; do
    [ -d "$d" ] && seeds+=("$d")
  done
  (cd "$cwd" &&
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      timeout -k 10 $((seconds + grace)) \
      "$dir/qex-run-on-host" --scenario default --dest "$dir/hosts/$name" -- \
      "$dir/bin/$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -print_final_stats=1 -close_fd_mask=1 \
      -artifact_prefix="$crashes/" "$work" "${seeds[@]}") >"$dir/logs/$t.log" 2>&1
}

echo "== fuzz: ${#targets[@]} targets, ${seconds} s each, $jobs at a time"
pids=() names=()
status=0
wait_one() {
  local pid="${pids[0]}" t="${names[0]}"
  pids=("${pids[@]:1}") names=("${names[@]:1}")
  local rc=0
  wait "$pid" || rc=$?
  local runs rate
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/logs/$t.log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/logs/$t.log" | tail -1)"
  if [ "$rc" -eq 0 ]; then
    printf '%-28s runs %-10s %s/s\n' "$t" "${runs:-?}" "${rate:-?}"
  elif [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    status=1
    printf '%-28s STOPPED after %d s (runs %s); log build-fuzz/logs/%s.log\n' "$t" $((seconds + grace)) \
      "${runs:-?}" "$t"
  else
    status=1
    printf '%-28s FAILED (exit %d, runs %s); inputs in build-fuzz/crashes/%s/, log build-fuzz/logs/%s.log\n' \
      "$t" "$rc" "${runs:-?}" "$t" "$t"
    grep -m3 -E 'ERROR: |SUMMARY: |runtime error' "$dir/logs/$t.log" | sed 's/^/    /' || true
  fi
}
for t in "${targets[@]}"; do
  [ ${#pids[@]} -lt "$jobs" ] || wait_one
  run_target "$t" &
  pids+=("$!") names+=("$t")
done
while [ ${#pids[@]} -gt 0 ]; do wait_one; done
exit $status
