#!/usr/bin/env python3
"""docs/adding-a-module.md's commands as they are written: its ctest -R selects tests of every
suite it names and every test the steps name, and nothing else; the skeleton script writes
its three files, the same each time, and refuses a name that is taken.

    python3 Tools/docs/check_walkthrough.py BUILD_DIR"""
import pathlib
import re
import subprocess
import sys
import tempfile

top = pathlib.Path(__file__).resolve().parents[2]
page = (top / "docs/adding-a-module.md").read_text()
build = sys.argv[1]
faults = []

# The ctest command: the -R pattern on the line after "ctest ... -R \".
command = re.search(r"ctest --test-dir build[^\n]*-R \\\n\s+'([^']+)'", page)
if not command:
    sys.exit("adding-a-module.md: no ctest command with -R")
pattern = command.group(1)
listed = subprocess.run(["ctest", "--test-dir", build, "-N", "-R", pattern], capture_output=True, text=True,
                        check=True).stdout
selected = set(re.findall(r"Test\s+#\d+: (\S+)", listed))
if not selected:
    faults.append(f"-R '{pattern}' selects no test")
suites = re.search(r"\^\(([^)]*)\)", pattern).group(1).split("|")
own = "NewPedal"  # the new pedal's own suite, not there before it is written
for suite in suites:
    if suite != own and not any(t.startswith(suite + ".") for t in selected):
        faults.append(f"the suite {suite} selects no test")
# The tests the steps name; not the placeholder, this check itself or a disabled writer.
named = {t for t in re.findall(r"`([A-Z]\w+\.[A-Z]\w+)`", page)
         if t != "Suite.Test" and not t.startswith("Docs.") and ".DISABLED_" not in t}
for test in sorted(named):
    if test not in selected:
        faults.append(f"the page names {test}, which -R does not select")
all_tests = set(re.findall(r"Test\s+#\d+: (\S+)",
                           subprocess.run(["ctest", "--test-dir", build, "-N"], capture_output=True, text=True,
                                          check=True).stdout))
for test in sorted(named - all_tests):
    faults.append(f"the page names {test}, which is not a test")

# The skeleton: three files, the same twice, and a taken name refused with nothing written.
script = top / "Tools/pedals/new_pedal.py"
with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
    for root in (a, b):
        subprocess.run([sys.executable, str(script), "ProbePedal", "--root", root], check=True,
                       capture_output=True)
    files = sorted(p.relative_to(a) for p in pathlib.Path(a).rglob("*") if p.is_file())
    expected = [pathlib.Path("Source/stomps/pedals/ProbePedal.cpp"), pathlib.Path("Source/stomps/pedals/ProbePedal.h"),
                pathlib.Path("Tests/stomps/pedals/ProbePedalTests.cpp")]
    if files != expected:
        faults.append(f"the skeleton script wrote {files}")
    for f in files:
        if (pathlib.Path(a) / f).read_text() != (pathlib.Path(b) / f).read_text():
            faults.append(f"the skeleton script wrote {f} two ways")
    again = subprocess.run([sys.executable, str(script), "ProbePedal", "--root", a], capture_output=True)
    if again.returncode == 0:
        faults.append("the skeleton script wrote over a pedal that is there")
# A class the tree declares is taken even where the pedal's own files are not.
with tempfile.TemporaryDirectory() as c:
    held = pathlib.Path(c) / "Source/chain/Held.h"
    held.parent.mkdir(parents=True)
    held.write_text("class MXRM109;\nclass MXRM109 : public Base\n{\n};\n")
    taken = subprocess.run([sys.executable, str(script), "MXRM109", "--root", c], capture_output=True)
    if taken.returncode == 0 or (pathlib.Path(c) / "Source/stomps").exists():
        faults.append("the skeleton script took the name of a class of the tree")

for f in faults:
    print(f"adding-a-module.md: {f}")
sys.exit(1 if faults else 0)
