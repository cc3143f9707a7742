#!/usr/bin/env bash
# Builds the product twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds.
# With QEX_TSAN=1 it builds and tests the ThreadSanitizer configuration
# instead (build-tsan/, suppressions in scripts/tsan.supp).
set -euo pipefail
source "$(dirname "$0")/common.sh"
qex_install_packages
status=0
configs=(build:-DQEX_SANITIZE=OFF build-asan:-DQEX_SANITIZE=ON)
[ "${QEX_TSAN:-0}" = 1 ] && configs=(build-tsan:-DQEX_TSAN=ON)
for cfg in "${configs[@]}"; do
  dir="$QEX_TOP/${cfg%%:*}"
  echo "== ${cfg%%:*}: build"
  qex_build "$dir" "${cfg##*:}"
  echo "== ${cfg%%:*}: test"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  TSAN_OPTIONS="suppressions=$QEX_TOP/scripts/tsan.supp:second_deadlock_stack=1:${TSAN_OPTIONS:-}" \
    ctest --test-dir "$dir" -j "$QEX_JOBS" --output-on-failure --timeout 600 || status=1
done
exit $status
