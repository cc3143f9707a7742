#!/usr/bin/env bash
# Builds what the demo runs and runs it on the bundled simulated host (sim/hosts/default).
#   scripts/demo.sh [--json]   --json prints every inventory document in full too
# Only the demo's targets are built (the daemon, the client, the libraries and
# the plug-in, the simulated host's stand-ins and fixtures); scripts/test.sh
# builds everything. QEX_JOBS sets the number of build jobs; QEX_DEMO_BUILD
# and QEX_DEMO_HOST the build folder (build/) and the host's folder (demo-host/).
set -euo pipefail
source "$(dirname "$0")/common.sh"
qex_install_packages
build="${QEX_DEMO_BUILD:-$QEX_TOP/build}"
host="${QEX_DEMO_HOST:-$QEX_TOP/demo-host}"
targets=(qexExecutive qexCli qex iocatalog geoloc1 geoloc2 nicmgmt qexSimRmc qex-sim-drives qex_sim_fixtures)
log="$build/demo-build.log"

# elapsed SECONDS: "M min S s" or "S s".
elapsed() { [ "$1" -ge 60 ] && echo "$(($1 / 60)) min $(($1 % 60)) s" || echo "$1 s"; }

# build_failed WHAT: the errors of the failed step and the way out.
build_failed() {
  [ -t 1 ] && printf '\r\033[K'
  echo "   the $1 failed; its errors:"
  if grep -q '^FAILED: ' "$log"; then
    sed -n '/^FAILED: /,$p' "$log" | grep -v '^ninja: build stopped' | head -n 60 | sed 's/^/   | /'
  else
    tail -n 40 "$log" | sed 's/^/   | /'
  fi
  echo "   the whole output is in $log"
  exit 1
}

echo "== building what the demo runs in ${build#"$QEX_TOP"/}/ ($QEX_JOBS jobs)"
mkdir -p "$build"
: > "$log"
started=$SECONDS
# The folder keeps its configuration once made (scripts/test.sh configures
# the same one); cmake --build re-runs cmake itself when a CMakeLists.txt changed.
if [ ! -f "$build/CMakeCache.txt" ]; then
  [ -t 1 ] && printf '   configuring ...'
  cmake -S "$QEX_TOP" -B "$build" -G Ninja -DQEX_SANITIZE=OFF >> "$log" 2>&1 || build_failed configuration
fi
# Ninja's "[done/total] ..." lines become one progress line (on a terminal)
# or a line at every quarter of the way (otherwise).
set +e
cmake --build "$build" -j "$QEX_JOBS" --target "${targets[@]}" 2>&1 | tee -a "$log" | {
  shown=0
  while IFS= read -r line; do
    [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
    done_steps=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
    if [ -t 1 ]; then
      printf '\r   building: %d of %d steps, %s' "$done_steps" "$total" "$(elapsed $((SECONDS - started)))"
    elif [ $((done_steps * 4 / total)) -gt "$shown" ]; then
      shown=$((done_steps * 4 / total))
      printf '   building: %d of %d steps, %s\n' "$done_steps" "$total" "$(elapsed $((SECONDS - started)))"
    fi
  done
}
build_status=${PIPESTATUS[0]}
set -e
[ "$build_status" -eq 0 ] || build_failed build
[ -t 1 ] && printf '\r\033[K'
if grep -q '^ninja: no work to do' "$log"; then
  echo "   up to date"
else
  echo "   built in $(elapsed $((SECONDS - started)))"
fi
exec "$QEX_TOP/scripts/demo-run.sh" "$build" "$host" "$@"
