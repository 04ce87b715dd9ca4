#!/usr/bin/env python3
"""Independent reference for the plate model builder.

Rebuilds a few mode tables straight from the published formulas (double precision, with single
precision emulated by rounding through a 32-bit float wherever the engine stores or computes in
single precision) and writes the fixture that tests/engine/PlateModelFixtureTest.cpp compares
against. Only the standard library is used, so the figures come from the same C library maths
as the engine on this platform.

Usage: python3 tests/support/plate_model_reference.py > tests/support/fixtures/plate_model_reference.txt
"""

import math
import struct

MASK = 0xFFFFFFFF
PI = math.pi
PI2 = math.pi * math.pi


def f32(x):
    """Rounds a double to the nearest 32-bit float (ties to even), as a C++ float conversion does."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


PI_F = f32(math.pi)
THIRD_F = f32(1.0 / 3.0)


class Geometry:
    def __init__(self, stiffness=1.0, size=4.0, shape=2.0):
        self.size = f32(size)
        self.stiffness = f32(stiffness)
        self.shape = f32(shape)
        self.driverX, self.driverY = f32(0.53), f32(0.71)
        self.pickLX, self.pickLY = f32(0.23), f32(0.38)
        self.pickRX, self.pickRY = f32(0.87), f32(0.54)
        self.waterX, self.waterY = f32(0.5), f32(0.5)


def band_weights(freq, crossovers, plate_count):
    """Share of each band at a frequency; every step rounded to single precision."""
    p = min(max(plate_count, 1), 4)
    s = [0.0, 0.0, 0.0]
    for i in range(p - 1):
        lf = f32(math.log2(max(freq, 1.0)))
        lc = f32(math.log2(crossovers[i]))
        h = f32(f32(lf - f32(lc - THIRD_F)) * f32(1.5))
        h = min(max(h, 0.0), 1.0)
        s[i] = f32(0.5 - f32(0.5 * f32(math.cos(f32(PI_F * h)))))
    if p == 1:
        return [1.0, 0.0, 0.0, 0.0]
    if p == 2:
        return [f32(1.0 - s[0]), s[0], 0.0, 0.0]
    if p == 3:
        return [f32(1.0 - s[0]), f32(s[0] - s[1]), s[1], 0.0]
    return [f32(1.0 - s[0]), f32(s[0] - s[1]), f32(s[1] - s[2]), s[2]]


def lcg(state):
    return (state * 1664525 + 1013904223) & MASK


class Band:
    """One enumeratePlateModes call: a plate, its band limits and its seeds."""

    def __init__(self, g, low, high, seed, detune_depth, band_number):
        self.g, self.low, self.high = g, low, high
        self.seed, self.depth, self.band_number = seed, detune_depth, band_number
        self.A, self.c, self.F = g.shape, g.stiffness, g.size
        self.K = PI2 / (self.A * self.A) + PI2
        self.partnerX = f32(g.waterX - f32(0.18)) if g.waterX > f32(0.77) else f32(g.waterX + f32(0.18))

    def detune(self, m, n):
        h = ((self.band_number * 83492791) & MASK) ^ self.seed ^ ((m * 73856093) & MASK) ^ ((n * 19349663) & MASK)
        h ^= h >> 16
        h = (h * 0x7FEB352D) & MASK
        h ^= h >> 15
        h = (h * 0x846CA68B) & MASK
        h ^= h >> 16
        return (h >> 8) * 2.0 ** -23 - 1.0

    def try_add(self, m, n, gain_factor, out):
        A, c, F, g = self.A, self.c, self.F, self.g
        k = PI2 * (m * m / (A * A) + n * n) / self.K
        u = self.detune(m, n)
        freq = math.sqrt((c * k + (1.0 - c)) * k) * F * (1.0 + u * self.depth)
        if not (self.low <= freq <= self.high):
            return False
        driver = f32(f32(math.sin(PI * n * g.driverY) * math.sin(PI * m * g.driverX)) * gain_factor)
        left = f32(math.sin(PI * n * g.pickLY) * math.sin(PI * m * g.pickLX))
        right = f32(math.sin(PI * n * g.pickRY) * math.sin(PI * m * g.pickRX))
        a = math.sin(PI * n * g.waterY)
        w = a * math.sin(PI * m * g.waterX)
        pw = a * math.sin(PI * m * self.partnerX)
        out.append({"f": freq, "dg": driver, "pl": left, "pr": right, "wc": f32(w * w), "pc": f32(pw * pw),
                    "m": m, "n": n, "band": 0})
        return True

    def wavenumber(self, f):
        r = f / self.F
        c = self.c
        if c >= 1e-6:
            return (math.sqrt((1.0 - c) * (1.0 - c) + 4.0 * c * (r * r)) - (1.0 - c)) / (2.0 * c)
        return r * r

    def enumerate(self, budget, keep_fraction):
        out = []
        if budget <= 0:
            return out
        A, K = self.A, self.K
        k_low, k_high = self.wavenumber(self.low), self.wavenumber(self.high)
        if k_high <= 1.0:
            return out
        k_low = max(1.0, k_low)
        V, U = k_low * K, k_high * K
        if U <= V:
            return out
        W = (U - V) * A / (4.0 * PI)
        m_max = math.ceil(A * math.sqrt(U) / PI)
        if W > 60000:
            n_max = math.ceil(math.sqrt(U) / PI)
            state = self.seed ^ 0x6D2B79F5
            gain = f32(math.sqrt(f32(W / budget)))
            accepted, tries = 0, 0
            while True:
                tries += 1
                if tries >= 50 * budget:
                    break
                if m_max == 0:
                    m = 1
                else:
                    state = lcg(state)
                    m = 1 + (state * m_max >> 32)
                if n_max == 0:
                    n = 1
                else:
                    state = lcg(state)
                    n = 1 + (state * n_max >> 32)
                if self.try_add(m, n, gain, out):
                    accepted += 1
                if accepted >= budget:
                    break
            return out

        cands = []
        for m in range(1, m_max + 1):
            t = m * m / (A * A)
            hi = k_high * (1.0 + 1.0 / (A * A)) - t
            if hi < 1.0:
                continue
            lo = k_low * (1.0 + 1.0 / (A * A)) - t
            n_start = max(1, math.floor(math.sqrt(lo))) if lo > 1.0 else 1
            n_end = math.ceil(math.sqrt(hi))
            for n in range(n_start, n_end + 1):
                self.try_add(m, n, 1.0, cands)
        cands.sort(key=lambda r: r["f"])  # stable
        if len(cands) <= budget:
            return cands
        keep = int(budget * keep_fraction)
        out = cands[:keep]
        slots, pool = budget - keep, len(cands) - keep
        chosen = [keep + s for s in range(slots)]
        state = self.seed
        for j in range(slots, pool):
            state = lcg(state)
            r = (j + 1) * state >> 32
            if r < slots:
                chosen[r] = keep + j
        scale = f32(math.sqrt(f32(pool / slots)))
        for idx in chosen:
            rec = dict(cands[idx])
            rec["dg"] = f32(rec["dg"] * scale)
            out.append(rec)
        return out


def build(plate_count, geometry, crossovers, sample_rate=48000.0, seed=0x9E3779B9, keep_fraction=0.7,
          gain_exponent=1.0, detune_depth=0.005):
    v = min(max(plate_count, 1), 4)
    budget = 8192 // v
    combined = []
    for i in range(v):
        low = 20.0 if i == 0 else crossovers[i - 1] * 0.7937005259840997
        high = 21000.0 if i == v - 1 else crossovers[i] * 1.2599210498948732
        band_seed = (seed - i * 0x61C88647) & MASK
        recs = Band(geometry[i], low, high, band_seed, detune_depth, i + 1).enumerate(budget, keep_fraction)
        for r in recs:
            w = band_weights(f32(r["f"]), crossovers, v)
            r["dg"] = f32(f32(math.sqrt(max(w[i], 0.0))) * r["dg"])
            if gain_exponent != 0.0:
                r["dg"] = f32(r["dg"] * f32(math.pow(r["f"] * 0.001, gain_exponent)))
            r["band"] = i
            combined.append(r)
    combined.sort(key=lambda r: r["f"])
    modes = combined[:8192]
    total = 0.0
    for r in modes:
        f = f32(r["f"])
        if not (f < 0.47 * sample_rate):
            continue
        I = math.pow(1000.0 / f, 0.55) if f >= 1000.0 else math.pow(1000.0 / max(f, 100.0), 0.1)
        J = (5000.0 / f) * ((10000.0 / f) * (10000.0 / f))
        T = 3.0 * I * J / (J + 3.0 * I)
        L = T * sample_rate
        rr = math.exp(-6.907755278982137 / L)
        a1 = 2.0 * rr * math.cos(2.0 * PI * f / sample_rate)
        r2 = math.exp(-13.815510557964274 / L)
        P = (1.0 + r2) / (((1.0 + r2) * (1.0 + r2) - a1 * a1) * (1.0 - r2))
        Uw = f * f / (f * f + 1225.0)
        pl, pr, dg = r["pl"], r["pr"], r["dg"]
        total += 0.5 * P * (Uw * Uw) * (pl * pl + pr * pr) * (dg * dg)
    norm = f32(math.sqrt(total)) if total > 0.0 else 1.0
    return modes, norm


def main():
    crossovers = [f32(250.0), f32(1000.0), f32(4000.0)]
    # The last two list the most candidates the exhaustive path ever meets (just below the sampling
    # threshold), thinned to one and to four plates' budgets.
    cases = [("default4", 4, 1.0, 4.0, 2.0), ("default1", 1, 1.0, 4.0, 2.0), ("membrane1", 1, 0.0, 4.0, 2.0),
             ("densest1", 1, 0.21, 2.0, 3.0), ("densest4", 4, 0.21, 2.0, 3.0)]
    print("# Mode tables rebuilt independently by tests/support/plate_model_reference.py.")
    print("# case NAME PLATECOUNT STIFFNESS SIZE SHAPE (every plate; other fields default), then the table's")
    print("# count, normalisation, modes per band and selected modes: index m n band frequency driverGain")
    print("# pickupLeft pickupRight waterCoupling partnerCoupling (as the stored single-precision values).")
    for name, count, stiffness, size, shape in cases:
        geometry = [Geometry(stiffness, size, shape) for _ in range(4)]
        modes, norm = build(count, geometry, crossovers)
        print(f"case {name} {count} {stiffness!r} {size!r} {shape!r}")
        print(f"modeCount {len(modes)}")
        print(f"normalisation {norm!r}")
        per_band = [sum(1 for r in modes if r["band"] == b) for b in range(4)]
        print("bandCounts " + " ".join(str(x) for x in per_band))
        picks = sorted(set(list(range(8)) + list(range(0, len(modes), max(1, len(modes) // 24))) + [len(modes) - 1]))
        for i in picks:
            r = modes[i]
            fields = [f32(r["f"]), r["dg"], r["pl"], r["pr"], r["wc"], r["pc"]]
            print(f"mode {i} {r['m']} {r['n']} {r['band']} " + " ".join(repr(x) for x in fields))
        print("end")


if __name__ == "__main__":
    main()
