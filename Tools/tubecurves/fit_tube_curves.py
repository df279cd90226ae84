#!/usr/bin/python3
"""Fits the tube-curve models of the modelled amps and writes their constants.

Every tabulated curve of the preamps and the power amp is sampled, at first use, from a
Koren tube model in the circuit of its stage (Source/amps/tubes/TubeCurveModels.cpp holds the
same equations). This tool chooses the free constants of each curve so that the curve keeps
what the amp's design fixes: its grid, its end values (so the straight continuations outside
the grid meet it), the rest point of its stage and, for the first Uber stage, the published
current values. It writes Source/amps/tubes/FittedTubeCurves.h.

Run:  /usr/bin/python3 Tools/tubecurves/fit_tube_curves.py [output header]
Deterministic: plain bisections in double precision, no random start.
"""

import math
import os
import subprocess
import sys

STYLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".clang-format")

# Koren constants of the families (mu is fitted per curve for the triodes).
TRIODE = dict(x=1.4, kp=400.0, kvb=300.0)
PENTODES = {
    # mu, x, kg1, kp, kvb
    "EL34": (11.0, 1.35, 650.0, 60.0, 24.0),
    "6L6": (8.7, 1.35, 1460.0, 48.0, 12.0),
    "KT88": (8.8, 1.35, 730.0, 32.0, 16.0),
    "KT77": (10.5, 1.35, 700.0, 55.0, 20.0),
    "EL84": (19.0, 1.35, 600.0, 200.0, 40.0),
}

# Grid-current law of the preamp stages (A/V^2), knee at 5 V.
GRID_K = 2.152147111422227e-4

# Kinds, as TubeCurveModels.h numbers them.
CURRENT, PLATE, INVERTING, FOLLOWER, POWER = 0, 1, 2, 3, 4


def softplus(z):
    return z if z > 40.0 else math.log1p(math.exp(z))


def koren_triode(vgk, vpk, mu, kg1):
    if not vpk > 0.0:
        return 0.0
    e1 = vpk / TRIODE["kp"] * softplus(TRIODE["kp"] * (1.0 / mu + vgk / math.sqrt(TRIODE["kvb"] + vpk * vpk)))
    return 2.0 * e1 ** TRIODE["x"] / kg1 if e1 > 0.0 else 0.0


def koren_pentode(vg1, vg2, vp, tube):
    mu, x, kg1, kp, kvb = tube
    if not vp > 0.0:
        return 0.0
    e1 = vg2 / kp * softplus(kp * (1.0 / mu + vg1 / vg2))
    return 2.0 * e1 ** x / kg1 * math.atan(vp / kvb) if e1 > 0.0 else 0.0


def solve_increasing(h, lo, hi):
    """The root of h, increasing on [lo, hi] with h(lo) <= 0 <= h(hi): Illinois steps."""
    flo, fhi = h(lo), h(hi)
    if flo >= 0.0:
        return lo
    if fhi <= 0.0:
        return hi
    side = 0
    for _ in range(200):
        m = (lo * fhi - hi * flo) / (fhi - flo)
        if not (lo < m < hi):
            m = 0.5 * (lo + hi)
        fm = h(m)
        if fm == 0.0 or hi - lo <= 1e-16 * max(1.0, abs(hi)):
            return m
        if fm < 0.0:
            lo, flo = m, fm
            if side == -1:
                fhi *= 0.5
            side = -1
        else:
            hi, fhi = m, fm
            if side == 1:
                flo *= 0.5
            side = 1
        if abs(hi - lo) <= 1e-15 * max(abs(hi), 1e-300):
            break
    return 0.5 * (lo + hi)


def loadline_current(u, vb, rl, mu, kg1):
    """Plate current of a triode on the load line vp = vb - rl * i."""
    return solve_increasing(lambda i: i - koren_triode(u, vb - rl * i, mu, kg1), 0.0, vb / rl)


def grid_node(x, gs):
    """Grid-to-cathode voltage of a grid fed from x through conductance gs (the stages' grid law)."""
    if not x > 0.0:
        return x
    u = (math.sqrt(gs * gs + 4.0 * GRID_K * gs * x) - gs) / (2.0 * GRID_K)
    if u >= 5.0:
        u = (gs * x + 25.0 * GRID_K) / (10.0 * GRID_K + gs)
    return u


