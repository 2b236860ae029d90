#!/usr/bin/env bash
# Builds (unless KORVEL_NOBUILD is set) and runs every benchmark below build/bench,
# then prints each figure beside its goal: met, or missed by how much. A figure whose
# benchmark reports its own goal (goal_ms, ratio_to_goal) is judged by it; the others by
# the goals written at the top of each benchmark's source, kept in the table below.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
if [ -z "${KORVEL_NOBUILD:-}" ]; then
  bash scripts/build.sh "$dir" -DKORVEL_BENCH=ON >/dev/null
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} QT_ENABLE_HIGHDPI_SCALING=0 KORVEL_SOURCE_DIR=$PWD
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
while IFS= read -r exe; do
  name=$(basename "$exe")
  # A benchmark that never ends is a finding, not a reason to wait: 10 minutes each at most.
  if ! timeout "${KORVEL_BENCH_TIMEOUT:-600}" "$exe" --benchmark_format=json --benchmark_out="$out/$name.json" --benchmark_out_format=json \
       >/dev/null 2>"$out/$name.err"; then
    echo "$name: failed or timed out (its output below; figures it wrote before are still shown)"
    tail -5 "$out/$name.err"; status=1
  fi
done < <(find "$dir/bench" -type f -executable -name '*_bench' | sort)
python3 - "$out" <<'PY' || status=1
import json, os, re, sys
# name pattern -> goal in ms per iteration (real time), from the benchmarks' own texts
GOALS = [
    (r"^OpenToFirstPaint", 300.0), (r"^FullRepaint", 16.0),
    (r"^BM_DragEvent", 0.2), (r"^BM_DragNotificationAndRepaint.*/144", 10.0),
    (r"^OpenCurves", 20.0), (r"^RepaintAllCurves", 16.0),
]
# (benchmark pattern, counter, highest value that meets the goal), from the same texts
COUNTER_GOALS = [
    (r"^BM_(Immediate|Queued)Commands", "ratio_to_bare", 1.05), (r"^BM_(Immediate|Queued)Commands", "cpu_pct", 5.0),
    (r"^BM_Upgrade", "ratio", 1.05), (r"^BM_Upgrade", "progress_updates", 101),
    (r"^BM_ForcedWindowTransfer", "ratio", 1.02), (r"^BM_ForcedWindowTransfer", "progress_msgs", 101),
    (r"^BM_ConnectAndReadBack", "ratio_to_goal", 1.0), (r"^BM_ConnectAndReadBack", "cpu_pct", 5.0),
]
UNIT = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
missed = 0
for f in sorted(os.listdir(sys.argv[1])):
    if not f.endswith(".json"): continue
    print(f"== {f[:-5]}")
    try:
        data = json.load(open(os.path.join(sys.argv[1], f)))
    except ValueError:
        print("  no complete figures (the run did not end)"); missed += 1; continue
    plain = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate": continue
        n = b["name"]; ms = b["real_time"] * UNIT[b.get("time_unit", "ns")]
        plain[n] = ms
        counters = {k: v for k, v in b.items() if isinstance(v, (int, float)) and k not in (
            "real_time", "cpu_time", "iterations", "repetitions", "repetition_index", "threads",
            "family_index", "per_family_instance_index")}
        verdict = "no goal stated"
        judged = [(c, v, counters[c]) for pat, c, v in COUNTER_GOALS if re.search(pat, n) and c in counters]
        if judged:
            parts = [f"{c} {x:.4g} (goal <= {v:g}): " + ("met" if x <= v else f"MISSED by {100 * (x / v - 1):.0f}%")
                     for c, v, x in judged]
            verdict = "goal " + "; ".join(parts)
        elif "goal_ms" in counters and "ratio_to_goal" not in counters:
            g = counters["goal_ms"]
            verdict = f"goal {g:g} ms: " + ("met" if ms <= g else f"MISSED by {100 * (ms / g - 1):.0f}%")
        elif "ratio_to_goal" in counters:
            r = counters["ratio_to_goal"]
            verdict = "goal met" if r <= 1 else f"goal MISSED by {100 * (r - 1):.0f}%"
        else:
            for pat, goal in GOALS:
                if re.search(pat, n):
                    verdict = f"goal {goal:g} ms: " + ("met" if ms <= goal else f"MISSED by {100 * (ms / goal - 1):.0f}%")
                    break
        if "MISSED" in verdict: missed += 1
        extra = " ".join(f"{k}={v:.4g}" for k, v in sorted(counters.items()))
        print(f"  {n:55s} {ms:10.3f} ms  {verdict}  {extra}")
    # The 16-output refresh: at most a tenth of the plain evaluation.
    if "BM_Refresh16_Fast" in plain and "BM_Refresh16_Plain" in plain:
        r = plain["BM_Refresh16_Fast"] / plain["BM_Refresh16_Plain"]
        print(f"  {'BM_Refresh16_Fast / BM_Refresh16_Plain':55s} {r:10.3f}     goal 0.1: " +
              ("met" if r <= 0.1 else f"MISSED by {100 * (r / 0.1 - 1):.0f}%"))
        missed += r > 0.1
print(f"{missed} goal(s) missed")
PY
exit $status
