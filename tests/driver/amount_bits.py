#!/usr/bin/env python3
"""Expected f32 bits of the noise amounts, derived without the code under test.

Every double operation is done exactly with fractions and then rounded to the
nearest double (ties to even); every f32 rounding likewise to 24 bits. Nothing
here uses a C conversion, so the table cannot inherit a compiler's mistake.

Prints the rows of kStrengthRows and kGrainRows of tests/driver/amount_bits_test.cpp,
or with --check FILE confirms that FILE holds exactly these rows:
    python3 tests/driver/amount_bits.py
    python3 tests/driver/amount_bits.py --check tests/driver/amount_bits_test.cpp
"""
from fractions import Fraction
import struct
import sys


def round_binary(x, precision, min_exponent):
    """x rounded to the nearest binary number of `precision` bits, ties to even."""
    if x == 0:
        return Fraction(0)
    sign = -1 if x < 0 else 1
    x = abs(x)
    exponent = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** exponent > x:
        exponent -= 1
    exponent = max(exponent, min_exponent)  # subnormals keep the lowest exponent
    quantum = Fraction(2) ** (exponent - precision + 1)
    scaled = x / quantum
    whole = scaled.numerator // scaled.denominator
    rest = scaled - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return sign * whole * quantum


def f64(x):
    return round_binary(Fraction(x), 53, -1022)


def f32(x):
    return round_binary(Fraction(x), 24, -126)


def f32_bits(x):
    """The bit pattern of an exact f32 value (finite, within range)."""
    value = float(x)  # exact: x has 24 significant bits at most
    bits = struct.unpack("<I", struct.pack("<f", value))[0]
    assert Fraction(struct.unpack("<f", struct.pack("<I", bits))[0]) == x
    return bits


DOUBLE_POINT_TWO = f64(Fraction(2, 10))  # the double constant 0.2


def plain_amounts(fixed, strengths):
    """Strengths scaled to a whole turn of hue and 1.0 of lightness or saturation."""
    hue, lightness, saturation = (Fraction(v) for v in strengths)
    if fixed:  # 16.16 values: v * 360 / 65536, v / 65536
        return (f32(f64(f64(hue * 360) / 65536)), f32(f64(lightness / 65536)),
                f32(f64(saturation / 65536)))
    # percentages: v / 100 * 360, v / 100
    return (f32(f64(f64(hue / 100) * 360)), f32(f64(lightness / 100)),
            f32(f64(saturation / 100)))


def grain_radius(num, den, grain_size):
    return f64(f64(f64(Fraction(num) / den) * grain_size) / 65536)


def grain_amounts(fixed, strengths, num, den, grain_size):
    g = grain_radius(num, den, grain_size)
    factor = f64(f64(f64(DOUBLE_POINT_TWO * g) + 1) / Fraction(255, 2))
    return tuple(f32(f64(a * factor)) for a in plain_amounts(fixed, strengths))


# Strength triples (hue, lightness, saturation) as each variant stores them: 16.16
# integers for the fixed-point variant, percentages for the floating one. The
# 60/40/30 rows are the case that lost a rounding in the optimised build.
FIXED_STRENGTHS = [
    (39321, 26214, 19661),   # about 60 %, 40 %, 30 %
    (65536, 65536, 65536),   # 100 %
    (1, 7, 655359),          # the smallest steps and the top of the range
    (12345, 54321, 33333),
]
FLOAT_STRENGTHS = [
    (60.0, 40.0, 30.0),
    (100.0, 100.0, 100.0),
    (0.1, 999.9, 33.3),
    (12.5, 77.7, 3.14159),
]
# Grain radii as the host gives them: (downsample num, den, Grain Size 16.16).
GRAIN_RADII = [
    (1, 1, 0),          # g = 0
    (1, 2, 0x10000),    # g = 0.5
    (1, 1, 0x10000),    # g = 1
    (1, 1, 0x28000),    # g = 2.5
    (1, 3, 0xA0000),    # g = 10/3, inexact
    (1, 1, 0x1999A),    # g just above 1.6
]


def c_double(v):
    return repr(float(v))


def table_rows():
    """The C++ rows, strength rows first, then the Grain rows."""
    rows = []
    for fixed, strengths in ((True, FIXED_STRENGTHS), (False, FLOAT_STRENGTHS)):
        for s in strengths:
            bits = [f32_bits(a) for a in plain_amounts(fixed, s)]
            rows.append("    {%s, {%s}, {0x%08Xu, 0x%08Xu, 0x%08Xu}}," % (
                "kFixed" if fixed else "kFloat", ", ".join(c_double(v) for v in s), *bits))
    for fixed, strengths in ((True, FIXED_STRENGTHS), (False, FLOAT_STRENGTHS)):
        for s in strengths:
            for num, den, size in GRAIN_RADII:
                bits = [f32_bits(a) for a in grain_amounts(fixed, s, num, den, size)]
                rows.append("    {%s, {%s}, {%d, %du}, 0x%X, {0x%08Xu, 0x%08Xu, 0x%08Xu}}," % (
                    "kFixed" if fixed else "kFloat", ", ".join(c_double(v) for v in s),
                    num, den, size, *bits))
    return rows


def main():
    rows = table_rows()
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2]) as source:
            present = [line for line in source.read().splitlines()
                       if line.startswith("    {kFixed") or line.startswith("    {kFloat")]
        if present != rows:
            missing = [r for r in rows if r not in present]
            extra = [r for r in present if r not in rows]
            print("table differs from the derivation; missing:", *missing, "unexpected:", *extra,
                  sep="\n")
            return 1
        print("%d rows match" % len(rows))
        return 0
    print("\n".join(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
