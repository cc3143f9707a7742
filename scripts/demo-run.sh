#!/usr/bin/env bash
# demo-run.sh BUILD HOST [--json]
# Assembles the bundled simulated server (sim/hosts/default) into HOST, runs
# the simulated RMC and the daemon on it, makes a MegaRAID drive fail and an
# Ethernet port lose its link, has the RMC's door bell ask for the inventory
# during the fault, restores both and asks again, injects a test event and
# saves the inventory with qexCli, stops the daemon and shows what the RMC
# received: a table of the devices in its last inventory, the devices whose
# state the fault changed, and the list of its events.
# Every inventory it received is saved whole as HOST/inventory-N.json;
# --json prints the documents too.
# On every exit (the end, a failed step, Ctrl-C, a closed output pipe) the
# daemon is stopped first, with SIGTERM, and waited for; then the RMC and the
# drive service.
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
rmc_scenario="$QEX_SIM_DIR/rmc.json"
debug_log="$root/var/log/ozrqex/qexdebug.log"
nic_list="$QEX_SIM_DIR/commands/network-nic-list.txt"
megaraid_event=("$here/../sim/tools/megaraid-event" --sim "$QEX_SIM_DIR")
report=(python3 "$here/demo-report.py")
saved_copy=/tmp/qex-inventory.json
daemon="" rmc="" drives=""
stop_bound=25

# in_log FILE TEXT: whether FILE holds the line part TEXT.
in_log() { grep -qF -- "$2" "$1" 2>/dev/null; }

# wait_for SECONDS COMMAND...: runs COMMAND every half second until it
# succeeds (status 0) or SECONDS have passed (status 1).
wait_for() {
  local limit="$1" started=$SECONDS; shift
  until "$@"; do
    [ $((SECONDS - started)) -ge "$limit" ] && return 1
    sleep 0.5
  done
}

daemon_alive() { [ -n "$daemon" ] && kill -0 "$daemon" 2>/dev/null; }
daemon_gone() { ! daemon_alive; }
# The daemon logs "QEX ready" once its stop handler is installed: from then
# on SIGTERM ends it in order, with its stop event 435.
daemon_ready() { in_log "$debug_log" "QEX ready. Waiting for a SIGTERM"; }
ready_or_gone() { daemon_ready || ! daemon_alive; }

# stop_daemon: SIGTERM, then waits for the daemon (at most $stop_bound s,
# then SIGKILL); sets status to its exit status. Does nothing when it is not
# running.
status=""
stop_daemon() {
  [ -n "$daemon" ] || return 0
  if daemon_alive; then
    wait_for 20 ready_or_gone || true
    kill -TERM "$daemon" 2>/dev/null || true
    if ! wait_for "$stop_bound" daemon_gone; then
      echo "   the daemon did not stop within $stop_bound s after SIGTERM: killed" >&2
      kill -KILL "$daemon" 2>/dev/null || true
    fi
  fi
  status=0; wait "$daemon" 2>/dev/null || status=$?
  daemon=""
}

