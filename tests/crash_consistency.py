#!/usr/bin/env python3
"""Interrupted runs leave nothing wrong behind.

Runs yot over old outputs and ends it at a random point with SIGKILL or
SIGTERM: a text conversion, a binary uuencoded into a split set, and a
uuencoded binary decoded. After every run each output is either the old file
or the complete new one, no other file has appeared (no temporary file above
all), and a SIGTERM ended the process as that signal ends it.

    crash_consistency.py YOT [--runs N] [--seed S] [--work DIR]

Runs that a signal reached during the final renames (a leftover holds a
complete output) are counted apart, and not among the N.

Then the renames of a split set: the signal that reaches a run while it puts
the set in place waits until the set is whole. A signal is injected with
strace at every rename and link of the run in turn, over an older and longer
set and in a folder with no set: every time the set is the new one, whole,
alone (no section of the older set beyond it, no temporary file), and the
status is the signal's. And concurrent writers of one set: --writers runs at
once, each writing another input to the same set, --rounds times; every time
the set decodes to one of the inputs, and holds that input's sections only.
Exit status 0 when every check passed.

    crash_consistency.py YOT [--runs N] [--rounds R] [--writers W]
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

OLD = b"OLD\n"


def gb_text(size):
    """GB2312 text with hanzi runs, words, punctuation and line ends."""
    rng = random.Random(5)
    hanzi = [bytes([0xB0 + rng.randrange(40), 0xA1 + rng.randrange(94)]) for _ in range(500)]
    words = [b"the", b"file", b"%s", b"--fix", b"NASA", b"12.5", b"mail@host.cn"]
    out = bytearray()
    while len(out) < size:
        for _ in range(rng.randrange(3, 12)):
            if rng.random() < 0.5:
                out += b"".join(rng.choice(hanzi) for _ in range(rng.randrange(1, 9)))
            else:
                out += rng.choice(words) + b" "
        out += b"\xa3\xac" if rng.random() < 0.3 else b"\n"
    return bytes(out[:size])


def binary(size):
    rng = random.Random(7)
    return b"\x00\x1f" + bytes(rng.getrandbits(8) for _ in range(size - 2))


class Scenario:
    def __init__(self, name, args, settings, outputs):
        self.name, self.args, self.settings, self.outputs = name, args, settings, outputs
        self.expected = {}  # output name -> complete content
        self.seconds = 0.0


def run(yot, work, sc):
    env = dict(os.environ, YOT_SETTINGS=sc.settings)
    return subprocess.Popen([yot] + sc.args, cwd=work, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def prepare(work, inputs, sc):
    for name in os.listdir(work):
        if name not in inputs:
            os.unlink(os.path.join(work, name))
    for name in sc.outputs:
        with open(os.path.join(work, name), "wb") as f:
            f.write(OLD)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check(work, inputs, sc):
    """'' when every output is old or complete and nothing else appeared; 'renames' when a
    complete output was left under another name; otherwise what is wrong."""
    problems, renames = [], False
    for name in sorted(os.listdir(work)):
        path = os.path.join(work, name)
        content = read(path)
        if name in inputs:
            if content != inputs[name]:
                problems.append(f"the input {name} changed")
        elif name in sc.outputs or name in sc.expected:
            if content not in (OLD, sc.expected.get(name, OLD)):
                problems.append(f"{name} is neither old nor complete ({len(content)} bytes)")
        elif content in sc.expected.values():
            renames = True
        else:
            problems.append(f"{name} appeared ({len(content)} bytes)")
    for name in sc.outputs:
        if not os.path.exists(os.path.join(work, name)):
            problems.append(f"{name} vanished")
    if problems:
        return "; ".join(problems)
    return "renames" if renames else ""


SET_NAMES = [f"set.uu{c}" for c in "0123456789abcdefg"]
SET_SETTINGS = "u_limit=1 uue_line=200"


def set_files(work):
    return sorted(n for n in os.listdir(work) if n.startswith("set.uu"))


def sections_of(yot, work, inputs, settings):
    """The number of sections that each input's set holds, written alone."""
    counts = {}
    for name, content in inputs.items():
        probe = tempfile.mkdtemp(prefix="yot-set-", dir=work + "/..")
        try:
            with open(os.path.join(probe, "in.bin"), "wb") as f:
                f.write(content)
            subprocess.run([yot, "-q", "in.bin", "set.uu0"], cwd=probe, check=True,
                           env=dict(os.environ, YOT_SETTINGS=settings))
            counts[name] = len(set_files(probe))
        finally:
            shutil.rmtree(probe)
    return counts


