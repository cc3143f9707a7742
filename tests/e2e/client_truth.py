#!/usr/bin/env python3
"""What the operator is told is what happened: qexCli's answers against the daemon and the RMC.

  client_truth.py main     saves onto a FIFO, a device node and the daemon's own pipe are refused and
                           leave each as it was; a save keeps a file's mode and takes the longest
                           names; a full file system reads "No space left on device"; an RMC that
                           refuses events makes -t and -p say "not sent"; 32 clients at once are all
                           answered, and every 708 they were told was sent is at the RMC
                           -p nested past the JSON reader's limit, -f with a NUL byte and -f on a FIFO
                           end at once with exit 1 and send nothing, and the daemon still answers
  client_truth.py noclass  no resource class enabled: -j says so, -t 708 is not sent and is not said
                           to wait for an inventory, -t 434 (a start-up event) is sent
  client_truth.py gone     no daemon, a file or a link at its pipe: left as it was, the client ends at
                           once; a client killed by SIGTERM while it waits removes its pipe; a daemon
                           killed while a client waits: the client ends within seconds, exit 1, not
                           told sent, its pipe removed

The runner has set QEX_HOST_ROOT, QEX_SIM_DIR, PATH and the library path.
"""
import json
import os
import signal
import stat
import subprocess
import sys

from e2elib import (DEBUG_LOG, ROOT, SIM, check, check_sigterm_ends, cli, commands, event_ids, finish, read,
                    rmc_records, set_rmc, start_rmc, stop, wait_for, wait_first_push)

SENT = "qexCli: Test Event sent to RMC. Please check logs for details.\n"
NOT_SENT = "qexCli: Test Event couldn't be sent to RMC. Please check logs for details.\n"
BY_RMC = "qexCli: The test event was not sent: the RMC refused it or did not answer.\n"
HELD_BACK = ("qexCli: The test event was not sent: the daemon has not yet sent its first inventory to the RMC "
             "and drops events until then. It can be sent again once the first inventory push is out.\n")
NO_CLASS = ("qexCli: The test event was not sent: no resource class is enabled in the daemon's configuration "
            "(EnableResources).\n")
FAILED = "QEX CLI failed. Please check log for details.\n"
NOT_RUNNING = "qexCli: The daemon is not running (nothing reads /var/run/ozrqex). Nothing was sent.\n"
# A client that should end at once is given this long before it counts as waiting.
AT_ONCE = 30
CLIENTS = 32
# A folder that the daemon sees as a one-page file system of its own.
FULL = "/full"


def event_text(number):
    return json.dumps({"EventTime": "2024-03-07 09:05:03", "HostName": "e2e", "ID": number,
                       "IPv4Addresses": [{"Address": "192.0.2.9"}], "OSType": 104, "OSVersion": "7.0.3",
                       "Source": "TEST"})


def private_tmpfs_works(folder):
    """Whether this machine lets a process mount a tmpfs that only it sees."""
    probe = ["unshare", "--mount", "--propagation", "private", "mount", "-t", "tmpfs", "-o", "size=4k", "qexfull",
             folder]
    try:
        return subprocess.run(probe, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def start_daemon(full_folder=None):
    """The daemon; with FULL_FOLDER a one-page tmpfs in its own mount namespace when the machine allows it."""
    out = open(os.path.join(SIM, "daemon.out"), "w")
    command = ["qexExecutive"]
    private = full_folder is not None and private_tmpfs_works(full_folder)
    if private:
        command = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                   'mount -t tmpfs -o size=4k qexfull "$0" && exec qexExecutive', full_folder]
    return subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT), private


def node_kind(path):
    st = os.lstat(path)
    return stat.S_IFMT(st.st_mode), st.st_ino, st.st_rdev


def test_event_delivered(what):
    mark = len(event_ids(rmc_records()))
    r = cli("-t", "708")
    check(r.returncode == 0 and r.stdout == SENT, what + ": -t 708 told sent")
    check(wait_for(lambda: 708 in event_ids(rmc_records())[mark:], 30), what + ": the 708 is at the RMC")


def cli_at_once(*args):
    """qexCli, given AT_ONCE seconds; (status, output), status None when it was still running."""
    client = subprocess.Popen(["qexCli", *args], stdout=subprocess.PIPE, text=True)
    try:
        out, _ = client.communicate(timeout=AT_ONCE)
    except subprocess.TimeoutExpired:
        client.kill()
        out, _ = client.communicate()
        return None, out
    return client.returncode, out


