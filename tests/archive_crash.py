#!/usr/bin/env python3
"""Interrupted runs over a mailbox leave nothing wrong behind.

    archive_crash.py YOT [--runs N] [--seed S] [--seconds T] [--work DIR]

Run by hand; it is not part of ctest.  Builds an mbox (Python's mailbox) of mails whose
attachments are uuencoded in the body (GNU uuencode), written by `uuencode -m` and MIME
base64 (Python's email package), large enough that one run of yot over it takes about T
seconds (0.5 by default), and runs yot once to the end: what it writes then is the set of
outputs.  Then N runs (200 by default), each ended by SIGKILL or SIGTERM after a random
time from 0 to 1.1 times the complete run's, half of them over old files at every output
name and half in a folder that holds the input alone.  After each run every output is
absent (where there was no old file), old or complete, byte for byte; the input is
unchanged; and no other file is there: no temporary file (yot's are unnamed, or
".yot-XXXXXX" and ".yot-PID-N" beside the output).  A SIGKILL between the link and the
rename of a file that replaces another can leave a complete ".yot-PID-N"; such runs are
counted apart.  A SIGTERM must end the process as that signal does and leave nothing.

Prints the counts, and how many outputs were new when the runs ended.  Exit status 0
when every check held.
"""
import argparse
import collections
import mailbox
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import archive_corpus as corpus  # noqa: E402

OLD = b"OLD\n"
INPUT = "archive.mbox"
HOWS = ("uuencode", "uuencode -m", "base64")
LEFTOVER = "a complete output left under a temporary name"


def make_mailbox(path, m, total_bytes):
    """Six mails of three attachments each, total_bytes of random data in all."""
    rng = m.rng
    box = mailbox.mbox(path)
    each = max(1, total_bytes // 18)
    for k in range(6):
        attachments = [(f"file{k}-{j}.bin", rng.randbytes(rng.randint(each // 2, each * 3 // 2)))
                       for j in range(3)]
        raw, _, _ = corpus.make_mail(m, k, HOWS[k % 3], attachments, charset="gb2312")
        box.add(mailbox.mboxMessage(raw))
    box.close()


def clear(work, keep):
    for name in os.listdir(work):
        if name not in keep:
            os.unlink(os.path.join(work, name))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def start(yot, work):
    env = {k: v for k, v in os.environ.items() if k != "YOT_SETTINGS"}
    return subprocess.Popen([yot, "-q", INPUT], cwd=work, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def complete_run(yot, work):
    clear(work, {INPUT})
    began = time.monotonic()
    status = start(yot, work).wait()
    seconds = time.monotonic() - began
    outputs = {n: read(os.path.join(work, n)) for n in os.listdir(work) if n != INPUT}
    return status, seconds, outputs


def check(work, source, outputs, with_old):
    """How many outputs are new, and what is wrong: '' when nothing, LEFTOVER when only a
    complete output under a temporary name."""
    problems, new, leftover = [], 0, False
    for name in sorted(os.listdir(work)):
        content = read(os.path.join(work, name))
        if name == INPUT:
            if content != source:
                problems.append("the input changed")
        elif name in outputs:
            if content == outputs[name]:
                new += 1
            elif not (with_old and content == OLD):
                problems.append(f"{name} is neither {'old nor ' if with_old else ''}complete "
                                f"({len(content)} bytes of {len(outputs[name])})")
        elif name.startswith(".yot-") and content in outputs.values():
            leftover = True
        else:
            problems.append(f"{name} left ({len(content)} bytes)")
    if with_old:
        problems += [f"the old {n} vanished" for n in outputs if not os.path.exists(os.path.join(work, n))]
    return new, "; ".join(problems) or (LEFTOVER if leftover else "")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("yot")
    p.add_argument("--runs", type=int, default=200)
    p.add_argument("--seed", type=int, default=9)
    p.add_argument("--seconds", type=float, default=0.5, help="how long one complete run should take")
    p.add_argument("--work")
    a = p.parse_args()
    yot = os.path.abspath(a.yot)
    work = os.path.abspath(a.work) if a.work else tempfile.mkdtemp(prefix="yot-archive-crash-")
    os.makedirs(work, exist_ok=True)
    clear(work, set())
    m = corpus.Material(a.seed)
    path = os.path.join(work, INPUT)

    # The input grows until a complete run takes about the time asked for.
    total = 4_000_000
    for _ in range(4):
        clear(work, set())
        make_mailbox(path, m, total)
        source = read(path)
        status, seconds, outputs = complete_run(yot, work)
        if status != 0 or not outputs:
            print(f"archive_crash: the complete run gave exit status {status} and {len(outputs)} files",
                  file=sys.stderr)
            return 1
        if seconds >= 0.8 * a.seconds or total >= 400_000_000:
            break
        total = min(400_000_000, int(total * a.seconds / max(seconds, 0.01)))
    print(f"archive_crash: {len(source) / 1e6:.1f} MB mailbox, {len(outputs)} outputs, "
          f"a complete run takes {seconds:.2f} s")

    rng = random.Random(a.seed)
    counts = collections.Counter(wrong=0)
    new_at_end = collections.Counter()
    for run in range(a.runs):
        with_old = run % 2 == 0
        clear(work, {INPUT})
        if with_old:
            for name in outputs:
                with open(os.path.join(work, name), "wb") as f:
                    f.write(OLD)
        sig = rng.choice([signal.SIGKILL, signal.SIGTERM])
        proc = start(yot, work)
        time.sleep(rng.uniform(0, 1.1 * seconds))
        proc.send_signal(sig)
        status = proc.wait()
        new, outcome = check(work, source, outputs, with_old)
        if status == 0:
            counts["finished before the signal"] += 1
            if new != len(outputs):
                outcome = outcome or f"exit status 0 with {new} of {len(outputs)} outputs new"
        elif status != -sig:
            outcome = f"exit status {status} after {sig.name}"
        elif outcome == LEFTOVER and sig == signal.SIGKILL:
            counts["SIGKILL in the final rename (a complete .yot-PID-N left)"] += 1
            continue
        else:
            counts[f"ended by {sig.name}"] += 1
            new_at_end[new] += 1
        if outcome:
            counts["wrong"] += 1
            print(f"archive_crash: run {run}, {sig.name}{' over old files' if with_old else ''}: {outcome}",
                  file=sys.stderr)
    print("archive_crash: " + ", ".join(f"{n} {what}" for what, n in sorted(counts.items())))
    print("archive_crash: outputs new when a signal ended the run: "
          + ", ".join(f"{k} of {len(outputs)}: {n} runs" for k, n in sorted(new_at_end.items())))
    if not a.work:
        shutil.rmtree(work)
    return 1 if counts["wrong"] else 0


if __name__ == "__main__":
    sys.exit(main())