def inverting_current(c, x):
    """Plate current of a common-cathode stage with an unbypassed cathode resistor rk: its
    grid conducts against the cathode, which rises with the current."""
    vb, rl, rk, gs, bias = c["vb"], c["rl"], c["rk"], c["gs"], c["bias"]
    if rk == 0.0:
        return loadline_current(grid_node(x, gs) + bias, vb, rl, c["mu"], c["kg1"])
    return solve_increasing(
        lambda i: i - koren_triode(grid_node(x - rk * i, gs) + bias, vb - (rl + rk) * i, c["mu"], c["kg1"]), 0.0,
        vb / (rl + rk))


def raw(c, x):
    """The curve's model before its end correction; c is a dict of constants."""
    k = c["kind"]
    if k in (CURRENT, PLATE):
        i = loadline_current(x, c["vb"], c["rl"], c["mu"], c["kg1"]) * max(0.0, 1.0 - c["alpha"] * max(0.0, x))
        return i if k == CURRENT else c["vb"] - c["rl"] * i
    if k == INVERTING:
        return c["vb"] - c["rl"] * inverting_current(c, x)
    if k == FOLLOWER:
        rk, vb = c["rl"], c["vb"]
        i = solve_increasing(lambda i: i - koren_triode(x - rk * i, vb - rk * i, c["mu"], c["kg1"]), 0.0, vb / rk)
        return rk * i
    tube = PENTODES[c["tube"]]
    vs, rl = c["vb"], c["rl"]
    g = grid_node(x, c["gs"])
    i = solve_increasing(lambda i: i - koren_pentode(g, vs, vs - rl * i, tube), 0.0, vs / rl)
    return vs - rl * i


def corrected(c, x):
    """The curve as tabulated: additive line (current, plate, power) or rescaling (transfer)
    so that it takes the design's values at both interval bounds."""
    lo, hi = c["lower"], c["upper"]
    if c["kind"] in (INVERTING, FOLLOWER):
        rl, ru = raw(c, lo), raw(c, hi)
        if ru == rl:
            return c["yl"]
        return c["yl"] + (c["yu"] - c["yl"]) * (raw(c, x) - rl) / (ru - rl)
    p = c["yl"] - raw(c, lo)
    q = (c["yu"] - raw(c, hi) - p) / (hi - lo)
    return raw(c, x) + p + q * (x - lo)


def bisect(f, lo, hi, iterations=100, scan=48):
    """Root of f on [lo, hi] by bisection in log space (both bounds positive). The range is
    first scanned from hi downward and the first change of sign is taken, so that a curve
    whose correction folds it back picks the branch nearest the upper bound."""
    points = [hi * (lo / hi) ** (k / scan) for k in range(scan + 1)]
    values = [f(x) for x in points]
    for k in range(scan):
        if (values[k] < 0.0) != (values[k + 1] < 0.0):
            hi, lo = points[k], points[k + 1]
            break
    flo = f(lo)
    for _ in range(iterations):
        m = math.sqrt(lo * hi)
        fm = f(m)
        if (fm < 0.0) == (flo < 0.0):
            lo, flo = m, fm
        else:
            hi = m
    return math.sqrt(lo * hi)


def line_at(line, x):
    return line[0] * x + line[1]


# ---------------------------------------------------------------------------------------
# The curves: name, kind, grid start, points, interval (lower, upper), lookup offset and
# scale when stored with the table, the outside lines (slope, intercept) at both ends and
# the stage constants the fit keeps.

TABLES = []


def triode(name, start, n, lower, upper, below, above, vb, rl, ip0, vk0, m=1.0, plate=None):
    t = dict(name=name, kind=CURRENT, start=start, n=n, lower=lower, upper=upper, vb=vb, rl=rl,
             yl=line_at(below, lower), yu=line_at(above, upper), ip0=ip0, vk0=vk0, alpha=0.0, gs=0.0, bias=0.0, rk=0.0)
    if plate is not None:
        # A plate curve stands for a load the design does not give: the straight load line
        # through the cut-off and the saturated plate voltage at the current the design has at U.
        vcut, vsat = plate
        t["vb"] = vcut
        t["rl"] = (vcut - vsat) / t["yu"]
        TABLES.append(t)
        TABLES.append(dict(t, name=name + "Plate", kind=PLATE, yl=vcut, yu=vsat, shares=name))
        return
    TABLES.append(t)


