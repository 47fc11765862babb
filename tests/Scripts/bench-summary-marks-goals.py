#!/usr/bin/env python3
"""scripts/bench-summary marks each figure's goal met or MISSED: a ratio goal
read as the figure's "better" says, and a margin goal in the figure's unit
(ours at most that far on the worse side of the reference); a figure without
a goal shows none. A goal missed leaves the exit status 0.
    bench-summary-marks-goals.py <source folder>"""
import json
import os
import subprocess
import sys
import tempfile


def figure(name, ours, reference, better="lower", **goal):
    run = {"name": name, "run_name": name, "run_type": "iteration", "ours": ours, "reference": reference,
           "ratio": ours / reference if reference else 0, "label": f"MiB|ref|{better}"}
    run.update(goal)
    return run


cases = [
    # name, figure, expected goal cell
    ("RatioMet", figure("RatioMet", 1.5, 1.0, goal=2.0), "met (<= 2x)"),
    ("RatioMissed", figure("RatioMissed", 3.0, 1.0, goal=2.0), "MISSED (<= 2x)"),
    ("HigherMissed", figure("HigherMissed", 1.0, 2.0, better="higher", goal=1.0), "MISSED (>= 1x)"),
    # 36x the reference, and still within the margin: the margin is what counts.
    ("MarginMet", figure("MarginMet", 3.6, 0.1, goal_margin=4.0), "met (<= reference + 4 MiB)"),
    ("MarginMissed", figure("MarginMissed", 4.7, 0.5, goal_margin=4.0), "MISSED (<= reference + 4 MiB)"),
    ("MarginHigherMet", figure("MarginHigherMet", 7.0, 10.0, better="higher", goal_margin=4.0),
     "met (>= reference - 4 MiB)"),
    ("NoGoal", figure("NoGoal", 1.0, 1.0), None),
]
script = os.path.join(sys.argv[1], "scripts", "bench-summary")
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "GoalBench.json")
    with open(path, "w", encoding="utf-8") as handle:
        json.dump({"benchmarks": [run for _, run, _ in cases]}, handle)
    result = subprocess.run([sys.executable, script, path], capture_output=True, text=True)
failures = []
if result.returncode != 0:
    failures.append(f"exit status {result.returncode}: {result.stderr}")
lines = {line.split()[0]: line for line in result.stdout.splitlines() if line.strip()}
for name, _, expected in cases:
    line = lines.get(name)
    if line is None:
        failures.append(f"{name}: no row")
    elif expected is None and line.rstrip().endswith(")"):
        failures.append(f"{name}: a goal shown where none was set: {line}")
    elif expected is not None and not line.rstrip().endswith(expected):
        failures.append(f"{name}: expected {expected!r}: {line}")
if failures:
    print("\n".join(failures))
    print(result.stdout)
    sys.exit(1)
