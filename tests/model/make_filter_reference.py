#!/usr/bin/env python3
"""Reference values for the filter-response tests, worked out from the formulas alone
(pure Python, cmath) so that the C++ code is checked against an independent evaluation.
Run once; the output is kept as filter_reference.txt beside this script:

    python3 make_filter_reference.py > filter_reference.txt

Line format (whitespace separated):
    <case> peq  <fs> <f> <gain> <q> <bandType>   <at> <mag dB> <phase rad>
    <case> pass <kind> <f> <type> <slope>        <at> <mag dB> <phase rad>
<at> is "i<k>" for point k of the 48000 Hz / 512-point axis, or "f<hz>" for a single
frequency with 24000 Hz as the Nyquist point.
"""
import cmath
import math

FS = 48000.0
N_POINTS = 512
MIN_Q = 0.01
# The design range as the formulas print it, in normalised frequency (w = 2 pi f / fs):
# about 0.0025 Hz to 22000 Hz at 48000 Hz, the printed figures rounded.
W_MIN = 2 * math.pi * 5.2083333e-8
W_MAX = 2 * math.pi * 0.4583333


def axis():
    top = math.log10(FS / 2)
    pts = [10 ** (top * i / (N_POINTS - 1)) for i in range(1, N_POINTS)]
    return pts + [FS]


def response(b, a, f, nyq):
    w = math.pi * f / nyq
    z1 = cmath.exp(-1j * w)
    z2 = cmath.exp(-2j * w)
    h = (b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2)
    p = abs(h) ** 2
    if p > 1e-8:
        return 10 * math.log10(p), math.atan2(h.imag, h.real)
    return 10 * math.log10(1e-40), 0.0


def limit(w):
    return min(max(w, W_MIN), W_MAX)


def band_w(fs, f):
    return limit(2 * math.pi * f / fs)


def peaking(fs, f, g, q):
    q = max(q, MIN_Q)
    A = 10 ** (g / 20)
    w0 = band_w(fs, f)
    w1 = w0 * (math.sqrt(4 * q * q + 1) - 1) / (2 * q)
    t = math.sin(w1) * math.sin(w0) / (2 * (math.cos(w1) - math.cos(w0)))
    if A < 1:
        t *= A
    D = 2 * t + math.sin(w0)
    a1 = -4 * t * math.cos(w0) / D
    a2 = (2 * t - math.sin(w0)) / D
    b0 = (2 * t + A * math.sin(w0)) / D
    b2 = (2 * t - A * math.sin(w0)) / D
    return (b0, a1, b2), (1.0, a1, a2)


def allpass(fs, f, q):
    q = max(q, MIN_Q)
    w0 = band_w(fs, f)
    al = math.sin(w0) / (2 * q)
    a1 = -2 * math.cos(w0) / (1 + al)
    a2 = (1 - al) / (1 + al)
    return (a2, a1, 1.0), (1.0, a1, a2)


S = [None, 1, 0.5773502692, 0.4030076571, 0.3086066999, 0.2496411504, 0.2093977333, 0.1802208568, 0.1581178777]
P = [1, 2.3221853546, 3.6467385953, 4.9717868586]
LR = {2: [2], 4: [1.4142135624, 1.4142135624], 6: [2, 1, 1],
      8: [1.847759065, 0.7653668647, 1.847759065, 0.7653668647]}
BD = {2: [1.7320508076], 3: [1.4470803599], 4: [1.9159489237, 1.2414059301], 5: [1.7745107195, 1.0911344114],
      6: [1.9595631418, 1.6361402521, 0.9772172032], 7: [1.8784433114, 1.5132682086, 0.8878963849],
      8: [1.9763194659, 1.7869614419, 1.4067624418, 0.8158806765]}
BF = {2: [1.7320508076], 3: [2.5415414011], 4: [3.0232649388, 3.3893657927], 5: [3.7778936609, 4.2610228013],
      6: [4.3360270513, 4.5664891522, 5.1491771521], 7: [5.0662061498, 5.3792700335, 6.0495276805],
      8: [5.6548408694, 5.8253532155, 6.2104149036, 6.9593116508]}
T4Q = {2: [0.3184904687581292], 3: [0.6081806699982101], 4: [0.7566623822099615, 0.4401906900170536],
       5: [0.8366588481543425, 0.584904444180414],
       6: [0.8835312151442302, 0.6879424844170096, 0.5639058421553035],
       7: [0.9130406060457248, 0.759628942990672, 0.6433494229034027],
       8: [0.9327163745423985, 0.8102872104834364, 0.7085106289346923, 0.6466738557935602]}
T4R = {2: [0.9529521231815319], 3: [0.9917276417525288], 4: [0.9974711710898458, 0.9960499717010723],
       5: [0.9989797761474725, 0.9963954550376277],
       6: [0.9995119421648293, 0.9975862506425598, 0.9992301712052091],
       7: [0.9997378206406723, 0.9984505435296609, 0.9987597514372073],
       8: [0.9998467902615492, 0.9989919037162295, 0.9987847180625453, 0.9997588839552491]}
T4FIRST = {1: 0.1774244402907202, 3: -0.5229645040012186, 5: -0.6932509720277966, 7: -0.7729160395333178}