def transfer(name, start, n, lower, upper, below, above, y0, kind=INVERTING, offset=None, scale=None):
    t = dict(name=name, kind=kind, start=start, n=n, lower=lower, upper=upper,
             yl=line_at(below, lower), yu=line_at(above, upper), y0=y0, alpha=0.0, gs=1.0e-5, bias=0.0, rk=0.0,
             vb=300.0, rl=100000.0, kg1=1060.0)
    if offset is not None:
        t["offset"], t["scale"] = offset, scale
    TABLES.append(t)


Z = lambda v: (0.0, v)

triode("UberA", -3.8, 765, -3.8000000000000025, 72.60000000000015, Z(-2.710505e-20), Z(-2.710505e-20),
       270.912664, 134152.941173, 0.0007996470940466629, 1.4382141979274548)
triode("UberB", -3.9, 621, -3.9000000000000017, 58.100000000000556, Z(3.523657e-19), Z(3.523657e-19),
       286.295085, 75698.676743, 0.0008507364760578615, 2.0401354341915616)
triode("UberC", -4.0, 526, -4.000000000000002, 48.50000000000042, Z(2.710505e-19), Z(2.710505e-19),
       295.918083, 85456.140342, 0.000745786808615865, 2.236801365271433, m=2.0004999999999997)
transfer("UberD", -3.8, 55, -3.800000000000002, 1.6000000000000008, Z(268.9236332080711), Z(124.68814045907794),
         180.79780366566303)
transfer("UberE", -383.0, 7661, -383.0000000000186, 383.0000000000186, (0.01747348605736712, 0.7951553907876598),
         (0.4914076230123802, 86.8035174903146), 4.4093321757580055, FOLLOWER, 383.000000000019, 9.999999999998)

triode("Evh5153A", -3.5, 707, -3.500000000000002, 67.10000000000046, Z(0.0), Z(0.0),
       249.736538, 154577.777775, 0.0007033266607090696, 1.264976008469588)
triode("Evh5153B", -4.0, 816, -4.000000000000002, 77.49999999999987, Z(9.486769e-20), Z(9.486769e-20),
       290.130922, 94605.755392, 0.0009551860762072603, 1.7179605687181323)
transfer("Evh5153C", -4.0, 3012, -4.000000000000002, 297.09999999999906, Z(292.75524527040005),
         (0.267943749863885, 41.90453689951894), 278.74755466272427)
triode("Evh5153D", -4.2, 874, -4.200000000000002, 83.09999999999955, Z(1.355253e-19), Z(1.355253e-19),
       311.687945, 185133.33333, 0.0007996684813566365, 1.4382526643104594)
transfer("Evh5153E", -4.3, 3454, -4.300000000000001, 341.00000000000904, Z(320.17513799272706),
         (0.04115551234277378, 4.2100765437853145), 178.1874424885879)

triode("Pv5150A", -4.3, 886, -4.300000000000001, 84.19999999999949, Z(-1.084202e-19), Z(-1.084202e-19),
       319.23304, 91983.934423, 0.0010464884838926642, 1.9061721018080926)
triode("Pv5150B", -4.5, 923, -4.5, 87.69999999999929, Z(-1.761829e-19), Z(-1.761829e-19),
       333.131497, 95450.573245, 0.0010779046805947201, 1.9633965038154808)
transfer("Pv5150C", -4.5, 3446, -4.5, 340.0000000000088, Z(337.63118264945325),
         (0.39357438811967005, 69.95325104870291), 329.81408539264777)
triode("Pv5150D", -4.6, 961, -4.6, 91.39999999999908, Z(-8.131516e-20), Z(-8.131516e-20),
       347.674809, 185153.33333, 0.00088131092087687655, 1.6053022238194299)
transfer("Pv5150E", -4.8, 3849, -4.799999999999999, 380.0000000000179, Z(362.14323072099336),
         (0.04123936288308045, 4.561524290446741), 199.80896454819327)
