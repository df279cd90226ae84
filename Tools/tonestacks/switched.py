"""The switched trace-bank members whose closed forms are only partly known.

Both stacks are modelled as networks whose few unknown component values are fitted to the
known reference points: the coefficients at the given knob and switch settings and the
known polynomials (Soldano a0, b1 and b5; Mesa a0 and b1), sampled at a few settings.

    /usr/bin/python3 Tools/tonestacks/switched.py      re-runs both fits and prints them

The Soldano network (found by matching the structure of the known polynomials): the
Marshall-type FMV stack driven straight from the source (slope 47 k, treble 470 p, bass
and middle 22 n; treble 250 k, bass 1 M as a variable resistor in series with the upper
leg of the 25 k middle pot, whose wiper takes the middle capacitor), its treble wiper
loaded by the unused volume pot (1 M, wiper open) and feeding the selected volume pot
(1 M); that pot's wiper is loaded by a resistance and two series RC branches to ground (the
next stage's input). The term counts of every coefficient match the known ones.
"""

import math
import os
import sys

import sympy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from nodal import transfer_function  # noqa: E402

B, M, T, V, s = sympy.symbols("B M T V s")

# The Marshall-type stack both members start from, driven straight from the source.
MARSHALL_STACK = [
    ("C", "C1", "in", "A"),
    ("R", "R1", "in", "X"),
    ("R", "Rt1", "A", "W"),
    ("R", "Rt2", "W", "Bn"),
    ("C", "C2", "X", "Bn"),
    ("R", "Rbm", "Bn", "MW"),
    ("R", "Rm2", "MW", "0"),
    ("C", "C3", "X", "MW"),
]

SOLDANO_BRANCHES = MARSHALL_STACK + [
    ("R", "Rw", "W", "0"),
    ("R", "Rv1", "W", "V"),
    ("R", "Rv2", "V", "0"),
    ("R", "RL", "V", "0"),
    ("R", "Rx", "V", "N1"),
    ("C", "Cx", "N1", "0"),
    ("R", "Ry", "V", "N2"),
    ("C", "Cy", "N2", "0"),
]

SOLDANO_SECTIONS = {
    "Rt1": (1 - T) * 250000,
    "Rt2": T * 250000,
    "Rbm": B * 1000000 + (1 - M) * 25000,
    "Rm2": M * 25000,
    "Rv1": (1 - V) * 1000000,
    "Rv2": V * 1000000,
    "Rw": sympy.Integer(1000000),
}

SOLDANO_NOMINAL = {"C1": 470e-12, "C2": 22e-9, "C3": 22e-9, "R1": 47000.0}

# The fit's result (run this file to reproduce it); "scale" turns the network's natural
# polynomials into the reference's.
SOLDANO_FITTED = {
    "RL": 2255570.56744,
    "Rx": 62259.7959123,
    "Cx": 4.8237474051e-11,
    "Ry": 18719.4336291,
    "Cy": 3.95589123425e-12,
    "scale": 1.55740669151e17,
}


SOLDANO_TERM_COUNTS = ([9, 27, 39, 45, 45, 45], [0, 4, 6, 8, 8, 6])


def soldano_fitted_polynomials():
    """Denominator and numerator coefficient lists (ascending s) in B, M, T, V."""
    num, den = soldano_polynomials()
    values = {sympy.Symbol(k): sympy.Float(v, 17) for k, v in SOLDANO_NOMINAL.items()}
    values.update({sympy.Symbol(k): sympy.Float(v, 17) for k, v in SOLDANO_FITTED.items() if k != "scale"})
    scale = sympy.Float(SOLDANO_FITTED["scale"], 17)
    dp = sympy.Poly(sympy.expand(den.subs(values) * scale), s)
    npoly = sympy.Poly(sympy.expand(num.subs(values) * scale), s)
    a = [sympy.expand(dp.coeff_monomial(s**k)) for k in range(6)]
    b = [sympy.expand(npoly.coeff_monomial(s**k)) for k in range(6)]
    counts = ([len(sympy.Add.make_args(e)) if e != 0 else 0 for e in a],
              [len(sympy.Add.make_args(e)) if e != 0 else 0 for e in b])
    assert counts == SOLDANO_TERM_COUNTS, counts
    return a, b


def audio10(x):
    return (x + x) * 0.1 if x <= 0.5 else (x - 0.5) * 1.8 + 0.1


def soldano_polynomials():
    num, den = transfer_function(SOLDANO_BRANCHES, "V")
    subs = {sympy.Symbol(k): e for k, e in SOLDANO_SECTIONS.items()}
    return sympy.expand(num.subs(subs)), sympy.expand(den.subs(subs))


