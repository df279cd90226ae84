#!/usr/bin/env python3
"""Corrects the Turtle files JUCE's LV2 helper writes into the built bundle.

    fix_lv2_ttl.py BUNDLE PLUGIN_URI

JUCE writes the plug-in as a bare lv2:Plugin with an empty maintainer home page and
mailbox, whole numbers as integers where hosts and validators want floats (and every
parameter as atom:Float: a choice becomes atom:Int with whole-number bounds), the scale
points of a choice as 0..1 fractions instead of values in the parameter's range, port
properties on parameters, the resize feature among the UI's extension data and the
options interface among its features, and a preset property that nothing defines. Runs after the helper, every build.
"""

import re
import sys
from pathlib import Path

MAKER_LICENSE = "#license"


def fail(message):
    print(f"fix_lv2_ttl.py: {message}", file=sys.stderr)
    sys.exit(1)


def replace_once(text, old, new, what):
    if old not in text:
        fail(f"{what}: JUCE's output changed, '{old.strip()}' not found")
    return text.replace(old, new, 1)


def as_float(match):
    return f"{match.group(1)} {float(match.group(2))!r}"


NUMBER = r"(-?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)"


def floats(text):
    # Whole numbers are xsd:integer in Turtle: write every range bound and value as a float.
    return re.sub(r"(lv2:(?:default|minimum|maximum)|rdf:value) " + NUMBER + r"(?=[\s;])", as_float, text)


def as_integer(match):
    value = float(match.group(2))
    if abs(value - round(value)) > 1e-6:  # scale points are computed from 0..1 fractions
        fail(f"an integer parameter with the value {value} that is not whole")
    return f"{match.group(1)} {int(round(value))}"


def integers(block):
    # A parameter whose values are atom:Int states its range and choices as whole numbers.
    if "\trdfs:range atom:Int ;" not in block:
        return block
    return re.sub(r"(lv2:(?:default|minimum|maximum)|rdf:value) " + NUMBER + r"(?=[\s;])", as_integer, block)


def typed_by_range(block):
    # lv2:portProperty belongs to ports: a parameter says it is a switch or takes whole
    # numbers by its value type, and keeps its scale points as the choices' labels.
    if "\tlv2:portProperty lv2:enumeration , lv2:toggled ;\n" in block:
        kind = "atom:Bool"
    elif "\tlv2:portProperty lv2:enumeration ;\n" in block:
        kind = "atom:Int"
    else:
        return block
    block = re.sub(r"\tlv2:portProperty [^;]*;\n", "", block)
    return block.replace("\trdfs:range atom:Float ;", f"\trdfs:range {kind} ;")


def scale_points_in_range(block):
    # JUCE writes a choice's scale points as i / (steps - 1); hosts read them in real units.
    low = re.search(r"lv2:minimum " + NUMBER, block)
    high = re.search(r"lv2:maximum " + NUMBER, block)
    if not low or not high or "lv2:scalePoint" not in block:
        return block
    lo, hi = float(low.group(1)), float(high.group(1))

    def real(match):
        return f"rdf:value {lo + (hi - lo) * float(match.group(1))!r}"

    return re.sub(r"rdf:value " + NUMBER, real, block)


def fix_dsp(text, uri):
    # Each parameter's description is one statement ending in " .".
    blocks = text.split(" .\n\n")
    text = " .\n\n".join(typed_by_range(scale_points_in_range(b)) if "a lv2:Parameter" in b else b for b in blocks)

    text = replace_once(text, "\ta lv2:Plugin ;\n\tdoap:name", "\ta lv2:SimulatorPlugin , doap:Project ;\n\tdoap:name",
                        "plug-in class")
    text = replace_once(text, "\tdoap:description", f"\tdoap:license <{uri}{MAKER_LICENSE}> ;\n\tdoap:description",
                        "licence")
    # No published address: the fields are left out rather than pointing at the bundle itself.
    text = re.sub(r"\t\tfoaf:(?:homepage|mbox) <> ;\n", "", text)
    text = floats(text)
    text = " .\n\n".join(integers(b) for b in text.split(" .\n\n"))
    text += (f"<{uri}{MAKER_LICENSE}>\n"
             "\trdfs:label \"Proprietary\" ;\n"
             "\trdfs:comment \"Copyright Zelvane. All rights reserved.\" .\n\n"
             f"<{uri}:Program>\n"
             "\ta rdf:Property ;\n"
             "\trdfs:label \"Program\" ;\n"
             "\trdfs:comment \"The index of the program a preset selects.\" .\n")
    return text


def fix_list(text, head, drop):
    # The comma-separated objects after head, up to its " ;", without the one named drop.
    match = re.search(re.escape(head) + r"\n(.*?) ;\n", text, re.S)
    if not match:
        fail(f"{head}: JUCE's output changed, no such list")
    items = [i.strip() for i in match.group(1).split(",")]
    kept = [i for i in items if i != drop]
    body = " ,\n".join("\t\t" + i for i in kept)
    return text[:match.start(1)] + body + text[match.end(1):]


def fix_ui(text):
    # ui:noUserResize is a feature, opts:interface extension data.
    text = fix_list(text, "\tlv2:extensionData", "ui:noUserResize")
    return fix_list(text, "\tlv2:optionalFeature", "opts:interface")


def main():
    if len(sys.argv) != 3:
        fail("usage: fix_lv2_ttl.py BUNDLE PLUGIN_URI")
    bundle, uri = Path(sys.argv[1]), sys.argv[2]
    dsp, ui = bundle / "dsp.ttl", bundle / "ui.ttl"
    if not dsp.is_file():
        fail(f"no dsp.ttl in {bundle}")
    text = dsp.read_text(encoding="utf-8")
    if MAKER_LICENSE not in text: # a second run over files already corrected changes nothing
        dsp.write_text(fix_dsp(text, uri), encoding="utf-8")
    if ui.is_file():
        text = ui.read_text(encoding="utf-8")
        ui.write_text(fix_ui(text), encoding="utf-8")


if __name__ == "__main__":
    main()
