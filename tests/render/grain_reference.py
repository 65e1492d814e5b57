#!/usr/bin/env python3
"""A second, separate implementation of the Grain kind, for cross-checking.

Written from the definitions of the effect, not from the C++ code: the noise
amounts, the noise phase and time keys, the pixel random field, the colour
model and both Grain passes, with a smoothing that leaves the grain image as it
is (the stand-in host's identity smoothing). Python floats are IEEE doubles;
`f32` rounds to the nearest 32-bit float, so every step runs at the precision
the effect gives it.

    python3 tests/render/grain_reference.py          # prints every case's hash
    python3 tests/render/grain_reference.py --check  # exit 1 on a mismatch

The cases and hashes are those of the Grain rows of tests/render/e2e_golden_test.cpp
(FNV-1a 64 of the output bytes, ARGB, row by row) plus the one-pixel case whose
bytes tests/render/e2e_render_test.cpp pins.
"""
import math
import struct
import sys

M32 = 0xFFFFFFFF


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def trunc_i32(x):
    return int(x)  # toward zero; every value here is well inside 32 bits


# --- Parameters to amounts, phase and keys ---------------------------------------

def amounts(fixed, hue, lightness, saturation, grain_radius):
    """hue/lightness/saturation as the variant stores them (16.16 ints or percent)."""
    if fixed:
        plain = (f32(hue * 360.0 / 65536.0), f32(lightness / 65536.0),
                 f32(saturation / 65536.0))
    else:
        plain = (f32(hue / 100.0 * 360.0), f32(lightness / 100.0), f32(saturation / 100.0))
    factor = (0.2 * grain_radius + 1.0) / 127.5
    return tuple(f32(a * factor) for a in plain)


def phase(current_time, step, time_scale, speed_value):
    """Constant Noise Animation Speed (16.16) integrated over the frames."""
    speed = speed_value * 2.0 ** -16
    n = abs(current_time) // step * (1 if current_time >= 0 else -1)
    rem = current_time - n * step
    total = speed * (rem / step)
    for _ in range(max(n, 0)):
        total = total + speed
    return step * total / time_scale


def time_keys(p):
    k = math.floor(p)
    return [13793 * ((k + j) % 2664) for j in (-1, 0, 1, 2)], f32(p - k)


# --- Pixel random field -------------------------------------------------------------

def coord_hash(v):
    h = (v * 366119345 + 572246193) & M32
    h ^= h >> 22
    h = (h * 17) & M32
    h ^= h >> 9
    h = (h * 1025) & M32
    h ^= h >> 2
    h = (h * 129) & M32
    h ^= h >> 12
    return h


def step_state(state):
    return (state * 1103515245 + 12345) & M32


def mix_seed(seed, column_hash, row_hash):
    return step_state(seed ^ column_hash) ^ row_hash


def value_of(q):
    return f32(f32(q) * 2.0 ** -14 - 1.0)


class Stream:
    def __init__(self, seed, column_hash, row_hash):
        self.state = step_state(mix_seed(seed, column_hash, row_hash))

    def next(self):
        self.state = step_state(self.state)
        return value_of((self.state >> 16) & 0x7FFF)


PIXEL_SEED = 1357
GRAIN_DITHER_SEED = 137


def time_blend(column_hash, row_hash, keys, fraction):
    o = step_state(mix_seed(PIXEL_SEED, column_hash, row_hash))
    signed = o - (1 << 32) if o >= 1 << 31 else o
    quotient = abs(signed) // 65536 * (1 if signed >= 0 else -1)
    r = value_of(quotient & 0x7FFF)
    t = f32(r + fraction)
    if t < 0:
        return keys[0], keys[1], f32(t + 1.0)
    if t > 1:
        return keys[2], keys[3], f32(t - 1.0)
    return keys[1], keys[2], t


# --- Colour model -------------------------------------------------------------------

K510 = f32(1.0 / 510.0)
K255 = f32(1.0 / 255.0)