# The design's curve ends (361.93 V and about 52.26 V); the stage continues with them.
transfer("Pv5150F", -52.3, 4324, -52.30000000000047, 380.0000000000179, Z(361.9302455954624), Z(52.2604),
         271.58147357277426)

triode("TCrownA", -4.9, 1045, -4.899999999999999, 99.49999999999862, Z(-1.626303e-19), Z(1.626303e-19),
       374.996236, 182127.868849, 0.00095824997656974802, 1.7234711808808798)
triode("TCrownB", -5.1, 1075, -5.099999999999998, 102.29999999999846, Z(-2.168404e-19), Z(-2.168404e-19),
       386.050848, 95430.573245, 0.0012485271925300079, 2.2455525045502975)
transfer("TCrownC", -5.1, 3992, -5.099999999999998, 394.0000000000211, Z(391.29669859718797),
         (0.03199927196759927, 147.05814693330763), 382.37580396790202)
triode("TCrownD", -4.5, 56, -4.5, 1.0000000000000007, Z(0.0), (0.00020172194592296, 0.001671562965608),
       0.0, 0.0, 0.001006866302184503, 1.810910615439737, plate=(338.553435168509, 134.21938562522928))

triode("Vh4A", -4.6, 800, -4.6, 75.3, Z(1.897354e-19), Z(1.897354e-19),
       343.887677, 98974.193544, 0.00099565821063830082, 2.1882598036050642)
triode("Vh4B", -4.4, 2330, -4.400000000000001, 228.4999999999913, Z(-1.084202e-19), Z(-1.084202e-19),
       330.557105, 97454.193548, 0.0015691961008613849, 1.0667546572817173)
triode("Vh4C", -4.2, 42, -4.200000000000002, -0.10000000000000014, Z(0.0), (0.0005342511383477, 0.00213346663875317),
       0.0, 0.0, 0.0015691837378961108, 1.0667462528185565, plate=(299.67062260581423, 130.85408102785993))
transfer("Vh4E", -4.3, 206, -4.300000000000001, 16.199999999999964, Z(316.7757138319132), Z(94.52604124532492),
         177.00001223186979)

triode("BassmanA", -4.2, 1837, -4.200000000000002, 179.3999999999941, Z(2.981556e-19), Z(2.981556e-19),
       311.94569, 91729.090908, 0.001436166199995044, 1.1771854098363712)
transfer("BassmanB", -3.8, 58, -3.800000000000002, 1.900000000000001, Z(275.35273331864664), Z(113.7152399786324),
         181.94438396581162)

triode("Ac30A", -3.7, 899, -3.7000000000000024, 86.09999999999938, Z(-1.084202e-19), Z(-1.084202e-19),
       269.483001, 154277.777776, 0.0008111494453567108, 1.2161161099808748)
triode("Ac30B", -3.3, 43, -3.300000000000002, 0.8999999999999998, Z(0.0), (0.00054098703226895, 0.00187061604323024),
       0.0, 0.0, 0.000971333471021258, 1.4562720704958594, plate=(229.12011449837317, 60.03476484669706))

transfer("SvtA", -3.7, 88, -3.700000000000002, 4.999999999999999, Z(260.10425414617634), Z(67.82152162060835),
         212.12263145169064)
transfer("SvtB", -4.8, 3719, -4.799999999999999, 367.00000000001495, Z(360.74837242396956),
         (-0.1562829521517628, 134.5185248202746), 294.2416960832097)
transfer("SvtC", -267.1, 5343, -267.09999999999224, 267.09999999999224, (0.02796467668638311, 1.1535780670644378),
         (0.4124930578944003, 84.6863586811913), 3.6335899727980303, FOLLOWER, 267.099999999992, 9.999999999998)

triode("WizardA", -4.4, 637, -4.4, 59.20000000000057, Z(-6.776264e-21), Z(-6.776264e-21),
       328.560453, 96330.573241, 0.0008535005927244706, 2.306758358714707)
transfer("WizardB", -16.6, 3507, -16.599999999999966, 334.00000000000745, Z(330.72954620809907),
         (0.00747344048668993, 50.08900415213018), 299.9872805643078)
transfer("WizardC", -11.2, 148, -11.199999999999976, 3.5000000000000027, (-6.282335e-09, 290.38093192046847),
         (-1.848264e-09, 130.51125656306272), 195.76688483478006)