def soldano_data():
    data = []
    p1 = (audio10(0.5), 0.5, 0.5, audio10(0.5))
    p2 = (audio10(0.2), 0.7, 0.9, audio10(0.3))
    a1 = [5.4834e35, 2.61785e33, 1.83157e30, 1.77197e26, 1.24792e21, 2.56126e14]
    b1 = [0, 1.10391e32, 4.57816e28, 8.75892e24, 2.65336e19, 1.91685e12]
    a2 = [5.6907e35, 2.19702e33, 9.99945e29, 7.48188e25, 4.11364e20, 7.40093e13]
    b2 = [0, 4.11276e31, 1.92234e28, 3.65087e24, 1.10582e19, 7.98871e11]
    for p, ra, rb in ((p1, a1, b1), (p2, a2, b2)):
        for k in range(6):
            data.append(("a", k, p, ra[k]))
            if rb[k]:
                data.append(("b", k, p, rb[k]))

    def a0(B, M, T, V):
        return (3.688482e35 + 7.02568e35 * B + 1.75642e35 * T + 1.635275e35 * V + 3.11481e35 * B * V
                + 7.787026e34 * T * V - 1.59634e35 * V * V - 1.557405e35 * B * V * V - 3.893513e34 * T * V * V)

    def b1p(B, M, T, V):
        return 1.973338e32 * V + 7.893351e33 * B * V + 1.932062e32 * M * V + 4.127587e31 * T * V

    def b5p(B, M, T, V):
        return (3.298888e12 * M * V + 5.220463e12 * T * V + 1.319555e14 * B * M * V + 2.088185e14 * B * T * V
                - 3.298888e12 * M * M * V - 5.220463e12 * M * T * V)

    for p in ((0.005, 0.3, 0.2, 0.9), (0.9, 0.8, 0.7, 0.2), (0.4, 0.05, 0.95, 0.5), (0.2, 0.6, 0.1, 0.7)):
        data += [("a", 0, p, a0(*p)), ("b", 1, p, b1p(*p)), ("b", 5, p, b5p(*p))]
    return data


def fit():
    num, den = soldano_polynomials()
    dp, npoly = sympy.Poly(den, s), sympy.Poly(num, s)
    free = ["RL", "Rx", "Cx", "Ry", "Cy"]
    nominal = {sympy.Symbol(k): v for k, v in SOLDANO_NOMINAL.items()}
    args = [sympy.Symbol(n) for n in free] + [B, M, T, V]
    af = [sympy.lambdify(args, dp.coeff_monomial(s**k).subs(nominal), "math") for k in range(6)]
    bf = [sympy.lambdify(args, npoly.coeff_monomial(s**k).subs(nominal), "math") for k in range(6)]
    data = soldano_data()

    def residuals(x):
        vals = [math.exp(v) for v in x[:-1]]
        scale = math.exp(x[-1])
        out = []
        for kind, k, p, ref in data:
            v = (af if kind == "a" else bf)[k](*vals, *p) * scale
            out.append(math.log(v / ref) if v > 0 else 50.0)
        return out

    x0 = [math.log(SOLDANO_FITTED[n]) for n in free] + [math.log(SOLDANO_FITTED["scale"])]
    x, _ = levenberg_marquardt(residuals, x0)
    worst = max(abs(r) for r in residuals(x))
    for n, v in zip(free + ["scale"], x):
        print("%s %.12g" % (n, math.exp(v)))
    print("worst relative error over the reference points: %.3g" % worst)


# ---------------------------------------------------------------------------------------
# Mesa Dual Rectifier, orange channel.
#
# Read off the known coefficients before fitting: a0 and b1 are the natural polynomials
# (products of resistances, no scale) of a Marshall-type stack whose treble wiper drives
# the 1 M volume pot, S1 across the pot's upper leg; with S1 open, a0 / S1 is the stack
# loaded by the whole pot (25 k + B 1 M + T 220 k + 1 M) and b1 gives the three
# capacitors (500 p treble, 20 n bass and middle). The two S1-open settings differ in each
# coefficient by 100 k times 3 nF times the next lower one: S2 is in series with 3 nF. With the
# wiper grounded the denominator splits off (1 + s S2 3 nF): that branch shunts the treble
# wiper. Every reference polynomial, numerator and denominator alike, carries one more
# common factor (1 + s 6.724 us): an RC load on the driving stage (8.2 k, 820 p), which the
# stiff source makes inaudible but which gives the polynomials their fifth order. What is
# left, the slope resistor, fits 47 k. The fit below frees all six values again.

MESA_BRANCHES = MARSHALL_STACK + [
    ("R", "S2", "W", "Q"),
    ("C", "Cs", "Q", "0"),
    ("R", "Rv1", "W", "V"),
    ("R", "S1", "W", "V"),
    ("R", "Rv2", "V", "0"),
    ("R", "Rd", "in", "D"),
    ("C", "Cd", "D", "0"),
]

