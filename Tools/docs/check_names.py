#!/usr/bin/env python3
"""Every name a page writes in backticks is in the tree: a path exists, a code name (each
part of a qualified one) is a word of some file under Source, Tests, Tools or cmake.

    python3 Tools/docs/check_names.py [page.md ...]      (default: every page of docs/)

Prints each name that resolves nowhere with its page and line; exits 1 if there is one."""
import pathlib
import re
import sys

top = pathlib.Path(__file__).resolve().parents[2]
code_suffixes = {".h", ".cpp", ".c", ".hpp", ".inc", ".cmake", ".txt", ".sh", ".py", ".in"}

words = set()
for folder in ("Source", "Tests", "Tools", "cmake"):
    for f in (top / folder).rglob("*"):
        if f.is_file() and (f.suffix in code_suffixes or f.name == "CMakeLists.txt"):
            words.update(re.findall(r"[A-Za-z_]\w*", f.read_text(errors="replace")))
words.update(re.findall(r"[A-Za-z_]\w*", (top / "CMakeLists.txt").read_text()))

test_folders = {str(d.relative_to(top / "Tests")).replace("/", "_") for d in (top / "Tests").rglob("*") if d.is_dir()}
for d in (top / "Source").rglob("tests"):
    test_folders.add(str(d.parent.relative_to(top / "Source")).replace("/", "_"))

identifier = re.compile(r"^[A-Za-z_~]\w*(::~?\w+)*(\(\))?$")
path = re.compile(r"^[\w.\-]+(/[\w.\-*]+)+/?$")


def unresolved(name):
    if name.endswith("_tests") and identifier.match(name):
        # A test binary is named after its folder, Tests/AREA/SUB as AREA_SUB_tests.
        return name.removesuffix("_tests") not in test_folders
    if path.match(name):
        # Includes and folders are also written from Source/ and Tests/.
        return not any((base / name.rstrip("/")).exists() or list(base.glob(name))
                       for base in (top, top / "Source", top / "Tests"))
    if identifier.match(name):
        parts = name.removesuffix("()").replace("~", "").split("::")
        return any(p not in words for p in parts)
    return False  # a command, an expression or a value: not a name


pages = [pathlib.Path(p) for p in sys.argv[1:]] or sorted((top / "docs").glob("*.md"))
missing = 0
for page in pages:
    for number, line in enumerate(page.read_text().splitlines(), 1):
        if line.startswith("    ") or line.startswith("```"):
            continue  # commands and examples
        for name in re.findall(r"`([^`\n]+)`", line):
            if unresolved(name.strip()):
                print(f"{page.name}:{number}: `{name}` is nowhere in the tree")
                missing += 1
sys.exit(1 if missing else 0)