def check_input_refused():
    """Input the client must refuse before anything is sent; the daemon answers afterwards."""
    mark = len(event_ids(rmc_records()))
    r = cli("-p", "[" * 1000)
    check(r.returncode == 1 and "Exceeded stackLimit" in r.stdout and r.stdout.endswith(FAILED),
          "-p nested 1000 deep: refused as invalid JSON, exit 1")
    nul = "/tmp/e2e-nul.json"
    text = event_text(708)
    with open(ROOT + nul, "wb") as f:
        f.write(text.replace('"e2e"', '"e2\0e"').encode())
    r = cli("-f", nul)
    check(r.returncode == 1 and "a NUL byte at offset" in r.stdout, "-f with a NUL byte: refused, exit 1")
    fifo = "/tmp/e2e-input-fifo"
    if os.path.lexists(ROOT + fifo):
        os.unlink(ROOT + fifo)
    os.mkfifo(ROOT + fifo, 0o600)
    status, out = cli_at_once("-f", fifo)
    check(status == 1 and "is not a regular file" in out, "-f on a FIFO ends at once with exit 1 (%s)" % status)
    test_event_delivered("after the refused input")
    check(event_ids(rmc_records())[mark:] == [708], "nothing but the 708 reached the RMC: %s" % event_ids(rmc_records())[mark:])


