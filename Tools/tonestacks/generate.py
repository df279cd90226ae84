#!/usr/bin/python3
"""Writes the tone stacks' coefficient polynomials as C++.

    /usr/bin/python3 Tools/tonestacks/generate.py [output folder]

Two kinds of output, both committed so that a build needs no sympy:

- StackPolynomials.h: the generic stacks (FMV in its two network variants, Baxandall,
  PV), solved from their netlists below. For each network a "table" function turns the
  component values into the coefficients of every pot monomial (run when the components
  change), and an "evaluate" function turns a table and the pot fractions into the analog
  coefficients (run at every recompute: a few hundred multiplications, no division).
- TraceBankPolynomials.h: the trace bank's amp stacks, from the closed-form polynomials
  in bank_polynomials.txt and the fitted networks in switched.py.
"""

import os
import re
import subprocess
import sys

import sympy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from nodal import transfer_function  # noqa: E402
import switched  # noqa: E402

s = sympy.Symbol("s")

# ---------------------------------------------------------------------------------------
# Generic stacks. Branches: (kind, name, node, node); "in" is the input, "0" ground.
# Branch names that are pot sections or series combinations are replaced by `sections`.

l, m, t, v = sympy.symbols("l m t v")

FMV_COMPONENTS = ["Rs", "Rx", "R1", "Rt", "Rb", "Rm", "Rl", "Rv", "Cx", "C1", "C2", "C3"]


def fmv(mode2):
    common = [
        ("R", "Rs", "in", "S"),
        ("R", "Rx", "S", "N1"),
        ("C", "Cx", "N1", "0"),
        ("C", "C1", "S", "A"),
        ("R", "R1", "S", "X"),
        ("R", "Rt1", "A", "W"),
        ("R", "Rt2", "W", "B"),
        ("R", "Rl", "W", "B"),
        ("C", "C2", "X", "B"),
        ("C", "C3", "X", "T"),
        ("R", "Rv1", "W", "V"),
        ("R", "Rv2", "V", "0"),
    ]
    Rt, Rb, Rm, Rv = sympy.symbols("Rt Rb Rm Rv")
    sections = {"Rt1": (1 - t) * Rt, "Rt2": t * Rt, "Rv1": (1 - v) * Rv, "Rv2": v * Rv}
    if not mode2:
        # Bass pot as a variable resistor in series with the upper middle leg.
        common += [("R", "Rbm", "B", "T"), ("R", "Rm2", "T", "0")]
        sections.update({"Rbm": l * Rb + (1 - m) * Rm, "Rm2": m * Rm})
    else:
        # The rest of the bass pot and the middle leg down to ground, shunted by 10 k.
        common += [("R", "Rb1", "B", "T"), ("R", "Rlow", "T", "0"), ("R", "Rshunt", "T", "0")]
        sections.update({"Rb1": l * Rb, "Rlow": (1 - l) * Rb + m * Rm, "Rshunt": sympy.Integer(10000)})
    return common, "V", sections


BAXANDALL_COMPONENTS = ["Rs", "Ra", "Rd", "Rc", "Rb", "Rm", "Rt", "Rv", "Ct1", "Cb1", "Cb2", "Ct2"]


def baxandall():
    branches = [
        ("R", "Rs", "in", "S"),
        ("R", "Ra", "S", "P1"),
        ("R", "Rb1", "P1", "WB"),
        ("R", "Rb2", "WB", "P2"),
        ("C", "Cb1", "P1", "WB"),
        ("C", "Cb2", "WB", "P2"),
        ("R", "Rc", "P2", "M"),
        ("R", "Rm2", "M", "0"),
        ("R", "Rd", "WB", "OUT"),
        ("C", "Ct1", "S", "Q1"),
        ("R", "Rt1", "Q1", "OUT"),
        ("R", "Rt2", "OUT", "Q2"),
        ("C", "Ct2", "Q2", "M"),
        ("R", "Rv1", "OUT", "V"),
        ("R", "Rv2", "V", "0"),
    ]
    Rb, Rm, Rt, Rv = sympy.symbols("Rb Rm Rt Rv")
    sections = {
        "Rb1": (1 - l) * Rb,
        "Rb2": l * Rb,
        "Rm2": m * Rm,
        "Rt1": (1 - t) * Rt,
        "Rt2": t * Rt,
        "Rv1": (1 - v) * Rv,
        "Rv2": v * Rv,
    }
    return branches, "V", sections


# The PV network: a treble-pot-fed stack of the FMV family driven through the source
# resistance of the stage before it. The bass pot is a variable resistor; the middle
# capacitor returns to the middle pot's wiper, so both middle legs matter; the treble
# wiper feeds the loaded volume pot through a coupling capacitor (the fourth reactance).
PV_VALUES = {
    "Rs": 38000,
    "R1": 39000,
    "C1": sympy.Rational(470, 10**12),
    "C2": sympy.Rational(22, 10**9),
    "C3": sympy.Rational(22, 10**9),
    "C4": sympy.Rational(22, 10**9),
}