MESA_SECTIONS = {
    "Rt1": (1 - T) * 220000,
    "Rt2": T * 220000,
    "Rbm": B * 1000000 + (1 - M) * 25000,
    "Rm2": M * 25000,
    "Rv1": (1 - V) * 1000000,
    "Rv2": V * 1000000,
}

# The round values the structure gives, and the fit's polish of them (run this file to
# reproduce it): within 4 ppm of the round values, it brings every reference coefficient
# within one unit of its sixth digit (the round values miss by up to 2.8 units). Both are
# exact rationals, so that terms which cancel in the network cancel in the polynomials.
MESA_ROUND = {
    "C1": "500e-12",
    "C2": "20e-9",
    "C3": "20e-9",
    "Cs": "3e-9",
    "R1": "47000",
    "Rd": "8200",
    "Cd": "820e-12",
}
MESA_FITTED = {
    "C1": "5.000002e-10",
    "C2": "2.000000e-8",
    "C3": "1.999998e-8",
    "Cs": "3.000002e-9",
    "R1": "47000.12",
    "Rd": "8200.007",
    "Cd": "820e-12",
}
MESA_VALUES = {k: sympy.Rational(v) for k, v in MESA_FITTED.items()}

# (S1, S2) of the three reachable switch settings: S1 closed (the player's), both open,
# S2 raised with S1 open.
MESA_SWITCHES = {"Closed": (1, 22000), "Open": (999000000, 22000), "OpenHigh": (999000000, 122000)}

MESA_TERM_COUNTS = ([7, 22, 35, 43, 45, 45], [0, 8, 12, 16, 16, 12])


def mesa_network():
    num, den = transfer_function(MESA_BRANCHES, "V")
    subs = {sympy.Symbol(k): e for k, e in MESA_SECTIONS.items()}
    return sympy.expand(num.subs(subs)), sympy.expand(den.subs(subs))


def mesa_polynomials(setting, network=None):
    """Exact denominator and numerator coefficient lists (ascending s) in B, M, T, V."""
    num, den = network or mesa_network()
    s1, s2 = MESA_SWITCHES[setting]
    values = {sympy.Symbol(k): v for k, v in MESA_VALUES.items()}
    values.update({sympy.Symbol("S1"): sympy.Integer(s1), sympy.Symbol("S2"): sympy.Integer(s2)})
    dp = sympy.Poly(sympy.expand(den.subs(values)), s)
    npoly = sympy.Poly(sympy.expand(num.subs(values)), s)
    a = [sympy.expand(dp.coeff_monomial(s**k)) for k in range(6)]
    b = [sympy.expand(npoly.coeff_monomial(s**k)) for k in range(6)]
    counts = ([len(sympy.Add.make_args(e)) if e != 0 else 0 for e in a],
              [len(sympy.Add.make_args(e)) if e != 0 else 0 for e in b])
    assert counts == MESA_TERM_COUNTS, counts
    return a, b


def mesa_data():
    """(kind, power, (B, M, T, V), (S1, S2), reference, digits) of every known value."""
    mid = (audio10(0.5), 0.5, 0.5, audio10(0.5))
    low = (audio10(0.2), 0.7, 0.9, audio10(0.3))
    refs = [
        (mid, "Closed", [3.01501e11, 1.22442e9, 921202, 189.156, 0.00887357, 5.13913e-8],
         [0, 2.58075e8, 117765, 24.5417, 0.0012968, 7.6454e-9]),
        (low, "Closed", [3.03621e11, 1.06393e9, 561586, 82.564, 0.00171796, 7.98723e-9],
         [0, 1.00477e8, 50708.8, 10.6906, 0.000563942, 3.32381e-9]),
        (mid, "OpenHigh", [1.23407e15, 6.74773e12, 8.12151e9, 2.81519e6, 190.467, 0.00115588],
         [0, 2.86721e11, 2.16853e8, 60839.8, 7.40461, 4.71033e-5]),
        (mid, "Open", [1.23407e15, 6.37751e12, 6.444e9, 1.7003e6, 85.5118, 0.000500053],
         [0, 2.86721e11, 1.30837e8, 27265.8, 1.44075, 8.49403e-6]),
    ]
    data = []
    for p, setting, ra, rb in refs:
        for k in range(6):
            data.append(("a", k, p, MESA_SWITCHES[setting], ra[k], 6))
            if rb[k]:
                data.append(("b", k, p, MESA_SWITCHES[setting], rb[k], 6))

    def a0(B, M, T, V):
        return (2.500102e10 + 1.000001e12 * B + 2.200002e11 * T + 9.75e11 * V - 1e12 * B * V - 2.2e11 * T * V
                - 1e12 * V * V)

    def b1p(B, M, T, V):
        return (5.125005e8 * V + 2.050002e10 * B * V + 5.000005e8 * M * V + 1.100001e8 * T * V - 5.125e8 * V * V
                - 2.05e10 * B * V * V - 5e8 * M * V * V - 1.1e8 * T * V * V)

    for p in ((0.005, 0.3, 0.2, 0.9), (0.9, 0.8, 0.7, 0.2), (0.4, 0.05, 0.95, 0.5), (0.2, 0.6, 0.1, 0.7)):
        data += [("a", 0, p, MESA_SWITCHES["Closed"], a0(*p), 7), ("b", 1, p, MESA_SWITCHES["Closed"], b1p(*p), 7)]
    return data


