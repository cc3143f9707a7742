"""Helpers shared by the end-to-end runs: the simulated RMC, the daemon, the client, the RMC log.

The runner has set QEX_HOST_ROOT, QEX_SIM_DIR, PATH and the library path before the run starts; the demo's
run, which assembles its hosts itself, uses only check().
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import time

ROOT = os.environ.get("QEX_HOST_ROOT", "")
SIM = os.environ.get("QEX_SIM_DIR", "")
RMC_LOG = os.path.join(SIM, "rmc.log")
LOG = os.path.join(ROOT, "var/log/ozrqex/qex.log")
DEBUG_LOG = os.path.join(ROOT, "var/log/ozrqex/qexdebug.log")
SOCKET = os.path.join(ROOT, "dev/ipmi0")
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def write_beside(path, text):
    """Replaces a fixture file in one step, as an operator's edit would land."""
    tmp = path + ".new"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)


def rmc_records():
    """The simulated RMC's whole lines; a last line it is still writing is left for the next read."""
    text = read(RMC_LOG)
    complete = text[:text.rfind("\n") + 1]
    return [json.loads(line) for line in complete.splitlines() if line.strip()]


def commands(records, name):
    return [r for r in records if r.get("name") == name]


def events(records):
    return [json.loads(r["payload"]) for r in commands(records, "MPEventGen")]


def event_ids(records):
    return [e["ID"] for e in events(records)]


def last_document(records):
    pushes = commands(records, "WriteInventory")
    return json.loads(pushes[-1]["payload"]) if pushes else {}


def wait_for(predicate, seconds, step=0.2):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def wait_for_event(number, seconds, after=0):
    """Waits for event NUMBER among the RMC's events past the first AFTER; gives the event or None."""
    def found():
        for e in events(rmc_records())[after:]:
            if e.get("ID") == number:
                return e
        return None
    return wait_for(found, seconds)


def wait_first_push(seconds):
    """Waits until the daemon has delivered its first inventory and opened the event gate (events
    sent before that are dropped by design); gives the first WriteInventory record or None."""
    first = wait_for(lambda: commands(rmc_records(), "WriteInventory"), seconds)
    if not first:
        return None
    delivered = "inventory string to RMC!"
    wait_for(lambda: delivered in read(DEBUG_LOG), 30)
    time.sleep(0.5)  # the gate opens just after that line is written
    return first[0]


def start_rmc():
    os.makedirs(os.path.dirname(SOCKET), exist_ok=True)
    rmc = subprocess.Popen(["qexSimRmc", "--socket", SOCKET, "--log", RMC_LOG,
                            "--scenario", os.path.join(SIM, "rmc.json")])
    if not wait_for(lambda: os.path.exists(SOCKET), 10):
        sys.exit("the simulated RMC did not come up")
    return rmc


def stop(process):
    if process.poll() is None:
        process.terminate()
        process.wait(10)


def model_nodes():
    """The device nodes the scenario's drive models stand in for."""
    nodes = []
    for path in sorted(glob.glob(os.path.join(SIM, "drives", "*.json"))):
        text = "\n".join(l for l in read(path).splitlines() if not l.strip().startswith("//"))
        try:
            nodes.append(json.loads(text)["node"])
        except (ValueError, KeyError):
            pass
    return nodes


def start_drives():
    """Serves the scenario's drive models at their device nodes until stopped."""
    drives = subprocess.Popen(["qex-sim-drives"])
    nodes = model_nodes()
    wait_for(lambda: all(os.path.exists(ROOT + n) for n in nodes), 10)
    return drives


# What a sanitizer build's program refers to, one name per sanitizer whose shadow memory and allocator
# pools come on top of the program's own memory: AddressSanitizer, ThreadSanitizer, MemorySanitizer,
# HWAddressSanitizer.
SANITIZER_ENTRIES = (b"__asan_init", b"__tsan_init", b"__msan_init", b"__hwasan_init")


def sanitized(program):
    """Whether PROGRAM (a name on PATH) is a sanitizer build, whose memory no bound meant for the program
    itself fits."""
    with open(shutil.which(program), "rb") as f:
        text = f.read()
    return any(entry in text for entry in SANITIZER_ENTRIES)


def start_daemon():
    out = open(os.path.join(SIM, "daemon.out"), "w")
    return subprocess.Popen(["qexExecutive"], stdout=out, stderr=subprocess.STDOUT)


def cli(*args, cwd=None):
    r = subprocess.run(["qexCli", *args], capture_output=True, text=True, cwd=cwd, timeout=120)
    print("     qexCli " + " ".join(args) + " -> " + str(r.returncode) + ": " + r.stdout.strip().replace("\n", " | "),
          flush=True)
    return r


def finish():
    """Ends the run: on a failure, the tail of the daemon's log and a non-zero status."""
    if failures:
        print("--- qex.log (tail)")
        print("\n".join(read(LOG).splitlines()[-40:]))
        sys.exit(1)


RMC_SCENARIO = os.path.join(SIM, "rmc.json")


def set_rmc(**behaviour):
    """Replaces the simulated RMC's scenario (re-read for every request), e.g. set_rmc(silent=True)."""
    write_beside(RMC_SCENARIO, json.dumps(behaviour))


def terminate_within(daemon, bound):
    """Sends SIGTERM; gives (exit status or None when still running after BOUND + 30 s, seconds taken)."""
    started = time.monotonic()
    daemon.send_signal(15)
    try:
        status = daemon.wait(bound + 30)
    except subprocess.TimeoutExpired:
        status = None
    return status, time.monotonic() - started


def check_sigterm_ends(daemon, seconds=120):
    """Sends SIGTERM and checks that the daemon ends with status 0 within SECONDS."""
    started = time.monotonic()
    daemon.send_signal(15)
    try:
        status = daemon.wait(seconds)
    except subprocess.TimeoutExpired:
        status = None
    return check(status == 0, "SIGTERM ends the daemon with status 0 in %.1f s (got %s)" % (time.monotonic() - started, status))


def daemon_run(body):
    """Starts the simulated RMC and the daemon, runs BODY(daemon), checks that the daemon still runs
    and that SIGTERM ends it, stops both whatever happened and ends the run."""
    rmc = start_rmc()
    daemon = start_daemon()
    try:
        body(daemon)
        check(daemon.poll() is None, "the daemon keeps running")
        check_sigterm_ends(daemon)
    finally:
        stop(daemon)
        stop(rmc)
    finish()