triode("BrevickA", -12.9, 721, -12.899999999999972, 59.10000000000057, Z(8.673617e-19),
       (-1.108780804445e-05, 0.00406261667410279), 256.36409, 63546.816479, 0.00124517879642921, 1.2451787970195947)
triode("BrevickB", -13.6, 728, -13.599999999999968, 59.10000000000057, (8.673617e-18, 1.18937e-16),
       (-1.505731716701e-05, 0.0039504845185897), 272.815068, 70249.999998, 0.00106191782943993, 1.592876744167046)
triode("BrevickC", -11.7, 709, -11.699999999999974, 59.10000000000057, Z(1.626303e-19),
       (-1.509564530524e-05, 0.00154968992874217), 222.987808, 154649.475849, 0.00046466246253627,
       1.5333861264055504)
triode("BrevickD", -13.1, 132, -13.09999999999997, 6.383782e-16, (6.836179e-18, 9.128103e-17),
       (0.00060924165372699, 0.00201985603534823), 0.0, 0.0, 0.0010663759752652, 1.5995639629043092,
       plate=(262.77986664209584, 125.473732555254))
transfer("BrevickE", -17.0, 3251, -16.99999999999997, 308.00000000000153, Z(0.06023990789824655),
         (0.07592064016675387, 2.2895276294361135), 1.2650380658632139, FOLLOWER)
triode("BrevickF", -13.1, 723, -13.099999999999971, 59.10000000000057, Z(5.14996e-19),
       (-6.8865840198e-06, 0.00170438528975162), 256.523073, 154277.77778, 0.00076577246581975, 1.1486587021042645)

POWER_ROWS = [
    # tube, curve, start, upper, points, scale, c_low, m, c_high
    ("EL34", "A", -185.0, 248.99999999998388, 4341, 10.000000000001, 404.9999999998775, -0.00906882650014092, 5.874011826184976),
    ("EL34", "B", -202.0, 212.99999999998496, 4151, 10.000000000001, 404.9999999998775, -0.01215390938329522, 6.571033373802867),
    ("6L6", "A", -228.0, 248.99999999998144, 4771, 10.000000000001, 404.9999999998775, -0.00874969714990176, 5.901178867970083),
    ("6L6", "B", -248.0, 212.99999999998235, 4611, 10.000000000001, 404.9999999998775, -0.01201401015986716, 6.688067879166891),
    ("KT88", "A", -325.0, 248.9999999999955, 5741, 9.999999999998, 404.9999999996169, -0.00548563682259338, 3.966404468700601),
    ("KT88", "B", -356.0, 213.0000000000046, 5691, 9.999999999998, 404.9999999999079, -0.00743048927103682, 4.423587193220125),
    ("KT77", "A", -174.0, 248.9999999999845, 4231, 10.000000000001, 404.9999999998775, -0.0080118298185954, 5.056780696172897),
    ("KT77", "B", -190.0, 212.99999999998565, 4031, 10.000000000001, 404.9999999998775, -0.01095210281799437, 5.690151147086095),
    ("EL84", "A", -106.0, 248.99999999998838, 3551, 10.000000000001, 404.99999999995026, -0.00966647447796342, 5.631488637906479),
    ("EL84", "B", -116.0, 212.99999999998985, 3291, 10.000000000001, 404.99999999995026, -0.01268641153040556, 6.2304567172729),
]
POWER_LOW_SLOPE = -5.684342e-13

for tube, half, start, upper, n, scale, clow, m, chigh in POWER_ROWS:
    TABLES.append(dict(name="Power" + tube + half, kind=POWER, tube=tube, start=start, n=n, lower=start,
                       upper=upper, offset=-start, scale=scale, yl=POWER_LOW_SLOPE * start + clow,
                       yu=m * upper + chigh, vb=405.0, rl=1000.0, gs=2.0e-4, alpha=0.0, bias=0.0, rk=0.0, mu=0.0, kg1=0.0))


# ---------------------------------------------------------------------------------------
# Fitting.

