#!/usr/bin/env python3
"""Every name a page writes in backticks is in the tree: a path exists, a code name (each
part of a qualified one) is a word of some file under Source, Tests, Tools or cmake, or of a
library header the tree includes.

    python3 Tools/docs/check_names.py [-I DIR ...] [--stale] [page.md ...]
        (default: every page of docs/ and README.md; -I adds a folder to look up includes in)

Prints each name that resolves nowhere with its page and line; exits 1 if there is one. With
--stale the pages hold only names that must not resolve (stale-names.md beside this script):
it prints each that does and exits 1 if there is one."""
import fnmatch
import pathlib
import re
import shutil
import subprocess
import sys

top = pathlib.Path(__file__).resolve().parents[2]
code_suffixes = {".h", ".cpp", ".c", ".hpp", ".inc", ".cmake", ".txt", ".sh", ".py", ".in"}
word = re.compile(r"[A-Za-z_]\w*")

args = sys.argv[1:]
include_dirs = [pathlib.Path("/usr/include"), pathlib.Path("/usr/share/juce/modules")]
while len(args) >= 2 and args[0] == "-I":
    include_dirs.insert(0, pathlib.Path(args[1]))
    args = args[2:]
stale = args[:1] == ["--stale"]
args = args[1:] if stale else args

code = []
for folder in ("Source", "Tests", "Tools", "cmake"):
    for f in (top / folder).rglob("*"):
        if f.is_file() and (f.suffix in code_suffixes or f.name == "CMakeLists.txt"):
            code.append(f.read_text(errors="replace"))
code.append((top / "CMakeLists.txt").read_text())
words = set()
for text in code:
    words.update(word.findall(text))

# The libraries' own names (a JUCE call we avoid, an LV2 constant, a Debian tool): the words of
# the headers the tree includes; a header named as its folder (a JUCE module's) stands for all of
# that folder's headers.
included = set()
for text in code:
    included.update(re.findall(r"#\s*include\s*<([^>]+)>", text))
for header in sorted(included):
    for base in include_dirs:
        f = base / header
        if f.is_file():
            module = f.parent.name == f.stem and f.parent != base
            for h in f.parent.rglob("*.h") if module else [f]:
                words.update(word.findall(h.read_text(errors="replace")))
            break

# CMake's own words (the build types, the generators): the literals of its variables' manual.
if shutil.which("cmake"):
    manual = subprocess.run(["cmake", "--help-variables"], capture_output=True, text=True).stdout
    words.update(re.findall(r"``([A-Za-z_]\w*)``", manual))

# Test binaries as cmake/KorvelTargets.cmake names them: korvel_add_test_dirs (AREA DIR ...)
# makes AREA_tests of DIR's own .cpp files and AREA_SUB_tests of each other sub-folder's.
test_binaries = set()
for lists in (top / "Tests").rglob("CMakeLists.txt"):
    text = lists.read_text()
    for area, folder, rest in re.findall(r"korvel_add_test_dirs\s*\(\s*(\w+)\s+\"([^\"]+)\"([^)]*)\)", text):
        folder = pathlib.Path(re.sub(r"\$\{(T|CMAKE_CURRENT_SOURCE_DIR)\}", str(lists.parent), folder))
        excluded = rest.split("EXCLUDE")[1].split() if "EXCLUDE" in rest else []
        if list(folder.glob("*.cpp")):
            test_binaries.add(f"{area}_tests")
        for sub in folder.iterdir() if folder.is_dir() else []:
            if sub.is_dir() and sub.name not in excluded and list(sub.rglob("*.cpp")):
                test_binaries.add(f"{area}_{sub.name}_tests")

# Benchmarks as registered; a page names one as --benchmark_filter selects it, without "BM_".
benchmarks = set()
for f in (top / "Tools" / "bench").rglob("*.cpp"):
    benchmarks.update(re.findall(r"\bBENCHMARK\s*\(\s*(\w+)", f.read_text(errors="replace")))

# Folders the tree ignores (build/, .cache/) hold what the build and the scripts make.
ignored = [line.strip().strip("/") for line in (top / ".gitignore").read_text().splitlines()
           if line.strip().endswith("/")]

identifier = re.compile(r"^[A-Za-z_~]\w*(::~?\w+)*(\(\))?$")
path = re.compile(r"^[\w.\-]+(/[\w.\-*]+)+/?$")
test_name = re.compile(r"^(\w+)/(\w+)\.(\w+)/\w+$")  # a parameterised test: Prefix/Suite.Test/0
placeholder = re.compile(r"^[A-Z][A-Z0-9]+$")  # AREA, PAGE: stands for any name there


def made(name):
    """A path under an ignored folder that the code writes. A build folder is the caller's and
    mirrors the tree's folders (build/Tools/standin/...): what is below them is the code's."""
    parts = name.rstrip("/").split("/")
    if not any(fnmatch.fnmatch(parts[0], pattern) for pattern in ignored):
        return False
    if parts[0].startswith("build"):
        parts, folder = parts[1:], top
        while len(parts) > 1 and (folder / parts[0]).is_dir():
            parts, folder = parts[1:], folder / parts[0]
    rest = re.escape("/".join(parts))
    return any(re.search(rf"(?<![\w.\-]){rest}(?![\w.\-])", text) for text in code)


def unresolved(name):
    if name.endswith("_tests") and identifier.match(name):
        form = "_".join("*" if placeholder.match(p) else p for p in name.split("_"))
        return not fnmatch.filter(test_binaries, form)
    if test_name.match(name):
        return any(p not in words for p in test_name.match(name).groups())
    if path.match(name):
        # Includes and folders are also written from Source/ and Tests/.
        return not (any((base / name.rstrip("/")).exists() or list(base.glob(name))
                        for base in (top, top / "Source", top / "Tests")) or made(name))
    if identifier.match(name):
        parts = name.removesuffix("()").replace("~", "").split("::")
        if len(parts) == 1 and any(b.removeprefix("BM_").startswith(name) for b in benchmarks):
            return False
        return any(p not in words for p in parts)
    return False  # a command, an expression or a value: not a name


pages = [pathlib.Path(p) for p in args] or sorted((top / "docs").glob("*.md")) + [top / "README.md"]
wrong = 0
for page in pages:
    for number, line in enumerate(page.read_text().splitlines(), 1):
        if line.startswith("    ") or line.startswith("```"):
            continue  # commands and examples
        for name in re.findall(r"`([^`\n]+)`", line):
            if unresolved(name.strip()) != stale:
                print(f"{page.name}:{number}: `{name}` " + ("resolves" if stale else "is nowhere in the tree"))
                wrong += 1
sys.exit(1 if wrong else 0)
