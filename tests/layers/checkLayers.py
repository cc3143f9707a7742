#!/usr/bin/env python3
"""The layers of docs/ARCHITECTURE.md as the includes hold them.

  checkLayers.py SOURCE

- Nothing under src/qexGeneralServices/ includes a header of src/qexResourceManager/ but the device records.
- No file under src/qexResourceManager/ defines a member of a class or struct that src/qexGeneralServices/
  declares (a definition starts its line: "Type Class::member(" or "Class::Class(").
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
# A class or struct with a body (not a forward declaration); an export macro may stand before its name.
DECLARED = re.compile(r'^\s*(?:class|struct)\s+(?:[A-Z_]+\s+)?(\w+)\s*(?:final\s*)?(?::[^;]*)?\{', re.M)
# A definition of a member: at the start of a line, nothing but a type before "Class::member(".
DEFINED = re.compile(r'^(?![\s#/])[^=;(){}"]*?\b(\w+)::(~?\w+)\s*\(', re.M)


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


def declared_classes(root):
    """Names of the classes and structs declared in the headers of src/qexGeneralServices/."""
    names = set()
    for folder, _, files in os.walk(os.path.join(root, "src", "qexGeneralServices")):
        for name in files:
            if name.endswith(".h"):
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    names.update(DECLARED.findall(f.read()))
    return names


def members_defined_above(root):
    """Members of general-services classes defined in files of src/qexResourceManager/."""
    classes = declared_classes(root)
    crossings = []
    for folder, _, files in os.walk(os.path.join(root, "src", "qexResourceManager")):
        for name in sorted(files):
            if not name.endswith((".cpp", ".c", ".h")):
                continue
            path = os.path.relpath(os.path.join(folder, name), root)
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                for owner, member in DEFINED.findall(f.read()):
                    if owner in classes:
                        crossings.append("%s defines %s::%s of the general services" % (path, owner, member))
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
    failed = general_services(root, known) + members_defined_above(root)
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