def check_saves_onto_nodes():
    """-j onto what is no regular file is refused and leaves it as it was."""
    fifo, device = "/tmp/e2e-fifo", "/tmp/e2e-null"
    for path in (fifo, device):
        if os.path.lexists(ROOT + path):
            os.unlink(ROOT + path)
    os.mkfifo(ROOT + fifo, 0o644)
    targets = [(fifo, "a FIFO"), ("/var/run/ozrqex", "the daemon's own request pipe")]
    try:
        # The null device's node, made in the simulated host: harmless wherever it is written.
        os.mknod(ROOT + device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        targets.append((device, "a device node"))
    except PermissionError:
        print("     skipped: no device node without the privilege to make one", flush=True)
    for path, what in targets:
        before = node_kind(ROOT + path)
        r = cli("-j", path)
        check(r.returncode == 1 and r.stdout == "qexCli: could not write %s: not a regular file\n" % path,
              "-j onto %s refused as not a regular file" % what)
        check(node_kind(ROOT + path) == before, "%s left as it was" % what)
        test_event_delivered("after -j onto " + what)


def check_saves_of_files():
    """A file keeps its mode; a name of 255 characters is written."""
    private = "/tmp/e2e-private.json"
    with open(ROOT + private, "w") as f:
        f.write("old")
    os.chmod(ROOT + private, 0o600)
    r = cli("-j", private)
    saved = open(ROOT + private).read()
    check(r.returncode == 0 and stat.S_IMODE(os.stat(ROOT + private).st_mode) == 0o600,
          "a 0600 file saved stays 0600")
    check(any(saved == p["payload"] for p in commands(rmc_records(), "WriteInventory")),
          "the saved file holds a document the RMC received")
    longest = "/tmp/" + "n" * 255
    r = cli("-j", longest)
    check(r.returncode == 0 and os.path.getsize(ROOT + longest) > 0, "a name of 255 characters is saved")


def check_full_file_system(private):
    if not private:
        print("     skipped: no private tmpfs for the daemon on this machine", flush=True)
        return
    target = FULL + "/inventory.json"
    r = cli("-j", target)
    check(r.returncode == 1 and r.stdout == "qexCli: could not write %s: No space left on device\n" % target,
          "a save onto a full file system reads No space left on device")


def check_refusing_rmc():
    """An RMC that refuses events: -t and -p say the event was not sent."""
    set_rmc(refuseStatus=3)
    mark = len(event_ids(rmc_records()))
    refusals = len([r for r in rmc_records() if "refused" in r])
    r = cli("-t", "708")
    check(r.returncode == 1 and r.stdout == NOT_SENT + BY_RMC, "-t 708 refused by the RMC: exit 1, not sent")
    r = cli("-p", event_text(1441))
    check(r.returncode == 1 and r.stdout == NOT_SENT + BY_RMC, "-p refused by the RMC: exit 1, not sent")
    check(len([r for r in rmc_records() if "refused" in r]) == refusals + 2, "the RMC refused both")
    check(event_ids(rmc_records())[mark:] == [], "no event reached the RMC")
    set_rmc(doorbell="")
    test_event_delivered("the RMC well again")


def check_many_clients():
    """32 clients at once: every one is answered, and every 708 told sent is at the RMC."""
    mark = len(event_ids(rmc_records()))
    clients = [subprocess.Popen(["qexCli", "-t", "708"], stdout=subprocess.PIPE, text=True) for _ in range(CLIENTS)]
    answers = []
    for c in clients:
        try:
            out, _ = c.communicate(timeout=600)
        except subprocess.TimeoutExpired:
            c.kill()
            out, _ = c.communicate()
        answers.append((c.returncode, out))
    told_sent = sum(1 for status, out in answers if status == 0 and out == SENT)
    others = [a for a in answers if a != (0, SENT)]
    print("     %d of %d told sent; other answers: %s" % (told_sent, CLIENTS, others[:3]), flush=True)
    check(told_sent == CLIENTS, "all %d clients at once were answered sent" % CLIENTS)
    arrived = wait_for(lambda: event_ids(rmc_records())[mark:].count(708) >= told_sent, 60)
    at_rmc = event_ids(rmc_records())[mark:].count(708)
    check(arrived and at_rmc == told_sent, "every 708 told sent is at the RMC (%d told, %d there)" % (told_sent, at_rmc))


def run_main():
    full = ROOT + FULL
    os.makedirs(full, exist_ok=True)
    rmc = start_rmc()
    daemon, private = start_daemon(full)
    try:
        if not check(wait_first_push(120), "the first push reached the RMC"):
            return
        check_input_refused()
        check_saves_onto_nodes()
        check_saves_of_files()
        check_full_file_system(private)
        check_refusing_rmc()
        check_many_clients()
        check(daemon.poll() is None, "the daemon keeps running")
        check_sigterm_ends(daemon)
    finally:
        stop(daemon)
        stop(rmc)


def run_noclass():
    rmc = start_rmc()
    daemon, _ = start_daemon()
    try:
        pipe = ROOT + "/var/run/ozrqex"
        if not check(wait_for(lambda: os.path.exists(pipe) and stat.S_ISFIFO(os.lstat(pipe).st_mode), 60),
                     "the request server is up"):
            return
        r = cli("-j", "/tmp/inventory.json")
        check(r.returncode == 1 and r.stdout == "qexCli: No resource class is enabled in the daemon's configuration "
              "(EnableResources), so there is no QEX inventory: nothing was saved to file(/tmp/inventory.json).\n"
              and not os.path.exists(ROOT + "/tmp/inventory.json"), "-j says that no resource class is enabled")
        r = cli("-t", "708")
        check(r.returncode == 1 and r.stdout == NOT_SENT + NO_CLASS,
              "-t 708 with no class enabled: not sent, because no class is enabled")
        r = cli("-t", "434")
        check(r.returncode == 0 and r.stdout == SENT, "-t 434, a start-up event, is sent before the first push")
        ids = event_ids(rmc_records())
        check(708 not in ids and ids.count(434) == 2, "the RMC has the start event and the test 434, no 708: %s" % ids)
        check(daemon.poll() is None, "the daemon keeps running")
        check_sigterm_ends(daemon)
    finally:
        stop(daemon)
        stop(rmc)


def reply_pipe(pid):
    return ROOT + "/var/run/ozrqexcli%d" % pid


def check_no_fifo_at_the_pipe():
    """No daemon; a regular file, then a link to a file, at its request pipe: left as it was."""
    pipe, target = ROOT + "/var/run/ozrqex", ROOT + "/tmp/e2e-link-target"
    with open(target, "w") as f:
        f.write("keep me")
    for what, make in (("a regular file", lambda: open(pipe, "w").write("keep me")),
                       ("a link to a file", lambda: os.symlink(target, pipe))):
        if os.path.lexists(pipe):
            os.unlink(pipe)
        make()
        status, out = cli_at_once("-t", "708")
        check(status == 1 and out == NOT_RUNNING + FAILED, "%s at the request pipe: the client ends at once, exit 1"
              % what)
        check(read(pipe) == "keep me" and read(target) == "keep me", "%s at the request pipe: left as it was" % what)
    os.unlink(pipe)
    os.unlink(target)


def run_gone():
    check_no_fifo_at_the_pipe()
    rmc = start_rmc()
    daemon, _ = start_daemon()
    try:
        if not check(wait_first_push(120), "the first push reached the RMC"):
            return
        # The RMC stops answering: the daemon's delivery of a test event and its client's wait last.
        set_rmc(silent=True)
        waiting = subprocess.Popen(["qexCli", "-t", "708"], stdout=subprocess.PIPE, text=True)
        taken = wait_for(lambda: "msgFromClient->clientPID = %d" % waiting.pid in read(DEBUG_LOG), 60)
        check(taken, "the daemon took the waiting client's request")
        interrupted = subprocess.Popen(["qexCli", "-t", "708"], stdout=subprocess.DEVNULL)
        check(wait_for(lambda: os.path.exists(reply_pipe(interrupted.pid)), 30), "the second client made its pipe")
        interrupted.send_signal(signal.SIGTERM)
        try:
            status = interrupted.wait(AT_ONCE)
        except subprocess.TimeoutExpired:
            interrupted.kill()
            status = interrupted.wait()
        check(status == -signal.SIGTERM and not os.path.lexists(reply_pipe(interrupted.pid)),
              "a client ended by SIGTERM removes its reply pipe (status %s)" % status)
        daemon.send_signal(signal.SIGKILL)
        daemon.wait(30)
        try:
            out, _ = waiting.communicate(timeout=AT_ONCE)
        except subprocess.TimeoutExpired:
            waiting.kill()
            out, _ = waiting.communicate()
        print("     the waiting client -> %s: %s" % (waiting.returncode, out.strip().replace("\n", " | ")), flush=True)
        check(waiting.returncode == 1, "the daemon killed: the waiting client ends within %d s with exit 1" % AT_ONCE)
        check(SENT not in out and "The daemon stopped before it answered" in out,
              "the waiting client is not told sent, but that the daemon stopped before it answered")
        check(not os.path.lexists(reply_pipe(waiting.pid)), "the waiting client removed its reply pipe")
    finally:
        stop(daemon)
        stop(rmc)


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode == "main":
        run_main()
    elif mode == "noclass":
        run_noclass()
    elif mode == "gone":
        run_gone()
    else:
        sys.exit("unknown mode " + mode)
    finish()


if __name__ == "__main__":
    main()