def design(kind, f, typ, slope):
    """Sections as (order, q, r); kind 0 high-pass, 1 low-pass."""
    high = kind != 1
    n = slope
    if typ == 0:
        n = 2
    if typ == 2 and n % 2:
        n += 1
    n = min(max(n, 1), 8)
    w = limit(2 * math.pi * f / FS)
    base = (w / S[n] if high else w * S[n]) if typ == 3 else w
    out = []
    m = n
    for k in range(4):
        if m >= 2:
            m -= 2
            if typ == 4:
                out.append((2, T4Q[n][k], T4R[n][k]))
                continue
            ws = w
            if typ == 0:
                d = 1
            elif typ == 1:
                d = 2 * math.sin((2 * (n // 2) - 2 * k - 1) * math.pi / (2 * n))
            elif typ == 2:
                d = LR[n][k]
            elif typ == 3:
                d = BD[n][k]
                ws = limit(base / BF[n][k] if high else base * BF[n][k])
            else:
                d = 0
            q = (2 - d * math.sin(ws)) / (2 + d * math.sin(ws))
            out.append((2, q, math.cos(ws)))
        elif m == 1:
            m = 0
            if typ == 4:
                out.append((1, T4FIRST[n], math.cos(w)))
                continue
            ws = limit(base / P[k] if high else base * P[k]) if typ == 3 else w
            # q is minus the pole (1 - tan(ws/2)) / (1 + tan(ws/2)).
            t = math.tan(ws / 2)
            out.append((1, -(1 - t) / (1 + t), math.cos(ws)))
    return n, out


def section_coeffs(kind, order, q, r):
    high = kind != 1
    if order == 2:
        a = (1.0, -(1 + q) * r, q)
        if high:
            c = (1 + q) * (1 + r) / 4
            return (c, -2 * c, c), a
        c = (1 + q) * (1 - r) / 4
        return (c, 2 * c, c), a
    a = (1.0, q, 0.0)
    if high:
        c = (1 - q) / 2
        return (c, -c, 0.0), a
    c = (1 + q) / 2
    return (c, c, 0.0), a


def pass_response(kind, f, typ, slope, at_f, nyq):
    _, secs = design(kind, f, typ, slope)
    mag = ph = 0.0
    for order, q, r in secs:
        b, a = section_coeffs(kind, order, q, r)
        m, p = response(b, a, at_f, nyq)
        mag += m
        ph += p
    return mag, ph


def points(spec):
    ax = axis()
    for at in spec:
        if isinstance(at, int):
            yield "i%d" % at, ax[at], ax[-2]
        else:
            yield "f%r" % at, at, 24000.0


def emit_peq(name, fs, f, g, q, typ, spec):
    for label, at_f, nyq in points(spec):
        b, a = allpass(fs, f, q) if typ == 1 else peaking(fs, f, g, q)
        m, p = response(b, a, at_f, nyq)
        print(name, "peq", repr(fs), repr(f), repr(g), repr(q), typ, label, repr(m), repr(p))


def emit_pass(name, kind, f, typ, slope, spec):
    for label, at_f, nyq in points(spec):
        m, p = pass_response(kind, f, typ, slope, at_f, nyq)
        print(name, "pass", kind, repr(f), typ, slope, label, repr(m), repr(p))


SPREAD = [0, 100, 250, 300, 350, 400, 450, 500, 510, 511]

emit_peq("peak_boost", 48000.0, 1000.0, 6.0, 1.0, 0, [1000.0, 500.0, 2000.0] + SPREAD)
emit_peq("peak_cut", 48000.0, 1000.0, -6.0, 1.0, 0, [1000.0, 500.0, 2000.0] + SPREAD)
emit_peq("peak_narrow_cut", 48000.0, 63.0, -12.0, 9.0, 0, [63.0, 60.0] + SPREAD)
emit_peq("peak_q0", 48000.0, 1000.0, 6.0, 0.0, 0, [1000.0] + SPREAD)
emit_peq("peak_f0", 48000.0, 0.0, 6.0, 1.0, 0, [1.0] + SPREAD)
emit_peq("allpass", 48000.0, 1000.0, 9.0, 2.0, 1, [1000.0, 999.0, 1001.0] + SPREAD)
emit_peq("allpass_q0", 48000.0, 1000.0, 0.0, 0.0, 1, SPREAD)
emit_pass("bw2_hp", 0, 1000.0, 1, 2, [1000.0] + SPREAD)
emit_pass("bw5_lp", 1, 2500.0, 1, 5, [2500.0] + SPREAD)
emit_pass("lr3_hp", 0, 1000.0, 2, 3, [1000.0] + SPREAD)
emit_pass("lr8_lp", 1, 320.0, 2, 8, [320.0] + SPREAD)
emit_pass("slope0_hp", 0, 1000.0, 1, 0, [1000.0] + SPREAD)
emit_pass("type0_lp", 1, 1000.0, 0, 7, [1000.0] + SPREAD)
emit_pass("bessel3_hp", 0, 800.0, 3, 3, [800.0] + SPREAD)
emit_pass("bessel8_lp", 1, 800.0, 3, 8, [800.0] + SPREAD)
emit_pass("bessel8_hp_high", 0, 20000.0, 3, 8, [20000.0] + SPREAD)
emit_pass("above22k_lp", 1, 30000.0, 1, 4, SPREAD)
emit_pass("at22k_lp", 1, 22000.0, 1, 4, SPREAD)
emit_pass("fixed4_lp_500", 1, 500.0, 4, 4, SPREAD)
emit_pass("fixed4_lp_5000", 1, 5000.0, 4, 4, SPREAD)
emit_pass("fixed5_hp", 0, 3400.0, 4, 5, SPREAD)
emit_pass("type5_hp", 0, 1000.0, 5, 2, [999.0, 1001.0] + SPREAD)
emit_pass("type5_lp_odd", 1, 1000.0, 5, 3, [999.0, 1001.0] + SPREAD)
