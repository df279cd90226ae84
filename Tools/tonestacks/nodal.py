"""Symbolic nodal analysis of passive tone-stack netlists.

A netlist is a list of branches (kind, name, node, node) with kind "R" or "C"; node "in"
is the driven input, "0" ground. The transfer function from "in" to the output node comes
from the admittance matrix (conductances G and capacitances C, so every entry is a
polynomial) by fraction-free elimination, then is multiplied through by the product of all
resistances so that numerator and denominator become polynomials in the resistances:
every branch admittance enters a nodal determinant at most once, so each monomial of
conductances turns into the product of the resistances it lacks. A resistance of 0 (a
wire) is then simply a substitution.
"""

import sympy
from sympy.polys.rings import ring
from sympy.polys.domains import QQ


def transfer_function(branches, output):
    nodes = []
    for _, _, a, b in branches:
        for n in (a, b):
            if n not in ("in", "0") and n not in nodes:
                nodes.append(n)
    index = {n: i for i, n in enumerate(nodes)}

    rnames = [name for kind, name, _, _ in branches if kind == "R"]
    cnames = [name for kind, name, _, _ in branches if kind == "C"]
    gnames = ["G_" + r for r in rnames]
    R, *gens = ring(",".join(["s"] + gnames + cnames), QQ)
    s = gens[0]
    sym = dict(zip(gnames + cnames, gens[1:]))

    n = len(nodes)
    Y = [[R.zero for _ in range(n)] for _ in range(n)]
    rhs = [R.zero for _ in range(n)]
    for kind, name, a, b in branches:
        y = sym["G_" + name] if kind == "R" else s * sym[name]
        ia, ib = index.get(a), index.get(b)
        if ia is not None:
            Y[ia][ia] += y
        if ib is not None:
            Y[ib][ib] += y
        if ia is not None and ib is not None:
            Y[ia][ib] -= y
            Y[ib][ia] -= y
        # The input is a voltage source of 1: its branches feed the other node.
        if a == "in" and ib is not None:
            rhs[ib] += y
        if b == "in" and ia is not None:
            rhs[ia] += y

    den = bareiss([row[:] for row in Y])
    out = index[output]
    M = [row[:] for row in Y]
    for i in range(n):
        M[i][out] = rhs[i]
    num = bareiss(M)

    # Conductance monomials to resistance monomials.
    allr = sympy.symbols(rnames)
    csyms = sympy.symbols(cnames)
    ssym = sympy.Symbol("s")

    def to_r_form(poly):
        expr = 0
        ng = len(gnames)
        for monom, coeff in poly.terms():
            es, eg, ec = monom[0], monom[1 : 1 + ng], monom[1 + ng :]
            assert all(e <= 1 for e in eg), "a conductance twice in one term"
            term = sympy.Rational(coeff.numerator, coeff.denominator) * ssym**es
            for r, e in zip(allr, eg):
                if e == 0:
                    term *= r
            for c, e in zip(csyms, ec):
                term *= c**e
            expr += term
        return expr

    return to_r_form(num), to_r_form(den)


def bareiss(M):
    n = len(M)
    sign = 1
    prev = None
    for k in range(n - 1):
        if M[k][k] == 0:
            for i in range(k + 1, n):
                if M[i][k] != 0:
                    M[k], M[i] = M[i], M[k]
                    sign = -sign
                    break
            else:
                return M[0][0].ring.zero
        for i in range(k + 1, n):
            for j in range(k + 1, n):
                v = M[i][j] * M[k][k] - M[i][k] * M[k][j]
                if prev is not None:
                    v = v.exquo(prev)
                M[i][j] = v
        prev = M[k][k]
    return sign * M[n - 1][n - 1]
