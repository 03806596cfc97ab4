#!/usr/bin/env python3
"""The study through MPI on this machine: usage mpi_check.py MPIRUN PROGRAM WORKDIR.

1, 2 and 4 ranks (and one rank with 4 threads) write the same results apart from "seconds";
a run killed midway, its last line cut off, resumes with another rank count to the same file;
a failing job ends the run naming the job; a changed study is not resumed."""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

mpirun, program, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def study(name, models, replicates=20, q=(60, 69)):
    path = os.path.join(work, name + ".json")
    with open(path, "w") as f:
        json.dump({"seed": 3, "data": {"generated": {"prob_a": 20, "prob_b": 20,
                                                       "replicates": replicates}},
                   "models": models, "methods": ["sivia", "monte-carlo"],
                   "q": {"from": q[0], "to": q[1]}}, f)
    return path


def command(ranks, study_file, out, *extra):
    return [mpirun, "-n", str(ranks), "--oversubscribe", program, study_file, "--out", out,
            "--quiet", *extra]


def run(ranks, study_file, out, *extra):
    return subprocess.run(command(ranks, study_file, out, *extra), capture_output=True,
                          text=True, timeout=120)


def timeless(path):
    with open(path) as f:
        return re.sub(r',"seconds":[0-9.]+}', "}", f.read())


# Same file for any rank count.
plain = study("plain", ["a", "b", "p1*exp(-p2*t)"])
outputs = {}
for ranks, extra in [(1, ["--threads", "1"]), (1, ["--threads", "4"]), (2, []), (4, [])]:
    out = os.path.join(work, "plain-%d-%s.jsonl" % (ranks, "-".join(extra)))
    r = run(ranks, plain, out, *extra)
    check(r.returncode == 0, "%d ranks %s: exit %d, %s" % (ranks, extra, r.returncode, r.stderr))
    outputs[out] = timeless(out)
reference = next(iter(outputs.values()))
check(reference.count("\n") == 20 * 10 * 3 * 2, "1 rank: %d lines" % reference.count("\n"))
for out, text in outputs.items():
    check(text == reference, out + " differs from the one-rank file")
for i, line in enumerate(reference.splitlines()):
    if json.loads(line)["job"] != i:
        check(False, "line %d is not job %d" % (i + 1, i))
        break

# Killed midway, resumed with another rank count.
slow = study("slow", ["a", "slow"], replicates=10)
reference_slow = os.path.join(work, "slow-reference.jsonl")
r = run(4, slow, reference_slow)
check(r.returncode == 0, "slow reference: " + r.stderr)
killed = os.path.join(work, "slow-killed.jsonl")
p = subprocess.Popen(command(2, slow, killed), stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, start_new_session=True)
deadline = time.time() + 60
while time.time() < deadline and (not os.path.exists(killed) or os.path.getsize(killed) == 0):
    time.sleep(0.05)
os.killpg(p.pid, signal.SIGKILL)
p.wait()


def writers_of(path):
    """The processes whose command line names path (ranks can outlive a killed mpirun)."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    if path.encode() in f.read().split(b"\0"):
                        pids.append(int(entry))
            except OSError:
                pass
    return pids


# A killed machine takes all of its processes with it: so must the test.
deadline = time.time() + 30
while writers_of(killed) and time.time() < deadline:
    for pid in writers_of(killed):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    time.sleep(0.05)
check(not writers_of(killed), "processes of the killed run still running")
with open(killed) as f:
    done = f.read().count("\n")
check(0 < done < 400, "killed run: %d of 400 jobs written" % done)
with open(killed, "a") as f:
    f.write('{"job":%d,"replic' % done)
r = run(3, slow, killed, "--resume")
check(r.returncode == 0, "resume: exit %d, %s" % (r.returncode, r.stderr))
check(timeless(killed) == timeless(reference_slow), "the resumed file differs from an uninterrupted run")

# A changed study is not resumed; the results stay as they were.
with open(slow) as f:
    changed = json.load(f)
changed["q"]["to"] = 70
with open(slow, "w") as f:
    json.dump(changed, f)
before = timeless(killed)
r = run(2, slow, killed, "--resume")
check(r.returncode == 2 and "the study has changed" in r.stderr,
      "changed study: exit %d, %s" % (r.returncode, r.stderr))
check(timeless(killed) == before, "a refused resume changed the results")

# A failing job ends the run and names it.
failing = study("failing", ["a", "fail"], replicates=5)
out = os.path.join(work, "failing.jsonl")
r = run(3, failing, out)
check(r.returncode == 1, "failing job: exit %d" % r.returncode)
with open(out) as f:
    check(f.read().count("\n") >= 2, "failing job: jobs 0 and 1 not kept")
check(re.search(r'morvelle-study: rank \d+, job \d+: the model "fail" fails', r.stderr),
      "failing job: message " + r.stderr)

# The --threads rule is morvelle-batch's: 1 to 1024.
r = run(1, plain, os.path.join(work, "threads.jsonl"), "--threads", "1025")
check(r.returncode == 2 and "1025" in r.stderr and not os.path.exists(os.path.join(work, "threads.jsonl")),
      "--threads 1025: exit %d, %s" % (r.returncode, r.stderr))

print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
