#!/usr/bin/env bash
# demo-run.sh BUILD HOST [--json]
# Assembles the bundled simulated server (sim/hosts/default) into HOST, runs
# the simulated RMC and the daemon on it, makes a MegaRAID drive fail and an
# Ethernet port lose its link, restores both, injects a test event and saves
# the inventory with qexCli, stops the daemon and shows what the RMC received:
# a table of the devices in its last inventory and the list of its events.
# Every inventory it received is saved whole as HOST/inventory-N.json;
# --json prints the documents too.
set -euo pipefail
if [ "${1:-}" != "--on-host" ]; then
  build="$(cd "$1" && pwd)"
  host="$2"
  shift 2
  exec "$build/qex-run-on-host" --scenario default --dest "$host" -- "$0" --on-host "$@"
fi
shift
json=0
[ "${1:-}" = "--json" ] && json=1

# From here on the simulated host's environment is set (QEX_HOST_ROOT, ...).
here="$(cd "$(dirname "$0")" && pwd)"
root="$QEX_HOST_ROOT"
rmc_log="$QEX_SIM_DIR/rmc.log"
nic_list="$QEX_SIM_DIR/commands/network-nic-list.txt"
megaraid_event=("$here/../sim/tools/megaraid-event" --sim "$QEX_SIM_DIR")
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# events_seen: how many events the RMC has received so far.
events_seen() { grep -c '"name":"MPEventGen"' "$rmc_log" 2>/dev/null || true; }

# wait_events AFTER SECONDS ID...: waits until every ID is among the events
# past the first AFTER; prints how long it took, or which are missing.
wait_events() {
  local after="$1" limit="$2" started=$SECONDS; shift 2
  local missing
  while :; do
    missing="$(python3 "$here/demo-report.py" --missing "$rmc_log" "$after" "$@")"
    [ -z "$missing" ] && { printf '   events %s reached the RMC after %d s\n' "$*" $((SECONDS - started)); return 0; }
    if [ $((SECONDS - started)) -ge "$limit" ]; then
      printf '   no event %s within %d s\n' "$missing" "$limit"; return 1
    fi
    sleep 0.5
  done
}

# set_link STATE: vmnic1's link status column in the NIC list, replaced in one step.
set_link() {
  awk -v state="$1" '$1 == "vmnic1" { $5 = state } { print }' "$nic_list.orig" > "$nic_list.new"
  mv "$nic_list.new" "$nic_list"
}

echo "== simulated host: $QEX_SIM_DIR"
mkdir -p "$root/dev"
qexSimRmc --socket "$root/dev/ipmi0" --log "$rmc_log" --scenario "$QEX_SIM_DIR/rmc.json" &
rmc=$!; pids+=("$rmc")
for _ in $(seq 50); do [ -S "$root/dev/ipmi0" ] && break; sleep 0.1; done

# The link-state poll reads the port list the Ethernet manager cached at its
# last refresh: refresh the ports every 10 s so that the demo's link change is
# seen within about 20 s (the other classes keep the host's 60 s).
python3 - "$root/opt/ozrqex/vital/qex.conf" <<'PY'
import json, sys
path = sys.argv[1]
with open(path) as f:
    conf = json.load(f)
every = str(conf.get("CacheRefreshInSeconds", {}).get("Global", 60))
conf["CacheRefreshInSeconds"] = {name: every for name in (
    "FibreChannelDevices", "StorageControllers", "NVMeControllers", "HostOSInfo", "GPUDevices",
    "InfiniBandDevices")}
conf["CacheRefreshInSeconds"]["EthernetDevices"] = "10"
with open(path, "w") as f:
    json.dump(conf, f, indent=2)
PY

echo "== starting the drive service (qex-sim-drives) and qexExecutive"
qex-sim-drives &
drives=$!; pids+=("$drives")
sleep 0.5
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
# The daemon sends no device event until its first push is complete, which is
# a moment after the RMC has the document (the exchange's settle pause).
sleep 3

faults=0
echo "== a fault: MegaRAID drive 251:1 fails, vmnic1 loses its link"
cp "$nic_list" "$nic_list.orig"
seen="$(events_seen)"
"${megaraid_event[@]}" fail-drive 251:1 >/dev/null
set_link Down
wait_events "$seen" 60 538 1384 || faults=1
echo "== recovery: the drive is back online, the link is up"
seen="$(events_seen)"
"${megaraid_event[@]}" restore-drive 251:1 >/dev/null
mv "$nic_list.orig" "$nic_list"
wait_events "$seen" 60 540 1390 || faults=1

echo "== qexCli -t 708"
qexCli -t 708 | sed 's/^/   /'
echo "== qexCli -j /tmp/qex-inventory.json"
qexCli -j /tmp/qex-inventory.json | sed 's/^/   /'

echo "== stopping the daemon (SIGTERM)"
kill -TERM "$daemon"
status=0; wait "$daemon" || status=$?
echo "   exit status $status"
kill "$rmc" 2>/dev/null || true; wait "$rmc" 2>/dev/null || true

report=(python3 "$here/demo-report.py" --save "$QEX_SIM_DIR" "$rmc_log")
[ "$json" = 1 ] && report+=(--json)
"${report[@]}"
[ "$status" -eq 0 ] && [ "$faults" -eq 0 ]