# stop_helper PID: SIGTERM, then waits for it (at most 10 s, then SIGKILL).
pid_gone() { ! kill -0 "$1" 2>/dev/null; }
stop_helper() {
  [ -n "$1" ] || return 0
  kill -TERM "$1" 2>/dev/null || true
  wait_for 10 pid_gone "$1" || kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Runs on every exit: the daemon first, so that its stop event reaches the
# RMC, then the RMC and the drive service. Its notes go to stderr, which
# stays open when the output pipe is closed.
cleanup() {
  local code=$?
  set +e
  trap '' INT TERM PIPE
  if [ -n "$daemon" ]; then
    echo "== stopping the daemon (SIGTERM) before the demo ends" >&2
    stop_daemon
    echo "   exit status $status" >&2
  fi
  stop_helper "$rmc"; rmc=""
  stop_helper "$drives"; drives=""
  exit "$code"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 141' PIPE

# wait_events AFTER SECONDS ID...: waits until every ID is among the events
# past the first AFTER; prints how long it took, or which are missing.
wait_events() {
  local after="$1" limit="$2" started=$SECONDS; shift 2
  local missing
  while :; do
    missing="$("${report[@]}" --missing "$rmc_log" "$after" "$@")"
    [ -z "$missing" ] && { printf '   events %s reached the RMC after %d s\n' "$*" $((SECONDS - started)); return 0; }
    if [ $((SECONDS - started)) -ge "$limit" ]; then
      printf '   no event %s within %d s\n' "$missing" "$limit"; return 1
    fi
    sleep 0.5
  done
}

# events_seen: how many events the RMC has received so far.
events_seen() { grep -c '"name":"MPEventGen"' "$rmc_log" 2>/dev/null || true; }

# pushes: how many inventories the RMC has received so far.
pushes() { grep -c '"name":"WriteInventory"' "$rmc_log" 2>/dev/null || true; }
more_pushes_than() { [ "$(pushes)" -gt "$1" ]; }

# door_bell TEXT: what the RMC answers the daemon's door-bell query
# ("WriteInventory" asks for an inventory push, "" for nothing).
door_bell() {
  python3 - "$rmc_scenario" "$1" <<'PY'
import json, os, sys
path, text = sys.argv[1], sys.argv[2]
with open(path) as f:
    scenario = json.load(f)
scenario["doorbell"] = text
with open(path + ".new", "w") as out:
    json.dump(scenario, out, indent=2)
os.replace(path + ".new", path)
PY
}

# ask_inventory WHEN: rings the door bell and waits for the push it asks for
# (the daemon queries the door bell once a minute).
ask_inventory() {
  local before started=$SECONDS
  before="$(pushes)"
  door_bell WriteInventory
  [ -t 1 ] || echo "   waiting for the daemon's next door-bell query (once a minute) ..."
  local ok=0
  while ! more_pushes_than "$before"; do
    if [ $((SECONDS - started)) -ge 150 ]; then ok=1; break; fi
    [ -t 1 ] && printf '\r   waiting for the daemon'"'"'s next door-bell query (once a minute) ... %3d s' $((SECONDS - started))
    sleep 1
  done
  [ -t 1 ] && printf '\r\033[K'
  door_bell ""
  if [ "$ok" -ne 0 ]; then
    printf '   no inventory push within %d s\n' $((SECONDS - started)); return 1
  fi
  asked=$((before + 1))
  printf '   inventory-%d.json (%s) reached the RMC after %d s\n' "$asked" "$1" $((SECONDS - started))
}

# set_link STATE: vmnic1's link status column in the NIC list, replaced in one step.
set_link() {
  awk -v state="$1" '$1 == "vmnic1" { $5 = state } { print }' "$nic_list.orig" > "$nic_list.new"
  mv "$nic_list.new" "$nic_list"
}

# shown PATH: the path as the user finds it, from the folder the demo was started in.
shown() { case "$1" in "$PWD"/*) echo "${1#"$PWD"/}" ;; *) echo "$1" ;; esac; }

echo "== the bundled server (sim/hosts/default), assembled in $(shown "$QEX_SIM_DIR")"
echo "   vmnic2 has no cable on purpose (Linkdown from the start); the fault is on drive 251:1 and vmnic1"

# The link-state poll reads the port list the Ethernet manager cached at its
# last refresh, and the storage inventory is the one of the last cache build:
# both are refreshed every 10 s so that the demo's changes show within about
# 20 s (the other classes keep the host's 60 s). The door bell is queried
# every minute; the debug log tells when the daemon is ready and when its
# first push is complete.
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
conf["CacheRefreshInSeconds"]["StorageControllers"] = "10"
conf["IPMIDoorBellMonitorInterval"] = 1
conf["EnableDebugLog"] = True
with open(path, "w") as f:
    json.dump(conf, f, indent=2)
PY
door_bell ""

# The three run in a session of their own: Ctrl-C reaches the script only,
# which stops them in order.
echo "== starting the simulated RMC, the drive service (qex-sim-drives) and qexExecutive"
mkdir -p "$root/dev"
setsid qexSimRmc --socket "$root/dev/ipmi0" --log "$rmc_log" --scenario "$rmc_scenario" \
  > "$QEX_SIM_DIR/rmc.out" 2>&1 &
rmc=$!
wait_for 10 test -S "$root/dev/ipmi0" || { echo "   the simulated RMC did not start; see $QEX_SIM_DIR/rmc.out"; exit 1; }
setsid qex-sim-drives > "$QEX_SIM_DIR/drives.out" 2>&1 &
drives=$!
drive_nodes() {
  python3 - "$QEX_SIM_DIR/drives" "$root" <<'PY'
import glob, json, os, stat, sys
for model in glob.glob(os.path.join(sys.argv[1], "*.json")):
    with open(model) as f:
        text = "\n".join(line for line in f.read().splitlines() if not line.lstrip().startswith("//"))
    node = json.loads(text).get("node", "")
    try:
        if node and not stat.S_ISSOCK(os.stat(sys.argv[2] + node).st_mode):
            sys.exit(1)
    except OSError:
        sys.exit(1)
PY
}
wait_for 10 drive_nodes || { echo "   the drive service did not start; see $QEX_SIM_DIR/drives.out"; exit 1; }
setsid qexExecutive > "$QEX_SIM_DIR/daemon.out" 2>&1 &
daemon=$!
if ! wait_for 60 ready_or_gone || ! daemon_alive; then
  echo "   the daemon did not start; see $root/var/log/ozrqex/qex.log"; exit 1
fi
echo "   the daemon is up (pid $daemon)"

# The daemon sends no device event until its first push is complete: it logs
# that (at debug level) right after the RMC took the document.
first_push_done() {
  in_log "$debug_log" "Success in delivering inventory string to RMC!" ||
    in_log "$root/var/log/ozrqex/qex.log" "An Error occurred in delivering inventory string to RMC!"
}
started=$SECONDS
[ -t 1 ] || echo "   waiting for the first inventory push ..."
until first_push_done; do
  if ! daemon_alive; then
    echo; echo "the daemon ended before its first push; see $root/var/log/ozrqex/qex.log"; exit 1
  fi
  if [ $((SECONDS - started)) -gt 120 ]; then
    echo; echo "no inventory push within 120 s; see $root/var/log/ozrqex/qex.log"; exit 1
  fi
  [ -t 1 ] && printf '\r   waiting for the first inventory push ... %3d s' $((SECONDS - started))
  sleep 0.5
done
[ -t 1 ] && printf '\r\033[K'
printf '   first inventory push complete after %d s: the daemon now sends device events\n' $((SECONDS - started))

faults=0
echo "== a fault: MegaRAID drive 251:1 fails, vmnic1 loses its link"
cp "$nic_list" "$nic_list.orig"
seen="$(events_seen)"
"${megaraid_event[@]}" fail-drive 251:1 >/dev/null
set_link Down
wait_events "$seen" 60 538 1384 || faults=1
echo "== the inventory during the fault: the RMC's door bell asks for it"
asked=0
ask_inventory "during the fault" || faults=1
during=$asked
echo "== recovery: the drive is back online, the link is up"
seen="$(events_seen)"
"${megaraid_event[@]}" restore-drive 251:1 >/dev/null
mv "$nic_list.orig" "$nic_list"
wait_events "$seen" 60 540 1390 || faults=1
echo "== the inventory after the recovery: the door bell asks again"
ask_inventory "after the recovery" || faults=1

echo "== qexCli -t 708"
qexCli -t 708 | sed 's/^/   /'
echo "== qexCli -j $saved_copy"
qexCli -j "$saved_copy" | sed 's/^/   /'
echo "   on the simulated host, that file is $(shown "$root$saved_copy")"

echo "== stopping the daemon (SIGTERM)"
stop_daemon
echo "   exit status $status"
stop_helper "$rmc"; rmc=""

args=(--save "$QEX_SIM_DIR" "$rmc_log" --during "$during" --copy "$root$saved_copy")
[ "$json" = 1 ] && args+=(--json)
"${report[@]}" "${args[@]}"
[ "$status" -eq 0 ] && [ "$faults" -eq 0 ]
