#!/usr/bin/env python3
"""morvelle-study with the estimating runner: usage mpi_estimation_check.py MPIRUN STUDY BATCH WORKDIR.

1, 2 and 4 ranks write the file of `morvelle-batch study` apart from "seconds"."""
import json
import os
import re
import shutil
import subprocess
import sys

mpirun, program, batch, work = sys.argv[1:5]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
study = os.path.join(work, "study.json")
with open(study, "w") as f:
    json.dump({"seed": 11, "data": {"generated": {"prob_a": 25, "prob_b": 25, "replicates": 3}},
               "models": ["a", "b"], "methods": ["sivia", "monte-carlo"], "q": [70, 88],
               "epsilon": 0.08}, f)


def timeless(path):
    with open(path) as f:
        return re.sub(r',"seconds":[0-9.]+}', "}", f.read())


failures = []
reference = os.path.join(work, "batch.jsonl")
r = subprocess.run([batch, "study", study, "--out", reference, "--threads", "4"],
                   capture_output=True, text=True, timeout=120)
if r.returncode != 0:
    failures.append("morvelle-batch study: exit %d, %s" % (r.returncode, r.stderr))
else:
    expected = timeless(reference)
    if expected.count("\n") != 24:
        failures.append("morvelle-batch study: %d lines" % expected.count("\n"))
    for ranks in (1, 2, 4):
        out = os.path.join(work, "ranks-%d.jsonl" % ranks)
        r = subprocess.run([mpirun, "-n", str(ranks), "--oversubscribe", program, study, "--out",
                            out, "--quiet", "--threads", "2"],
                           capture_output=True, text=True, timeout=120)
        if r.returncode != 0:
            failures.append("%d ranks: exit %d, %s" % (ranks, r.returncode, r.stderr))
        elif timeless(out) != expected:
            failures.append("%d ranks: the file differs from morvelle-batch's" % ranks)
for f in failures:
    print("FAILED:", f)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
