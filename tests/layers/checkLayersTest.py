#!/usr/bin/env python3
"""The layer check on small trees of its own: a member of a general-services class defined in a
resource-manager file fails it, a call or a use of such a class there does not.

  checkLayersTest.py CHECKER
"""
import os
import subprocess
import sys
import tempfile

HEADER = "class qexThing {\n public:\n  static int count();\n  void reset();\n};\n"

# (what, text of src/qexResourceManager/core/user.cpp, whether the check fails)
CASES = [
    ("a member function defined", "int qexThing::count() { return 1; }\n", True),
    ("its return type on the line before", "void\nqexThing::reset() {}\n", True),
    ("a static member of the class called in a body", "int f() {\n  return qexThing::count();\n}\n", False),
    ("a namespace-scope value set from a call", "const int kCount = qexThing::count();\n", False),
    ("a member of a class of its own layer", "class qexOwn {\n  void go();\n};\nvoid qexOwn::go() {}\n", False),
]


def run(checker, user):
    with tempfile.TemporaryDirectory() as root:
        files = {
            "src/qexGeneralServices/qexThing.h": HEADER,
            "src/qexGeneralServices/qexThing.cpp": '#include "qexThing.h"\n',
            "src/qexResourceManager/core/user.cpp": user,
            "cli/CMakeLists.txt": "add_library(x ${QEX_FOUNDATION}/qexThing.cpp)\n",
        }
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, checker, root], capture_output=True, text=True)
        return done.returncode != 0, done.stdout


def main(checker):
    wrong = 0
    for what, user, fails in CASES:
        failed, out = run(checker, user)
        if failed != fails:
            wrong += 1
            print("WRONG %s: the check %s\n%s" % (what, "failed" if failed else "passed", out))
    print("%d passed, %d failed" % (len(CASES) - wrong, wrong))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