def fit_current(t, eps):
    """mu and kg1 so that the corrected curve passes the stage's rest current at -Vk0 and the
    raw curve has fallen to eps of it at the grid start (the cut-off)."""
    if t["upper"] > 5.0:
        # Above the grid's own conduction the plate gives current to the grid: a straight
        # fall that reaches the design's value at U.
        sat = t["vb"] / t["rl"]
        t["alpha"] = max(0.0, (1.0 - max(t["yu"], 0.0) / sat) / t["upper"])
    ip0, u0 = t["ip0"], -t["vk0"]

    def kg1_for(mu):
        t["mu"] = mu
        return bisect(lambda kg1: (t.update(kg1=kg1), corrected(t, u0) - ip0)[1], 1.0, 1.0e6, 80)

    def cutoff(mu):
        t["kg1"] = kg1_for(mu)
        return raw(t, t["lower"]) / raw(t, u0) - eps

    mu = bisect(cutoff, 20.0, 400.0, 60)
    t["mu"], t["kg1"] = mu, kg1_for(mu)
    if abs(corrected(t, u0) - ip0) > 1.0e-6 * ip0:
        # A heavy load (about 185 kOhm) leaves no mu with both; the curve then comes as close
        # to the rest current as the model allows (the stage derives its own rest point).
        t["mu"] = 400.0
        scan = [10.0 ** (e / 100.0) for e in range(0, 600)]
        t["kg1"] = max(scan, key=lambda k: (t.update(kg1=k), corrected(t, u0))[1])


def fit_bias(t):
    """The grid bias that puts the corrected curve through the stage's rest output at 0 V."""
    # A degenerated stage's cathode sits far above its grid: its bias reaches far up.
    lo, hi = -40.0, 10.0 + 0.005 * t["rk"]
    f = lambda b: (t.update(bias=b), corrected(t, 0.0) - t["y0"])[1]
    for _ in range(80):
        m = 0.5 * (lo + hi)
        if f(m) > 0.0:
            lo = m
        else:
            hi = m
    t["bias"] = 0.5 * (lo + hi)


def fit_transfer(t, eps):
    """The curve through the stage's rest output at 0 V: a common-cathode stage (mu 100, its
    grid fed through 100 kOhm) by its grid bias, a cathode follower by its mu.

    A common-cathode stage also keeps its cut-off at the grid start, as the triode curves do:
    the current there has fallen to eps of the rest current. Without a cathode resistor a
    curve that reaches far below 0 V (a cold, degenerated stage) would be cut off over most
    of its range and fall in a few volts around its rest point: a slope there of tens where
    the design's ends and rest value give a few. The unbypassed cathode resistor rk that
    spreads the fall to the grid start is fitted with the bias."""
    if t["kind"] == INVERTING:
        t["mu"] = 100.0
        # Short curves stand for a grid driven from a low source: no clamp within their range.
        t["gs"] = 1.0e-5 if t["upper"] > 20.0 else 1.0e-2

        def ratio(rk):
            t["rk"] = rk
            fit_bias(t)
            if abs(corrected(t, 0.0) - t["y0"]) > 1.0e-6 * t["y0"]:
                return None
            return inverting_current(t, t["lower"]) / inverting_current(t, 0.0) - eps

        # Only a curve whose grid conducts within its range (a long one) can reach past the
        # few volts an undegenerated stage takes from rest to cut-off. The ratio rises with
        # rk; the first resistor of a scan that reaches eps bounds the bisection.
        t["rk"] = 0.0
        if t["upper"] > 20.0 and ratio(0.0) < 0.0:
            lo, hi = 1.0, None
            for e in range(0, 121):
                rk = 10.0 ** (e / 20.0)
                r = ratio(rk)
                if r is None:
                    break
                if r > 0.0:
                    hi = rk
                    break
                lo = rk
            if hi is not None:
                for _ in range(60):
                    m = math.sqrt(lo * hi)
                    r = ratio(m)
                    if r is not None and r > 0.0:
                        hi = m
                    else:
                        lo = m
                t["rk"] = hi
        fit_bias(t)
    else:
        t["mu"] = bisect(lambda mu: (t.update(mu=mu), corrected(t, 0.0) - t["y0"])[1], 1.0, 2000.0, 80)


def fit_power(t):
    """The load so that the raw curve saturates at the design's value at the last grid point."""
    t["rl"] = bisect(lambda rl: (t.update(rl=rl), raw(t, t["upper"]) - t["yu"])[1], 10.0, 1.0e5, 80)