def pixel_to_hls(r, g, b):
    if r > g:
        if r > b:
            hi, lo, case = r, min(g, b), "red"
        else:
            hi, lo, case = b, g, "blue"
    elif g > b:
        hi, lo, case = g, min(r, b), "green"
    else:
        hi, lo, case = b, r, "blue"
    delta, total = hi - lo, hi + lo
    hue = 0.0
    if delta != 0:
        inv = f32(1.0 / delta)
        if case == "red":
            hue = f32(f32(inv * f32(g - b)) * 60.0)
        elif case == "green":
            hue = f32(f32(f32(inv * f32(b - r)) + 2.0) * 60.0)
        else:
            hue = f32(f32(f32(inv * f32(r - g)) + 4.0) * 60.0)
        if hue < 0:
            hue = f32(hue + 360.0)
    lightness = f32(f32(total) * K510)
    chroma = f32(f32(delta) * K255)
    d = f32(0.5 - lightness)
    if d < 0:
        d = -d
    den = f32(1.0 - f32(d + d))
    saturation = f32(chroma / den) if den > 0 else 0.0
    return hue, lightness, saturation


def hue_to_channel(m1, m2, h):
    if h > 360:
        h = f32(h - 360.0)
    elif h < 0:
        h = f32(h + 360.0)
    if h < 60:
        return f32(m1 + f32(f32(f32(m2 - m1) * h) / 60.0))
    if h < 180:
        return m2
    if h < 240:
        return f32(m1 + f32(f32(f32(m2 - m1) * f32(240.0 - h)) / 60.0))
    return m1


def channel_byte(value):
    return trunc_i32(f32(value * 255.0)) & 0xFF


def hls_to_pixel(h, l, s):
    if s == 0:
        v = channel_byte(l)
        return v, v, v
    if l > 0.5:
        m2 = f32(f32(s + l) - f32(s * l))
    else:
        m2 = f32(f32(s + 1.0) * l)
    m1 = f32(f32(l + l) - m2)
    return (channel_byte(hue_to_channel(m1, m2, f32(h + 120.0))),
            channel_byte(hue_to_channel(m1, m2, h)),
            channel_byte(hue_to_channel(m1, m2, f32(h - 120.0))))


def wrap_hue(hue):
    h = hue
    m = trunc_i32(h / 360.0)
    h = h - 360.0 * m
    if h < 0:
        h = h + 360.0
    return f32(h)


def clamp_unit(v):
    if v <= 0:
        return 0.0
    if v >= 1:
        return 1.0
    return v


# --- The two Grain passes -----------------------------------------------------------

def generate_grain(width, height, origin_x, origin_y, keys, fraction):
    grain = {}
    for y in range(height):
        row_hash = coord_hash((y - origin_y) & M32)
        for x in range(width):
            column_hash = coord_hash((x - origin_x) & M32)
            key_a, key_b, t = time_blend(column_hash, row_hash, keys, fraction)
            sa, sb = Stream(key_a, column_hash, row_hash), Stream(key_b, column_hash, row_hash)
            channels = []
            for _ in range(3):
                a, b = sa.next(), sb.next()
                channels.append(trunc_i32(((b - a) * t + a + 1.0) * 127.5) & 0xFF)
            grain[x, y] = channels
    return grain


def combine_grain(pixels, width, height, origin_x, origin_y, grain, amount):
    out = []
    for y in range(height):
        row_hash = coord_hash((y - origin_y) & M32)
        for x in range(width):
            alpha, r, g, b = pixels[y * width + x]
            hls = list(pixel_to_hls(r, g, b))
            dither = Stream(GRAIN_DITHER_SEED, coord_hash((x - origin_x) & M32), row_hash)
            for i in range(3):
                n = f32((grain[x, y][i] - 127) + dither.next())
                hls[i] = f32(f32(n * amount[i]) + hls[i])
            rgb = hls_to_pixel(wrap_hue(hls[0]), clamp_unit(hls[1]), clamp_unit(hls[2]))
            out.append((alpha,) + rgb)
    return out