def pv():
    branches = [
        ("R", "Rs", "in", "S"),
        ("C", "C1", "S", "A"),
        ("R", "R1", "S", "X"),
        ("R", "Rt1", "A", "W"),
        ("R", "Rt2", "W", "B"),
        ("C", "C2", "X", "B"),
        ("R", "Rb1", "B", "T"),
        ("R", "Rm1", "T", "MW"),
        ("R", "Rm2", "MW", "0"),
        ("C", "C3", "X", "MW"),
        ("C", "C4", "W", "U"),
        ("R", "Rv1", "U", "V"),
        ("R", "Rv2", "V", "0"),
    ]
    sections = {
        "Rt1": (1 - t) * 240000,
        "Rt2": t * 240000,
        "Rb1": l * 1000000,
        "Rm1": (1 - m) * 51000,
        "Rm2": m * 51000,
        "Rv1": (1 - v) * 1000000,
        # The lower leg v * 1M in parallel with 2.2M; its denominator is cleared below.
        "Rv2": sympy.Symbol("Rv2"),
    }
    return branches, "V", sections


def solve(branches, output, sections, values=None):
    num, den = transfer_function(branches, output)
    subs = {sympy.Symbol(k): e for k, e in sections.items()}
    if values:
        subs.update({sympy.Symbol(k): e for k, e in values.items()})
    num = sympy.expand(num.subs(subs))
    den = sympy.expand(den.subs(subs))
    return num, den


def collect(expr, order, pots):
    """coefficient list over s^k of dicts monomial-exponents -> component expression."""
    poly = sympy.Poly(expr, s, *pots)
    out = [dict() for _ in range(order + 1)]
    for monom, coeff in poly.terms():
        k = monom[0]
        assert k <= order
        out[k][monom[1:]] = out[k].get(monom[1:], 0) + coeff
    return out


def monomial_name(pots, exps):
    parts = []
    for p, e in zip(pots, exps):
        parts += [str(p)] * e
    return "*".join(parts) if parts else "1"


def emit_network(name, components, num, den, order, pots, doc):
    """C++ for a network with components: table and evaluate functions."""
    a = collect(den, order, pots)
    b = collect(num, order, pots)
    entries = []
    for label, coeffs in (("a", a), ("b", b)):
        for k in range(order + 1):
            for monom in sorted(coeffs[k]):
                entries.append((label, k, monom, sympy.factor_terms(coeffs[k][monom])))
    csyms = sympy.symbols(components)
    exprs = [e[3] for e in entries]
    repl, reduced = sympy.cse(exprs, symbols=sympy.numbered_symbols("x"), optimizations="basic")
    lines = []
    lines.append("// " + doc)
    lines.append("constexpr int %sTableSize = %d;" % (name, len(entries)))
    lines.append("")
    uses = any(e.has(cs) for e in exprs for cs in csyms)
    lines.append("inline void %sTable (const double*%s, double* table) noexcept" % (name, " c" if uses else ""))
    lines.append("{")
    for i, cs in enumerate(csyms):
        if any(e.has(cs) for e in exprs):
            lines.append("    const double %s = c[%d];" % (cs, i))
    for sym, e in repl:
        lines.append("    const double %s = %s;" % (sym, ccode(e)))
    for i, e in enumerate(reduced):
        lines.append("    table[%d] = %s;" % (i, ccode(e)))
    lines.append("}")
    lines.append("")
    lines.append(emit_evaluate(name, entries, order, pots))
    return "\n".join(lines)


def emit_evaluate(name, entries, order, pots):
    args = ", ".join("double %s" % p for p in pots)
    lines = ["inline void %sEvaluate (const double* table, %s, double* a, double* b) noexcept" % (name, args), "{"]
    monoms = sorted({e[2] for e in entries if any(e[2])})
    mnames = {}
    for monom in monoms:
        mnames[monom] = "m_" + "".join("%s%d" % (p, x) for p, x in zip(pots, monom) if x)
        lines.append("    const double %s = %s;" % (mnames[monom], monomial_name(pots, monom)))
    for label in ("a", "b"):
        for k in range(order + 1):
            terms = []
            for i, e in enumerate(entries):
                if e[0] == label and e[1] == k:
                    terms.append("table[%d]" % i if not any(e[2]) else "table[%d] * %s" % (i, mnames[e[2]]))
            lines.append("    %s[%d] = %s;" % (label, k, " + ".join(terms) if terms else "0.0"))
    lines.append("}")
    return "\n".join(lines)


def ccode(e):
    text = sympy.ccode(sympy.N(e, 17) if e.free_symbols == set() else e.evalf(17))
    return re.sub(r"pow\((\w+), 2\)", r"(\1 * \1)", text)


# ---------------------------------------------------------------------------------------
# Trace bank: closed-form polynomials.


def read_bank(path):
    members = []
    for line in open(path):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("member "):
            _, name, order = line.split()
            members.append((name, int(order), {}))
        else:
            key, poly = line.split(" = ")
            members[-1][2][key] = poly
    return members


BANK_VARIABLES = ["B", "M", "T", "V", "P", "R"]


