# The independent oracle of the decimal tests: reads "LEN OP A B" lines and prints the
# result of Python's decimal module in the context of that interchange format.
import decimal
import sys

contexts = {
    4: decimal.Context(prec=7, Emax=96, Emin=-95, clamp=1, rounding=decimal.ROUND_HALF_EVEN, traps=[]),
    8: decimal.Context(prec=16, Emax=384, Emin=-383, clamp=1, rounding=decimal.ROUND_HALF_EVEN, traps=[]),
    16: decimal.Context(prec=34, Emax=6144, Emin=-6143, clamp=1, rounding=decimal.ROUND_HALF_EVEN, traps=[]),
}

for line in sys.stdin:
    length, op, a, b = line.split()
    ctx = contexts[int(length)]
    x = ctx.create_decimal(a)
    if op == "t":
        r = x
    else:
        y = ctx.create_decimal(b)
        r = {"+": ctx.add, "-": ctx.subtract, "*": ctx.multiply, "/": ctx.divide}[op](x, y)
    # The stored result is a NaN without payload or sign for invalid operations.
    print("NaN" if r.is_nan() else str(r))