def set_state(yot, work, inputs, wanted=None, counts=None):
    """What the set in `work` is: the name of the input (of `wanted`, or of
    all) it decodes to with exactly its own sections (`counts`, when known),
    or what is wrong."""
    names = set_files(work)
    others = [n for n in os.listdir(work) if n not in names and n not in inputs]
    if others:
        return "left behind: " + ", ".join(others)
    if not names:
        return "none"
    probe = tempfile.mkdtemp(prefix="yot-set-", dir=work + "/..")
    try:
        for n in names:
            shutil.copy(os.path.join(work, n), probe)
        r = subprocess.run([yot, "-q", "-s", "out_over=1", "-s", "state=OUT_UUDECODE", "set.uu0", "out.bin"],
                           cwd=probe, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        data = read(os.path.join(probe, "out.bin")) if os.path.exists(os.path.join(probe, "out.bin")) else b""
    finally:
        shutil.rmtree(probe)
    for name, content in inputs.items():
        if wanted is not None and name not in wanted:
            continue
        if r.returncode == 0 and data == content:
            if counts is not None and len(names) != counts[name]:
                return f"{name} among {len(names) - counts[name]} sections of another set"
            return name if names == sorted(SET_NAMES[:len(names)]) else f"{name} with gaps: {names}"
    return f"decodes to nothing whole ({len(names)} sections, status {r.returncode})"


def set_renames(yot, work, rng):
    """A signal at every rename and link of a run that puts a set in place."""
    if shutil.which("strace") is None or subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"]).returncode:
        print("crash: strace is not on PATH or may not trace here: the renames of a set are not tried",
              file=sys.stderr)
        return 0
    inputs = {"old.bin": binary(90_000), "new.bin": binary(30_000)[::-1] + b"\x00\x1f"}
    failures = tried = 0
    for with_old in (True, False):
        for k in range(1, 40):
            for name in os.listdir(work):
                os.unlink(os.path.join(work, name))
            for name, content in inputs.items():
                with open(os.path.join(work, name), "wb") as f:
                    f.write(content)
            env = dict(os.environ, YOT_SETTINGS=SET_SETTINGS)
            if with_old:
                subprocess.run([yot, "-q", "old.bin", "set.uu0"], cwd=work, env=env, check=True)
            sig = rng.choice(["SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT"])
            # A build with the sanitizers: the leak check does not work under ptrace.
            traced = dict(env, ASAN_OPTIONS=(env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":"))
            r = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e",
                                f"inject=rename,renameat,renameat2,linkat:signal={sig}:when={k}",
                                yot, "-q", "new.bin", "set.uu0"], cwd=work, env=traced,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            state = set_state(yot, work, inputs, ["new.bin"])
            if r.returncode == 0:
                break  # the run made fewer renames and links than k
            tried += 1
            expected = -getattr(signal, sig)
            if state != "new.bin" or r.returncode not in (expected, 128 - expected):
                failures += 1
                print(f"crash: {sig} at rename or link {k}{' over an older set' if with_old else ''}: "
                      f"status {r.returncode}, the set: {state}", file=sys.stderr)
    print(f"crash: a signal at each of {tried} renames and links of a set: {failures} wrong")
    return failures


