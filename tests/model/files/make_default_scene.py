#!/usr/bin/env python3
"""The scene file of a freshly reset Profile of this build's model, worked out from the
documented defaults alone (the reset steps, the crossover rows of the standard group, the
default speaker types of 16 outputs, the routing tables, the band tables) and the file
format (key order, unformatted JSON, numbers printed as the JSON library prints them),
without the program's code. default_scene.spf beside this script must equal its output:

    python3 make_default_scene.py | cmp - default_scene.spf

Never regenerate default_scene.spf from the program: it is the check of the program.
"""
import sys

# This build's model record: the counts and switches the file depends on.
MODEL_ID = 95
MODEL_NAME = "Vantrel"
OUTPUTS = 16               # mOUT_CHANNEL_NUMBER
MIX_INPUTS = 12 + 2        # mMIXER_MAX_INPUT_CH + mSPLIT_CROSS_SOURCE_MIX_CH
INPUTS = 12                # mMAX_INPUT_CHANNEL_NUMBER
BAND_COUNTS = [31] * 12 + [11] * 4
DEFAULT_MAIN_VOLUME = 0
# mENABLE_INPUT_MIXER, a cross-source switch and mENABLE_NOISE_THRESHOLD are set;
# mENABLE_POWEROFF_DELAY is not.

OCTAVE = [20, 40, 80, 160, 315, 630, 1250, 2500, 5000, 10000, 20000]
BANDS21 = [20, 28, 40, 56, 80, 112, 160, 220, 315, 450, 630, 890, 1250, 1800, 2500, 3600, 5000, 7100,
           10000, 14000, 20000]
THIRD_OCTAVE = [20, 25, 31, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250,
                1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000]

# Standard group crossover rows, speaker types 0..24.
HP_HZ = [20, 3400, 600, 70, 600, 70, 20, 3400, 600, 70, 600, 70, 20, 3400, 70, 20, 3400, 70, 20, 3400, 70,
         20, 30, 30, 30]
LP_HZ = [20000, 20000, 1900, 320, 20000, 1900, 20000, 20000, 1900, 320, 20000, 1900, 20000, 20000, 320,
         20000, 20000, 320, 20000, 20000, 320, 20000, 50, 50, 50]
HP_SLOPE = [0, 2, 2, 3, 2, 2, 0, 2, 2, 3, 2, 2, 0, 2, 3, 0, 2, 3, 0, 2, 3, 0, 4, 4, 4]
LP_SLOPE = [0, 0, 2, 2, 0, 2, 0, 0, 2, 2, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 2, 2, 2]
FILTER_TYPE = [3] * 22 + [1] * 3  # the first-form row

SPEAKER_TYPES_16 = [1, 7, 2, 8, 13, 16, 25, 26, 19, 20, 3, 9, 14, 17, 22, 23]


def number(v):
    """The JSON library's unformatted number: an integral value as an integer, else the
    shorter of 15 and 17 significant digits that reads back to the same double."""
    if float(v) == int(v) and abs(v) <= 2**31:
        return "%d" % int(v)
    s = "%1.15g" % v
    if float(s) != v:
        s = "%1.17g" % v
    return s


def f32(x):
    import struct
    return struct.unpack("f", struct.pack("f", x))[0]


def dump(v):
    if isinstance(v, dict):
        return "{" + ",".join('"%s":%s' % (k, dump(x)) for k, x in v.items()) + "}"
    if isinstance(v, list):
        return "[" + ",".join(dump(x) for x in v) + "]"
    if isinstance(v, str):
        return '"%s"' % v
    if isinstance(v, bool):
        return "1" if v else "0"
    return number(v)


def band_freqs(count):
    return OCTAVE if count <= 11 else BANDS21 if count <= 21 else THIRD_OCTAVE


def crossover(speaker_type):
    t = speaker_type if 0 <= speaker_type <= 24 else 0
    hp_slope, lp_slope = HP_SLOPE[t], LP_SLOPE[t]
    bp = (1 if hp_slope else 0) | (2 if lp_slope else 0)
    return {"bpType": bp,
            "hp": {"fs": HP_HZ[t], "type": FILTER_TYPE[t], "slope": hp_slope, "bypass": hp_slope == 0},
            "lp": {"fs": LP_HZ[t], "type": FILTER_TYPE[t], "slope": lp_slope, "bypass": lp_slope == 0}}


def routing(source, n):
    if source == 9:
        return n + 1
    head = [1, 2, 4, 8, 3, 3] if source in (4, 5) else [1, 2, 1, 2, 3, 3]
    return head[n] if n < len(head) else (1 if n % 2 == 0 else 2)


def scene():
    channels = []
    for n in range(OUTPUTS):
        count = BAND_COUNTS[n]
        table = band_freqs(count)
        bands = [{"freq": table[b], "eqFactor": f32(5.8), "eqGain": 0, "enable": True} for b in range(count)]
        channels.append({"eqSize": count, "gain": 0, "mute": False, "delay": 0, "solo": 0, "phase": False,
                         "bypass": True, "crossover": crossover(SPEAKER_TYPES_16[n]), "eqArray": bands})
    inputs = [[routing(s, n) for n in range(OUTPUTS)] for s in range(10)]
    mix = [[[100 if inputs[s][n] >> i & 1 else 0 for n in range(OUTPUTS)] for i in range(MIX_INPUTS)]
           for s in range(10)]
    return {
        "model": MODEL_ID, "model_name": MODEL_NAME, "source": 0, "mainVolume": DEFAULT_MAIN_VOLUME, "acc": 0,
        "subVolume": 0, "mainVolumeMute": False,
        "channels": channels,
        "inputs": inputs,
        "inputMixVolume": mix,
        "inMixPhase": [[0] * INPUTS for _ in range(10)],
        "csmViceSource": [[10] * MIX_INPUTS for _ in range(10)],
        "csmViceCh": [[0] * MIX_INPUTS for _ in range(10)],
        "csmViceGain": [[0] * MIX_INPUTS for _ in range(10)],
        "outputs": SPEAKER_TYPES_16,
        "outputs_bk": SPEAKER_TYPES_16,
        "linkOutputs": [-1] * OUTPUTS,
        "bridgeOutputs": [0] * (OUTPUTS // 2),
        "showOutChEqualizer": [0] * OUTPUTS,
        "currOutChannel": 0, "linkMode": False, "lockMode": False,
        "inputThreshold": -60,
    }


sys.stdout.write(dump(scene()))
