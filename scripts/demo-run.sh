#!/usr/bin/env bash
# demo-run.sh BUILD HOST
# Assembles the bundled simulated server (sim/hosts/default) into HOST, runs
# the simulated RMC and the daemon on it, injects a test event and saves the
# inventory with qexCli, stops the daemon and shows what the RMC received.
set -euo pipefail
if [ "${1:-}" != "--on-host" ]; then
  build="$(cd "$1" && pwd)"
  host="$2"
  exec "$build/qex-run-on-host" --scenario default --dest "$host" -- "$0" --on-host
fi

# From here on the simulated host's environment is set (QEX_HOST_ROOT, ...).
root="$QEX_HOST_ROOT"
rmc_log="$QEX_SIM_DIR/rmc.log"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

echo "== simulated host: $QEX_SIM_DIR"
mkdir -p "$root/dev"
qexSimRmc --socket "$root/dev/ipmi0" --log "$rmc_log" --scenario "$QEX_SIM_DIR/rmc.json" &
rmc=$!; pids+=("$rmc")
for _ in $(seq 50); do [ -S "$root/dev/ipmi0" ] && break; sleep 0.1; done

echo "== serving the drives (qex-sim-drives)"
qex-sim-drives &
drives=$!; pids+=("$drives")
sleep 0.5

echo "== starting qexExecutive"
qexExecutive > "$QEX_SIM_DIR/daemon.out" 2>&1 &
daemon=$!; pids+=("$daemon")

started=$SECONDS
[ -t 1 ] || echo "   waiting for the first inventory push ..."
until grep -q '"name":"WriteInventory"' "$rmc_log" 2>/dev/null; do
  if ! kill -0 "$daemon" 2>/dev/null; then
    echo; echo "the daemon ended before its first push; see $root/var/log/ozrqex/qex.log"; exit 1
  fi
  if [ $((SECONDS - started)) -gt 120 ]; then
    echo; echo "no inventory push within 120 s; see $root/var/log/ozrqex/qex.log"; exit 1
  fi
  [ -t 1 ] && printf '\r   waiting for the first inventory push ... %3d s' $((SECONDS - started))
  sleep 1
done
[ -t 1 ] && printf '\r\033[K'
printf '   first inventory push after %d s\n' $((SECONDS - started))

echo "== qexCli -t 708"
qexCli -t 708 | sed 's/^/   /'
echo "== qexCli -j /tmp/qex-inventory.json"
qexCli -j /tmp/qex-inventory.json | sed 's/^/   /'

echo "== stopping the daemon (SIGTERM)"
kill -TERM "$daemon"
status=0; wait "$daemon" || status=$?
echo "   exit status $status"
kill "$rmc" 2>/dev/null || true; wait "$rmc" 2>/dev/null || true

echo "== what the RMC received"
python3 - "$rmc_log" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    if not line.strip():
        continue
    r = json.loads(line)
    if "doorbell" in r:
        print("#%-3d door-bell query" % r["seq"])
        continue
    try:
        doc = json.loads(r.get("payload", ""))
    except ValueError:
        doc = None
    if r.get("name") == "MPEventGen" and isinstance(doc, dict):
        where = doc.get("PhysicalLocation", "-")
        info = doc.get("VariableData", {}).get("EventInfo", "") if isinstance(doc.get("VariableData"), dict) else ""
        print("#%-3d event %-5s %s  source %-8s location %s%s" % (
            r["seq"], doc.get("ID"), doc.get("EventTime"), doc.get("Source"), where, ("  " + info) if info else ""))
    elif r.get("name") == "WriteInventory" and doc is not None:
        print("#%-3d inventory (%d bytes in %d frames):" % (r["seq"], r["length"], r["frames"]))
        for text in json.dumps(doc, indent=2, sort_keys=True).splitlines():
            print("       " + text)
    else:
        print("#%-3d %s %s" % (r["seq"], r.get("name"), r.get("error", "")))
PY
saved="$root/tmp/qex-inventory.json"
if [ -s "$saved" ]; then
  echo "== saved inventory: /tmp/qex-inventory.json on the simulated host ($(wc -c < "$saved") bytes)"
fi