def render(case):
    width, height = case["size"]
    num, den = case.get("downsample", (1, 1))
    g = (num / den) * case["grain_size"] / 65536.0
    amount = amounts(case["fixed"], *case["strengths"], g)
    time = case["time"]
    keys, fraction = time_keys(phase(time["current"], time["step"], time["scale"],
                                     time["speed"]))
    grain = generate_grain(width, height, *case["origin"], keys, fraction)
    return combine_grain(case["pixels"], width, height, *case["origin"], grain, amount)


# --- Cases ---------------------------------------------------------------------------

def pattern_input(width, height):
    """The end-to-end tests' patterned input, pixels as (alpha, red, green, blue)."""
    return [((x * 37 + y * 91) & 255, (x * 53 + y * 17 + 11) & 255,
             (x * 29 + y * 71 + 101) & 255, (x * 13 + y * 43 + 200) & 255)
            for y in range(height) for x in range(width)]


def fnv1a64(pixels):
    h = 0xCBF29CE484222325
    for pixel in pixels:
        for byte in pixel:
            h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def host_integer(value):
    """The stand-in host stores 16.16 values rounded to nearest, ties away from 0."""
    return int(math.floor(abs(value) + 0.5)) * (1 if value >= 0 else -1)


def stored(fixed, percent):
    """A strength in percent as the variant stores it."""
    return host_integer(percent / 100.0 * 65536.0) if fixed else percent


def golden_case(name, fixed, strengths, grain_size, frame, origin, expected):
    """A golden row: 37 x 23 pattern, 24 time units per second, speed 24."""
    return {
        "name": name, "fixed": fixed,
        "strengths": tuple(stored(fixed, s) for s in strengths),
        "grain_size": host_integer(grain_size * 65536), "size": (37, 23), "origin": origin,
        "time": {"current": frame, "step": 1, "scale": 24, "speed": 24 * 65536},
        "pixels": pattern_input(37, 23), "hash": expected,
    }


CASES = [
    golden_case("Grain_Fixed_Frame12", True, (100, 100, 100), 1.0, 12, (0, 0),
                0xA70A3CFC2C3B0666),
    golden_case("Grain_Float_Frame12", False, (100, 100, 100), 1.0, 12, (0, 0),
                0xA70A3CFC2C3B0666),
    golden_case("Grain_Float_Size3_Frame5", False, (50, 200, 70), 3.0, 5, (2, 7),
                0xD9A4D725D7259B76),
    golden_case("Grain_Float_Rounded_Frame10", False, (60, 40, 30), 0.0, 10, (-17, 0),
                0x698AA52B8E59560A),
    golden_case("Grain_Fixed_Rounded_Frame10", True, (60, 40, 30), 0.0, 10, (-17, 0),
                0xAC1B0C38EFD64E88),
    golden_case("Grain_Float_Odd_Frame9", False, (33.3, 12.5, 77.7), 1.7, 9, (3, -5),
                0x2AC429E353D9B6F0),
    golden_case("Grain_Fixed_Odd_Frame9", True, (33.3, 12.5, 77.7), 1.7, 9, (3, -5),
                0x3F97668C6EB0862C),
    {
        # One pixel whose saturation noise needs the f32 rounding of the strength
        # before the Grain factor: 4C FE FE FF, where a lost rounding gives 4C FF FF FF.
        "name": "OnePixel_Float", "fixed": False, "strengths": (60.0, 40.0, 30.0),
        "grain_size": 0, "size": (1, 1), "origin": (-17, 0),
        "time": {"current": 7, "step": 1, "scale": 30, "speed": 24 * 65536},
        "pixels": [(0x4C, 0x9D, 0xDF, 0xD9)], "bytes": (0x4C, 0xFE, 0xFE, 0xFF),
    },
]


def main():
    check = "--check" in sys.argv[1:]
    failed = False
    for case in CASES:
        out = render(case)
        if "bytes" in case:
            got = " ".join("%02X" % b for b in out[0])
            ok = tuple(out[0]) == case["bytes"]
        else:
            got = "0x%016X" % fnv1a64(out)
            ok = fnv1a64(out) == case["hash"]
        failed |= not ok
        print("%-28s %s%s" % (case["name"], got, "" if ok else "  MISMATCH"))
    return 1 if check and failed else 0


if __name__ == "__main__":
    sys.exit(main())