def emit_bank_member(name, order, polys):
    used = [x for x in BANK_VARIABLES if any(re.search(r"\b%s\b" % x, p) for p in polys.values())]
    fname = name[0].lower() + name[1:].replace("Tonestack", "")
    args = ", ".join("double %s" % x for x in used)
    lines = ["inline void %s (%s, double* a, double* b) noexcept" % (fname, args), "{"]
    for label in ("a", "b"):
        for k in range(order + 1):
            text = polys["%s%d" % (label, k)]
            text = re.sub(r"(\w)\^2", r"\1*\1", text)
            text = re.sub(r"(?<![\w.])(\d+(?:\.\d+)?(?:e[-+]?\d+)?)(?![\w.])", lambda mm: cnum(mm.group(1)), text)
            lines.append("    %s[%d] = %s;" % (label, k, text.replace("*", " * ")))
    lines.append("}")
    return "\n".join(lines)


def emit_fitted_member(name, a, b, doc):
    pots = sympy.symbols("B M T V")
    lines = ["// " + doc, "inline void %s (double B, double M, double T, double V, double* a, double* b) noexcept" % name, "{"]
    for label, coeffs in (("a", a), ("b", b)):
        for k, e in enumerate(coeffs):
            terms = []
            for monom, c in sorted(sympy.Poly(e, *pots).terms(), key=lambda t: (sum(t[0]), t[0])) if e != 0 else []:
                factors = ["%.16e" % float(c)]
                for p, x in zip(pots, monom):
                    factors += [str(p)] * x
                terms.append(" * ".join(factors))
            lines.append("    %s[%d] = %s;" % (label, k, " + ".join(terms) if terms else "0.0"))
    lines.append("}")
    return "\n".join(lines).replace("+ -", "- ")


def cnum(text):
    return text if ("." in text or "e" in text) else text + ".0"


HEADER = """// Generated by Tools/tonestacks/generate.py; do not edit.
#pragma once

namespace Tavrin::%s
{
"""


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "Source", "amps", "tonestacks", "generated")
    os.makedirs(outdir, exist_ok=True)

    # Generic stacks.
    parts = [HEADER % "StackPolynomials"]
    pots = (l, m, t, v)
    for mode2, name in ((False, "fmv"), (True, "fmvMode2")):
        br, out, sec = fmv(mode2)
        num, den = solve(br, out, sec)
        doc = "FMV network%s; components in FMVTonestack order." % (" with the variant lower leg" if mode2 else "")
        parts.append(emit_network(name, FMV_COMPONENTS, num, den, 4, pots, doc))
        parts.append("")
    br, out, sec = baxandall()
    num, den = solve(br, out, sec)
    parts.append(emit_network("baxandall", BAXANDALL_COMPONENTS, num, den, 4, pots, "Baxandall network; components in BaxandallTonestack order."))
    parts.append("")
    br, out, sec = pv()
    num, den = solve(br, out, sec, PV_VALUES)
    # Rv2 = v 1M || 2.2M = 2.2e12 v / (1e6 v + 2.2e6): clear the common denominator.
    rv2 = sympy.Symbol("Rv2")
    w = 1000000 * v + 2200000

    def clear(e):
        p = sympy.Poly(e, rv2)
        return sympy.expand(p.coeff_monomial(1) * w + p.coeff_monomial(rv2) * 2200000000000 * v)

    num, den = clear(num), clear(den)
    parts.append(emit_network("pv", [], num, den, 4, pots, "PV network; fixed components."))
    parts.append("")
    parts.append("} // namespace Tavrin::StackPolynomials\n")
    open(os.path.join(outdir, "StackPolynomials.h"), "w").write("\n".join(parts))

    # Trace bank.
    parts = [HEADER % "TraceBankPolynomials"]
    for name, order, polys in read_bank(os.path.join(here, "bank_polynomials.txt")):
        parts.append(emit_bank_member(name, order, polys))
        parts.append("")
    parts.append(emit_fitted_member("soldanoSLO100", *switched.soldano_fitted_polynomials(),
                                    "Soldano SLO-100: the fitted network of switched.py."))
    parts.append("")
    network = switched.mesa_network()
    for setting, (s1, s2) in switched.MESA_SWITCHES.items():
        doc = "Mesa Dual Rectifier orange: the network of switched.py with S1 = %d, S2 = %d ohms." % (s1, s2)
        parts.append(emit_fitted_member("mesaDualRectifier2ChOrange" + setting,
                                        *switched.mesa_polynomials(setting, network), doc))
        parts.append("")
    parts.append("} // namespace Tavrin::TraceBankPolynomials\n")
    open(os.path.join(outdir, "TraceBankPolynomials.h"), "w").write("\n".join(parts))

    # The tree's format, so that regenerating leaves no difference.
    names = [os.path.join(outdir, n) for n in ("StackPolynomials.h", "TraceBankPolynomials.h")]
    subprocess.run(["clang-format", "-i", "--style=file:" + os.path.join(here, "..", "..", ".clang-format")] + names,
                   check=True)


if __name__ == "__main__":
    main()
