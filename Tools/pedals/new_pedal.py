#!/usr/bin/env python3
"""Writes the skeleton of a new modelled pedal: its header and source in
Source/stomps/pedals/ and a test file in Tests/stomps/pedals/, a status and a level knob that
play the input at the level, for the circuit to replace. Refuses a name that is taken.

    python3 Tools/pedals/new_pedal.py NAME [--root DIR]

NAME is the class name (a C++ identifier, e.g. KlonCentaur); DIR the checkout (default: this
one). The same NAME always writes the same files. The steps after it are in
docs/adding-a-module.md."""
import argparse
import pathlib
import re
import shutil
import subprocess
import sys

HEADER = """#pragma once

#include "stomps/pedals/ModelledPedal.h"

namespace Tavrin
{{

// A skeleton: the input at the level knob's gain, until the circuit's stages replace it.
class {name} : public ModelledPedal
{{
public:
    enum Parameter
    {{
        StatusParameter = statusParameterIndex,
        LevelParameter,
        NumParameters
    }};

    explicit {name} (const String& name);

    void parameterChanged (int index, float value) override;
    void sampleRateChanged (float newRate) override;
    void reset() override;
    void processMono (const double* input, double* output, int numSamples) override;

private:
    double level = 0.5;
}};

}} // namespace Tavrin
"""

SOURCE = """#include "stomps/pedals/{name}.h"

namespace Tavrin
{{

{name}::{name} (const String& name)
    : ModelledPedal (name, NumParameters)
{{
    addStatusParameter (1.0f);
    addParameter (LevelParameter, "Level", ParameterRange (0.0f, 1.0f), 0.5f);
    refreshAll();
}}

void {name}::parameterChanged (int index, float value)
{{
    if (! isUsable (value))
        return;
    if (index == StatusParameter)
        applyStatus (value);
    else if (index == LevelParameter)
        level = value;
}}

void {name}::sampleRateChanged (float) {{}}

void {name}::reset() {{}}

// The audio thread: no allocation, no lock, no I/O.
void {name}::processMono (const double* input, double* output, int numSamples)
{{
    for (int i = 0; i < numSamples; ++i)
        output[i] = input[i] * level;
}}

}} // namespace Tavrin
"""

TEST = """#include "stomps/pedals/{name}.h"

#include "support/Signals.h"
#include "support/TestMarks.h"

#include <gtest/gtest.h>

KORVEL_ONE_THREAD_FILE();

using namespace Tavrin;

// The skeleton's law; replace it with the circuit's own (its corner frequencies, its gain at
// the knobs' ends) and add the pedal to createStomps() so that the Pedals suite checks it.
TEST ({name}, LevelKnobScalesTheInput)
{{
    {name} pedal ("{name}");
    pedal.setParameterValue ({name}::LevelParameter, 0.25f);
    const auto x = KorvelTest::Signals::sine (440.0, 44100.0, 64, 0.5);
    std::vector<double> y (x.size());
    pedal.processDoubleMono (x.data(), y.data(), static_cast<int> (x.size()));
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_DOUBLE_EQ (y[i], 0.25 * x[i]);
}}
"""


checkout = pathlib.Path(__file__).resolve().parents[2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("name")
    parser.add_argument("--root", default=checkout, type=pathlib.Path)
    args = parser.parse_args()
    name = args.name
    if not re.fullmatch(r"[A-Z][A-Za-z0-9]*", name):
        sys.exit(f"new_pedal.py: {name!r} is not a class name (a capital, then letters and digits)")
    files = {
        args.root / "Source/stomps/pedals" / f"{name}.h": HEADER,
        args.root / "Source/stomps/pedals" / f"{name}.cpp": SOURCE,
        args.root / "Tests/stomps/pedals" / f"{name}Tests.cpp": TEST,
    }
    taken = [str(f) for f in files if f.exists()]
    taken += [str(f) for f in (args.root / "Source").rglob("*.h")
              if re.search(rf"\bclass {name}\b", f.read_text(errors="replace"))]
    if taken:
        sys.exit(f"new_pedal.py: {name} is taken ({', '.join(sorted(set(taken)))}); nothing written")
    for path, text in files.items():
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text.format(name=name))
        print(f"wrote {path}")
    # The tree's one format (a long name breaks the constructor's line).
    if shutil.which("clang-format"):
        subprocess.run(["clang-format", "-i", f"--style=file:{checkout / '.clang-format'}", *map(str, files)],
                       check=True)
    print("next: docs/adding-a-module.md, from step 2 (the chain)")


if __name__ == "__main__":
    main()
