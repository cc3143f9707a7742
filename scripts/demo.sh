#!/usr/bin/env bash
# Builds qex and runs it on the bundled simulated host (sim/hosts/default).
#   scripts/demo.sh [--json]   --json prints every inventory document in full too
set -euo pipefail
source "$(dirname "$0")/common.sh"
qex_install_packages
build="$QEX_TOP/build"
echo "== building"
qex_build "$build" -DQEX_SANITIZE=OFF >/dev/null
host="$QEX_TOP/demo-host"
if [ ! -x "$build/bin/qexExecutive" ]; then
  echo "== the daemon is not built yet; running the foundation tests on the simulated host instead"
  ctest --test-dir "$build" -R "^gs_" --output-on-failure
  exit 0
fi
exec "$QEX_TOP/scripts/demo-run.sh" "$build" "$host" "$@"