def uber_cutoff_ratio():
    """The cut-off ratio of the one stage whose currents the design publishes: mu and kg1 of
    UberA fitted to 0.00145939 A at 0 V and 0.000168824 A at -3 V."""
    t = dict(next(x for x in TABLES if x["name"] == "UberA"))
    t["alpha"] = (1.0 - max(t["yu"], 0.0) / (t["vb"] / t["rl"])) / t["upper"]

    def kg1_for(mu):
        t["mu"] = mu
        return bisect(lambda kg1: (t.update(kg1=kg1), corrected(t, 0.0) - 0.00145939)[1], 1.0, 1.0e6, 80)

    def at3(mu):
        t["kg1"] = kg1_for(mu)
        return 0.000168824 - corrected(t, -3.0)

    mu = bisect(at3, 3.0, 500.0, 60)
    t["mu"], t["kg1"] = mu, kg1_for(mu)
    return raw(t, t["lower"]) / raw(t, -t["vk0"])


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "Source/amps/tubes/FittedTubeCurves.h"
    eps = uber_cutoff_ratio()
    fitted = {}
    for t in TABLES:
        if "shares" in t:
            base = fitted[t["shares"]]
            for k in ("mu", "kg1", "alpha", "vb", "rl"):
                t[k] = base[k]
        elif t["kind"] == CURRENT:
            fit_current(t, eps)
        elif t["kind"] in (INVERTING, FOLLOWER):
            fit_transfer(t, eps)
        else:
            fit_power(t)
        fitted[t["name"]] = t
        check = ""
        if t["kind"] == CURRENT:
            check = "Ip(-Vk0) %.6g (design %.6g)" % (corrected(t, -t["vk0"]), t["ip0"])
        elif t["kind"] in (INVERTING, FOLLOWER):
            check = "y(0) %.6g (design %.6g) rk %.6g slope(0) %.4g" % (
                corrected(t, 0.0), t["y0"], t["rk"] if "rk" in t else 0.0,
                (corrected(t, 1.0e-4) - corrected(t, -1.0e-4)) / 2.0e-4)
        print("%-14s mu %-10.5g kg1 %-10.5g rl %-10.5g alpha %-8.3g %s" % (t["name"], t["mu"], t["kg1"], t["rl"],
                                                                           t["alpha"], check), file=sys.stderr)

    lines = [
        "#pragma once",
        "",
        "// Generated by Tools/tubecurves/fit_tube_curves.py; do not edit. Rerun the tool after",
        "// changing a curve's model or its design values.",
        "",
        "#include \"amps/tubes/TubeCurveModels.h\"",
        "",
        "namespace Tavrin::TubeCurves",
        "{",
        "",
        "// The Uber stage A cut-off ratio the triode fits share: %.17g" % eps,
        "inline constexpr CurveConstants fittedCurves[] = {",
    ]
    kinds = ["CurveKind::current", "CurveKind::plate", "CurveKind::inverting", "CurveKind::follower",
             "CurveKind::power"]
    tubes = {"EL34": 0, "6L6": 1, "KT88": 2, "KT77": 3, "EL84": 4}
    for t in TABLES:
        offset = t.get("offset", -t["start"])
        scale = t.get("scale", 10.0)
        lines.append("    { \"%s\", %s, %.17g, %d, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g,"
                     " %.17g, %.17g, %.17g, %.17g, %d, %.17g }," % (
                         t["name"], kinds[t["kind"]], t["start"], t["n"], offset, scale, t["lower"], t["upper"],
                         t["yl"], t["yu"], t["mu"], t["kg1"], t["vb"], t["rl"], t["gs"], t["alpha"], t["bias"],
                         tubes.get(t.get("tube", ""), -1), t.get("rk", 0.0)))
    lines += ["};", "", "}", ""]
    with open(out, "w") as f:
        f.write("\n".join(lines))
    # The tree's one format, so a rerun leaves the committed header unchanged.
    try:
        subprocess.run(["clang-format", "-i", "--style=file:" + STYLE, out], check=True)
    except (OSError, subprocess.CalledProcessError):
        print("clang-format not run: format %s before committing it" % out, file=sys.stderr)


if __name__ == "__main__":
    main()
