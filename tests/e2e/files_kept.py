#!/usr/bin/env python3
"""What the daemon keeps of the files it writes: its log, and the file of an inventory save.

  files_kept.py  the host's QEXLogLocation is /opt/ozrqex/tmp/./qex.log, the log's own link path spelt
                 otherwise, with a log of an earlier run there: the log stays a file (no link, no loop)
                 with the earlier lines and this run's; a save over a 1234:1234 4755 file keeps
                 1234:1234 with 0755 (as root); -j /tmp/x.json/ is refused as a folder; a save through
                 folder links that lead above the host root writes nothing outside it

The runner has set QEX_HOST_ROOT, QEX_SIM_DIR, PATH and the library path.
"""
import os
import stat

from e2elib import ROOT, SIM, check, cli, commands, daemon_run, read, rmc_records, wait_first_push

LOG = ROOT + "/opt/ozrqex/tmp/qex.log"
EARLIER = "Dec 1 00:00:00 [INFO]    100 001 QEX_MAIN: a line of an earlier run\n"
STARTED = "*** Started Quexal (QEX) - "
# The folder that stands for what lies outside the host root: a marker beside it, in the test's own area.
OUTSIDE = os.path.join(SIM, "outside")


def check_log():
    st = os.lstat(LOG)
    check(stat.S_ISREG(st.st_mode), "the log at the ./ spelling is a file, not a link")
    text = read(LOG)
    check(text.startswith(EARLIER), "the log keeps the earlier run's line first")
    check(STARTED in text[len(EARLIER):], "the log has this run's start line after it")


def saved_document(path):
    text = read(path)
    return text and any(text == p["payload"] for p in commands(rmc_records(), "WriteInventory"))


def check_owner_kept():
    if os.geteuid() != 0:
        print("     skipped: keeping another user's file needs the daemon to run as root", flush=True)
        return
    path = "/tmp/e2e-owned.json"
    with open(ROOT + path, "w") as f:
        f.write("old")
    os.chown(ROOT + path, 1234, 1234)
    os.chmod(ROOT + path, 0o4755)
    r = cli("-j", path)
    st = os.stat(ROOT + path)
    check(r.returncode == 0 and (st.st_uid, st.st_gid) == (1234, 1234),
          "a save over a 1234:1234 file keeps 1234:1234 (got %d:%d)" % (st.st_uid, st.st_gid))
    check(stat.S_IMODE(st.st_mode) == 0o755, "a 4755 file saved is 0755 (got %o)" % stat.S_IMODE(st.st_mode))
    check(saved_document(ROOT + path), "the saved file holds a document the RMC received")


def check_trailing_slash():
    path = "/tmp/x.json"
    with open(ROOT + path, "w") as f:
        f.write("old")
    r = cli("-j", path + "/")
    check(r.returncode == 1 and r.stdout == "qexCli: could not write %s/: Not a directory\n" % path,
          "-j /tmp/x.json/ over a file is refused: Not a directory")
    check(read(ROOT + path) == "old", "the file /tmp/x.json is left as it was")
    r = cli("-j", "/tmp/y.json/")
    check(r.returncode == 1 and r.stdout == "qexCli: could not write /tmp/y.json/: Is a directory\n",
          "-j /tmp/y.json/ where nothing stands is refused: Is a directory")
    check(not os.path.lexists(ROOT + "/tmp/y.json"), "nothing is made at /tmp/y.json")


def check_folder_links():
    """Links in the host root that, followed from the build machine's side, lead to the marker folder."""
    os.makedirs(OUTSIDE, exist_ok=True)
    os.makedirs(ROOT + "/outside", exist_ok=True)
    os.makedirs(ROOT + OUTSIDE, exist_ok=True)
    links = [("/tmp/dl-up", "../../outside", "/outside/ozrqex"),
             ("/tmp/dl-abs", OUTSIDE, OUTSIDE + "/ozrqex")]
    for link, to, lands in links:
        if os.path.lexists(ROOT + link):
            os.unlink(ROOT + link)
        os.symlink(to, ROOT + link)
        r = cli("-j", link + "/ozrqex")
        check(r.returncode == 0 and saved_document(ROOT + lands),
              "-j %s/ozrqex (%s -> %s) lands at %s inside the host root" % (link, link, to, lands))
    check(os.listdir(OUTSIDE) == [], "nothing was written outside the host root: %s" % os.listdir(OUTSIDE))


def body(daemon):
    if not check(wait_first_push(120), "the first push reached the RMC"):
        return
    check_log()
    check_owner_kept()
    check_trailing_slash()
    check_folder_links()
    check_log()


if __name__ == "__main__":
    daemon_run(body)
