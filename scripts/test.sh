#!/usr/bin/env bash
# Builds the product twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds.
set -euo pipefail
source "$(dirname "$0")/common.sh"
qex_install_packages
status=0
for cfg in build:OFF build-asan:ON; do
  dir="$QEX_TOP/${cfg%%:*}"
  echo "== ${cfg%%:*}: build"
  qex_build "$dir" -DQEX_SANITIZE="${cfg##*:}"
  echo "== ${cfg%%:*}: test"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" -j "$QEX_JOBS" --output-on-failure --timeout 600 || status=1
done
exit $status
