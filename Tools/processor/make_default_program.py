#!/usr/bin/env python3
"""Writes the plug-in's embedded default program as a C++ header.

    make_default_program.py MAKE_PACKS PROFILE HEADER

The program is the profile's preset as the core pack holds it (make_packs.py --program), so a
fresh instance and the pack's preset of the same name agree.
"""
import json
import os
import subprocess
import sys

DELIMITER = "KORVELPROGRAM"


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    make_packs, profile, header = argv[1:]
    text = subprocess.run([sys.executable, make_packs, "--program", profile], check=True,
                          capture_output=True, text=True).stdout.strip()
    program = json.loads(text)
    if not isinstance(program, dict) or not program.get("Name"):
        sys.stderr.write("The profile gives no program: %s\n" % profile)
        return 1
    if not text.isascii() or (")" + DELIMITER + '"') in text:
        sys.stderr.write("The program text cannot be embedded: %s\n" % profile)
        return 1
    body = ("#pragma once\n\n"
            "// Generated from \"%s\" by make_default_program.py; do not edit.\n"
            "inline constexpr const char generatedDefaultProgramText[] = R\"%s(%s)%s\";\n"
            % (os.path.basename(profile), DELIMITER, text, DELIMITER))
    os.makedirs(os.path.dirname(os.path.abspath(header)), exist_ok=True)
    temporary = header + ".tmp"
    with open(temporary, "w", encoding="ascii") as f:
        f.write(body)
    os.replace(temporary, header)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