def concurrent_writers(yot, work, rounds, writers):
    """Several runs writing one set at once leave one run's set, whole and alone."""
    inputs = {f"in{i}.bin": binary(200_000 + 90_000 * i)[:-1] + bytes([i]) for i in range(writers)}
    settings = "u_limit=1 uue_line=1000"
    counts = sections_of(yot, work, inputs, settings)
    rng = random.Random(rounds)
    failures = 0
    for round_ in range(rounds):
        for name in os.listdir(work):
            os.unlink(os.path.join(work, name))
        for name, content in inputs.items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(content)
        env = dict(os.environ, YOT_SETTINGS=settings)
        # The larger sets start first now and then, so that a shorter one may come after a longer one.
        order = sorted(inputs, key=lambda n: -len(inputs[n])) if round_ % 2 else list(inputs)
        procs = []
        for name in order:
            procs.append(subprocess.Popen([yot, "-q", name, "set.uu0"], cwd=work, env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            time.sleep(rng.uniform(0, 0.02))
        statuses = [p.wait() for p in procs]
        state = set_state(yot, work, inputs, counts=counts)
        if any(statuses) or state not in inputs:
            failures += 1
            print(f"crash: round {round_} of {writers} writers: statuses {statuses}, the set: {state}",
                  file=sys.stderr)
    print(f"crash: {rounds} rounds of {writers} concurrent writers of one set: {failures} wrong")
    return failures


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("yot")
    p.add_argument("--runs", type=int, default=120)
    p.add_argument("--rounds", type=int, default=20)
    p.add_argument("--writers", type=int, default=8)
    p.add_argument("--seed", type=int, default=14)
    p.add_argument("--work")
    a = p.parse_args()
    yot = os.path.abspath(a.yot)
    work = a.work or tempfile.mkdtemp(prefix="yot-crash-")
    os.makedirs(work, exist_ok=True)
    rng = random.Random(a.seed)

    inputs = {"text.txt": gb_text(3_000_000), "photo.bin": binary(1_500_000)}
    for name, content in inputs.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(content)
    # The uuencoded binary to decode is yot's own, made once.
    subprocess.run([yot, "photo.bin", "photo.uue"], cwd=work, check=True, stdout=subprocess.DEVNULL)
    inputs["photo.uue"] = read(os.path.join(work, "photo.uue"))
    os.rename(os.path.join(work, "photo.bin"), os.path.join(work, "keep.bin"))
    inputs["keep.bin"] = inputs.pop("photo.bin")
    with open(os.path.join(work, "photo.uue"), "wb") as f:
        f.write(inputs["photo.uue"])

    # Twelve sections, and an old file beyond them that stays.
    split = [f"set.uu{c}" for c in "0123456789abc"]
    scenarios = [
        Scenario("text", ["text.txt", "out.hz"], "", ["out.hz"]),
        Scenario("split set", ["keep.bin", "set.uu0"], "u_limit=1 uue_line=2200", split),
        Scenario("decoding", ["photo.uue"], "", ["photo.bin"]),
    ]
    for sc in scenarios:
        prepare(work, inputs, sc)
        start = time.monotonic()
        proc = run(yot, work, sc)
        if proc.wait() != 0:
            print(f"crash: the {sc.name} run failed uninterrupted", file=sys.stderr)
            return 1
        sc.seconds = time.monotonic() - start
        for name in os.listdir(work):
            if name not in inputs and read(os.path.join(work, name)) != OLD:
                sc.expected[name] = read(os.path.join(work, name))
        if sc.outputs[0] not in sc.expected:
            print(f"crash: the {sc.name} run did not write {sc.outputs[0]}", file=sys.stderr)
            return 1

    counts = {sc.name: 0 for sc in scenarios}
    finished = renames = failures = 0
    interrupted = attempts = 0
    while interrupted < a.runs and attempts < 20 * a.runs:
        attempts += 1
        sc = scenarios[attempts % len(scenarios)]
        sig = rng.choice([signal.SIGKILL, signal.SIGTERM])
        prepare(work, inputs, sc)
        proc = run(yot, work, sc)
        time.sleep(rng.uniform(0, sc.seconds))
        proc.send_signal(sig)
        status = proc.wait()
        if status == 0:
            finished += 1
            outcome = check(work, inputs, sc)
        elif status == -sig:
            outcome = check(work, inputs, sc)
            if outcome == "renames":
                renames += 1
                continue
            interrupted += 1
            counts[sc.name] += 1
        else:
            outcome = f"exit status {status} after {sig.name}"
        if outcome:
            failures += 1
            print(f"crash: {sc.name}, {sig.name}: {outcome}", file=sys.stderr)
    print(f"crash: {interrupted} interrupted runs ({', '.join(f'{n} {k}' for k, n in counts.items())}), "
          f"{finished} finished before the signal, {renames} reached in the final renames, "
          f"{failures} wrong")
    sets = os.path.join(work, "sets")
    os.makedirs(sets, exist_ok=True)
    failures += set_renames(yot, sets, rng)
    failures += concurrent_writers(yot, sets, a.rounds, a.writers)
    if not a.work:
        shutil.rmtree(work)
    return 1 if failures or interrupted < a.runs else 0


if __name__ == "__main__":
    sys.exit(main())
