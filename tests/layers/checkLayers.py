#!/usr/bin/env python3
"""The layers of docs/ARCHITECTURE.md as the includes hold them.

  checkLayers.py SOURCE

- Nothing under src/qexGeneralServices/ includes a header of src/qexResourceManager/ but the device records.
- The foundation code the client compiles (the src/ files cli/CMakeLists.txt names, without their
  #ifndef QEX_CLIENT_BUILD parts) reaches, through its includes, only headers at the top of
  src/qexGeneralServices/ and in its messaging/ folder.

A quoted include names a header by its file name (the build puts every source folder on the include path);
a name that no file of the tree has (a system or generated header) is not followed.
Prints one line per include that crosses a layer, then "N passed, N failed".
"""
import os
import re
import sys

RECORDS = {"NICDeviceInfo.h", "NVMeControllerInfo.h", "FCDeviceInfo.h", "GPUInfo.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def headers(src):
    """File name -> path below SOURCE of every header in src/."""
    found = {}
    for folder, _, files in os.walk(src):
        for name in files:
            if name.endswith(".h"):
                found.setdefault(name, os.path.relpath(os.path.join(folder, name), os.path.dirname(src)))
    return found


def client_text(text):
    """The text as the client's build sees it: the lines of #ifndef QEX_CLIENT_BUILD blocks left out."""
    kept, depth, skipping = [], 0, None
    for line in text.splitlines():
        word = line.strip().split()
        directive = word[0] if word else ""
        if directive in ("#if", "#ifdef", "#ifndef"):
            depth += 1
            if skipping is None and word[1:2] == ["QEX_CLIENT_BUILD"] and directive == "#ifndef":
                skipping = depth
                continue
        elif directive == "#endif":
            depth -= 1
            if skipping is not None and depth < skipping:
                skipping = None
                continue
        elif directive == "#else" and skipping == depth:
            skipping = None
            continue
        if skipping is None:
            kept.append(line)
    return "\n".join(kept)


def includes(root, path, client=False):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        text = f.read()
    return [os.path.basename(name) for name in INCLUDE.findall(client_text(text) if client else text)]


def general_services(root, known):
    crossings = []
    base = os.path.join(root, "src", "qexGeneralServices")
    for folder, _, files in os.walk(base):
        for name in sorted(files):
            if not name.endswith((".h", ".c", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), root)
            for header in includes(root, path):
                target = known.get(header, "")
                if target.startswith("src/qexResourceManager/") and header not in RECORDS:
                    crossings.append("%s includes %s" % (path, target))
    return crossings


def client_copy(root, known):
    with open(os.path.join(root, "cli", "CMakeLists.txt")) as f:
        sources = ["src/qexGeneralServices/" + p for p in re.findall(r"\$\{QEX_FOUNDATION\}/(\S+\.c(?:pp)?)", f.read())]
    allowed = ("src/qexGeneralServices/", "src/qexGeneralServices/messaging/")
    crossings, seen, todo = [], set(), [(s, s) for s in sources]
    while todo:
        path, via = todo.pop()
        if path in seen:
            continue
        seen.add(path)
        for header in includes(root, path, client=True):
            target = known.get(header)
            if target is None:
                continue
            if os.path.dirname(target) + "/" not in allowed:
                crossings.append("the client's %s reaches %s" % (via, target))
            else:
                todo.append((target, via))
    return crossings, len(sources)


def main(root):
    known = headers(os.path.join(root, "src"))
    failed = general_services(root, known)
    client, count = client_copy(root, known)
    failed += client
    for line in failed:
        print("FAIL " + line)
    if count == 0:
        failed.append("no foundation source found in cli/CMakeLists.txt")
        print("FAIL " + failed[-1])
    print("%d passed, %d failed" % (0 if failed else 1, 1 if failed else 0))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