def fit_mesa():
    """Fits the six free values from a start 30 % away from the round ones, in units of the
    last given digit of each known value, and prints them."""
    num, den = mesa_network()
    dp, npoly = sympy.Poly(den, s), sympy.Poly(num, s)
    free = ["C1", "C2", "C3", "Cs", "R1", "Rd"]
    fixed = {sympy.Symbol("Cd"): sympy.Rational(MESA_ROUND["Cd"])}
    args = [sympy.Symbol(n) for n in free] + [sympy.Symbol("S1"), sympy.Symbol("S2"), B, M, T, V]
    af = [sympy.lambdify(args, dp.coeff_monomial(s**k).subs(fixed), "math") for k in range(6)]
    bf = [sympy.lambdify(args, npoly.coeff_monomial(s**k).subs(fixed), "math") for k in range(6)]
    data = mesa_data()
    units = [10.0 ** (math.floor(math.log10(abs(ref))) + 1 - digits) for *_, ref, digits in data]

    def errors(x):
        vals = [math.exp(v) for v in x]
        return [((af if kind == "a" else bf)[k](*vals, *sw, *p) - ref) / unit
                for (kind, k, p, sw, ref, _), unit in zip(data, units)]

    def report(label, values):
        e = errors([math.log(v) for v in values])
        rel = max(abs(u * unit / d[4]) for u, unit, d in zip(e, units, data))
        six = max(abs(u) for u, d in zip(e, data) if d[5] == 6)
        print("%s: worst %.3g units of the sixth digit of the vectors, %.3g relative over all" % (label, six, rel))

    start = [float(sympy.Rational(MESA_ROUND[n])) * f for n, f in zip(free, (1.3, 0.7, 1.3, 0.7, 1.3, 0.7))]
    x, _ = levenberg_marquardt(errors, [math.log(v) for v in start], iterations=200)
    for n, v in zip(free, x):
        print("%s %.7g" % (n, math.exp(v)))
    report("the round values", [float(sympy.Rational(MESA_ROUND[n])) for n in free])
    report("this fit", [math.exp(v) for v in x])
    report("the committed values", [float(MESA_VALUES[n]) for n in free])


def levenberg_marquardt(f, x, iterations=100, lam=1e-3):
    r = f(x)
    cost = sum(v * v for v in r)
    for _ in range(iterations):
        jac = []
        for j in range(len(x)):
            xp = list(x)
            xp[j] += 1e-7
            jac.append([(a - b) / 1e-7 for a, b in zip(f(xp), r)])
        n = len(x)
        jtj = [[sum(p * q for p, q in zip(jac[i], jac[j])) for j in range(n)] for i in range(n)]
        g = [sum(p * q for p, q in zip(jac[i], r)) for i in range(n)]
        while True:
            a = [[jtj[i][j] + (lam * jtj[i][i] if i == j else 0.0) for j in range(n)] for i in range(n)]
            step = gauss(a, [-v for v in g])
            xn = [p + q for p, q in zip(x, step)]
            rn = f(xn)
            cn = sum(v * v for v in rn)
            if cn < cost:
                x, r, cost, lam = xn, rn, cn, max(lam / 3, 1e-12)
                break
            lam *= 4
            if lam > 1e12:
                return x, cost
    return x, cost


def gauss(a, b):
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for k in range(n):
        p = max(range(k, n), key=lambda i: abs(m[i][k]))
        m[k], m[p] = m[p], m[k]
        for i in range(k + 1, n):
            f = m[i][k] / m[k][k]
            for j in range(k, n + 1):
                m[i][j] -= f * m[k][j]
    x = [0.0] * n
    for i in range(n - 1, -1, -1):
        x[i] = (m[i][n] - sum(m[i][j] * x[j] for j in range(i + 1, n))) / m[i][i]
    return x


if __name__ == "__main__":
    fit()
    fit_mesa()
