#!/usr/bin/env python3
"""Times yot against its peers on the inputs of make_inputs.py and prints the tables.

    bench.py --yot PATH --rusage-run PATH --work DIR --mb MB [--reps N] [--warmup N]
             [--timeout S]

Every command runs as a whole process under rusage_run (a small C++ wrapper that forks
it): its wall time is taken around the fork and the reap, its peak RSS and CPU times come
from the kernel's rusage of the reaped child (wait4).
Within a comparison the commands take turns (yot, peer, floor, yot, peer, floor, ...), so a
drift of the machine's speed hits them alike. Outputs go to the work folder and are deleted
after each run; yot's outputs are hashed first, so a conversion that gives different bytes
from one run to the next is reported.

Exit status: 0 when every command ran and every output check held (the goals are
informative); 1 when a command failed (non-zero exit, signal, time-out, missing output) or
an output check failed.
"""

import argparse
import hashlib
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

MB = 1_000_000
MIB = 1 << 20
HERE = os.path.dirname(os.path.abspath(__file__))

problems = []  # every failure or odd finding, printed again at the end


def note_problem(msg):
    problems.append(msg)
    print("  !! " + msg, flush=True)


class Run:
    def __init__(self, wall, user, sys_, rss_kib, code, timed_out, stderr):
        self.wall, self.user, self.sys, self.rss_kib = wall, user, sys_, rss_kib
        self.code, self.timed_out, self.stderr = code, timed_out, stderr


RUSAGE_RUN = None  # path of the compiled rusage_run wrapper


def spawn(argv, stdout_path, env, timeout):
    exe = argv[0] if os.sep in argv[0] else shutil.which(argv[0])
    if exe is None:
        return Run(0, 0, 0, 0, 127, False, f"{argv[0]}: not found")
    err_path, report_path = "run.stderr", "run.report"
    remove(report_path)
    wr = os.O_WRONLY | os.O_CREAT | os.O_TRUNC
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_OPEN, 1, stdout_path or os.devnull, wr, 0o644),
        (os.POSIX_SPAWN_OPEN, 2, err_path, wr, 0o644),
    ]
    timed_out = []

    def kill(pgid):
        timed_out.append(True)
        try:
            os.killpg(pgid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    # The wrapper forks the command and times it; it leads a process group of its own, so
    # a time-out ends the command too.
    pid = os.posix_spawn(RUSAGE_RUN, [RUSAGE_RUN, report_path, exe] + argv[1:], env,
                         file_actions=actions, setpgroup=0)
    timer = threading.Timer(timeout, kill, (pid,))
    timer.start()
    _, status, _ = os.wait4(pid, 0)
    timer.cancel()
    with open(err_path, "rb") as f:
        err = f.read(2000).decode("utf-8", "replace")
    os.remove(err_path)
    try:
        with open(report_path) as f:
            wall, user, sys_, rss, how, num = f.read().split()
        os.remove(report_path)
    except (OSError, ValueError):
        code = os.waitstatus_to_exitcode(status)
        return Run(0, 0, 0, 0, code if code else 127, bool(timed_out), err)
    code = -int(num) if how == "signal" else int(num)
    return Run(float(wall), float(user), float(sys_), int(rss), code, bool(timed_out), err)


def remove(*paths):
    for p in paths:
        if p and os.path.exists(p):
            os.remove(p)


def file_md5(path, skip_lines=0):
    h = hashlib.md5()
    with open(path, "rb") as f:
        for _ in range(skip_lines):
            f.readline()
        while True:
            b = f.read(1 << 20)
            if not b:
                break
            h.update(b)
    return h.hexdigest()


def same_bytes(a, b):
    if os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


class Command:
    """One command of a comparison, with its runs."""

    def __init__(self, label, argv, out, stdout_to_out=False, env=None):
        self.label, self.argv, self.out = label, argv, out
        self.stdout_to_out = stdout_to_out
        self.env = env if env is not None else dict(os.environ)
        self.runs = []
        self.failed = False

    def run_once(self, timeout, counted):
        if self.failed:
            return None
        remove(self.out)
        r = spawn(self.argv, self.out if self.stdout_to_out else None, self.env, timeout)
        what = " ".join(self.argv)
        if r.timed_out:
            note_problem(f"{what}: killed after {timeout:g} s (time-out)")
        elif r.code < 0:
            note_problem(f"{what}: died of signal {-r.code} ({signal.Signals(-r.code).name})")
        elif r.code != 0:
            note_problem(f"{what}: exit status {r.code}: {r.stderr.strip()[:300]}")
        elif not os.path.exists(self.out):
            note_problem(f"{what}: exit 0 but no output file {self.out}")
        else:
            if counted:
                self.runs.append(r)
            return r
        self.failed = True
        remove(self.out)
        return None

    def stat(self, key="wall"):
        v = [getattr(r, key) for r in self.runs]
        if not v:
            return None
        return statistics.median(v), min(v), max(v)

    def peak_rss_mib(self):
        return max(r.rss_kib for r in self.runs) / 1024 if self.runs else None


class Comparison:
    def __init__(self, key, title, inp, yot, peer, floor, check=None):
        self.key, self.title, self.inp = key, title, inp
        self.yot, self.peer, self.floor = yot, peer, floor
        self.check = check  # called with yot's output after the warm-up run
        self.hashes = []
        self.size = os.path.getsize(inp)

    def run(self, reps, warmup, timeout):
        print(f"- {self.title}: {self.inp} ({self.size / MB:.1f} MB)", flush=True)
        for i in range(warmup + reps):
            counted = i >= warmup
            r = self.yot.run_once(timeout, counted)
            if r is not None:
                if i == 0 and self.check is not None:
                    self.check(self.yot.out)
                self.hashes.append(file_md5(self.yot.out))
                remove(self.yot.out)
            for c in (self.peer, self.floor):
                if c is not None and c.run_once(timeout, counted) is not None:
                    remove(c.out)
        if len(set(self.hashes)) > 1:
            note_problem(f"{self.title}: yot's output differs between runs "
                         f"({len(set(self.hashes))} different outputs in {len(self.hashes)} runs)")
        for c in (self.yot, self.peer, self.floor):
            if c is not None and c.runs:
                m, lo, hi = c.stat()
                print(f"    {c.label:<16} median {m:8.3f} s  (min {lo:.3f}, max {hi:.3f})",
                      flush=True)


# ---- output checks (after the warm-up run; they are not timed) ----

gb_body_md5 = {}


def check_hz(name, header_kind, remember=None, compare_with=None):
    def check(path):
        with open(path, "rb") as f:
            data = f.read()
        head = f"Here is a 7-bit HZ file converted from {header_kind} file.".encode()
        if not data.startswith(b"\r\n" + head + b"\r\n"):
            note_problem(f"{name}: yot's output does not start with \"{head.decode()}\" "
                         f"(first bytes {data[:60]!r}): input classified otherwise?")
        try:
            data.decode("hz")
            print("    check: yot's output is valid HZ (Python's hz codec decodes it strictly)")
        except UnicodeDecodeError as e:
            note_problem(f"{name}: yot's output is not valid HZ for Python's codec: {e}")
        del data
        body = file_md5(path, skip_lines=3)
        if remember:
            gb_body_md5[remember] = body
        if compare_with and compare_with in gb_body_md5:
            same = gb_body_md5[compare_with] == body
            print("    note: body (after the header) "
                  + ("equals" if same else "DIFFERS from")
                  + " yot's GB -> HZ output of text.txt")
    return check


def check_uu0(original):
    def check(path):
        r = subprocess.run(["uudecode", "-o", "check.bin", path], capture_output=True)
        if r.returncode != 0:
            note_problem(f"uudecode of yot's {path} failed: {r.stderr.decode().strip()}")
        elif not same_bytes("check.bin", original):
            note_problem(f"GNU uudecode of yot's {path} differs from {original}")
        else:
            print(f"    check: GNU uudecode of yot's output gives {original} byte for byte")
        remove("check.bin")
    return check


def check_same(original):
    def check(path):
        if same_bytes(path, original):
            print(f"    check: yot's output equals {original} byte for byte")
        else:
            note_problem(f"yot's decoded {path} differs from {original}")
    return check


# ---- report ----

def fmt_t(st):
    if st is None:
        return "failed"
    m, lo, hi = st
    return f"{m:.3f} ({lo:.3f}-{hi:.3f})"


def ratio(a, b):
    if a is None or b is None or b[0] <= 0:
        return None
    return a[0] / b[0]


def fmt_r(x, digits=2):
    return "n/a" if x is None else f"{x:.{digits}f}"


def table(rows, header):
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def machine_line(yot):
    cpu = ""
    try:
        with open("/proc/cpuinfo") as f:
            for ln in f:
                if ln.startswith("model name"):
                    cpu = ln.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    rev = "?"
    try:
        root = os.path.dirname(HERE)
        rev = subprocess.run(["git", "-C", root, "rev-parse", "--short", "HEAD"],
                             capture_output=True, text=True).stdout.strip() or "?"
        dirty = subprocess.run(["git", "-C", root, "status", "--porcelain", "--", "src"],
                               capture_output=True, text=True).stdout.strip()
        if dirty:
            rev += " + uncommitted changes in src/"
    except OSError:
        pass
    return (f"machine: {os.cpu_count()} cores, {cpu or platform.machine()}, "
            f"Linux {platform.release()}; yot: {yot} (git {rev}); Python {platform.python_version()}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--yot", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--mb", type=float, required=True)
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--warmup", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=120)
    ap.add_argument("--rusage-run", required=True)
    a = ap.parse_args()
    global RUSAGE_RUN
    RUSAGE_RUN = os.path.abspath(a.rusage_run)
    yot = os.path.abspath(a.yot)
    os.chdir(a.work)
    py = sys.executable
    peer_hz = os.path.join(HERE, "peer_hz.py")
    yot_env = {k: v for k, v in os.environ.items() if k != "YOT_SETTINGS"}  # defaults
    dd = lambda inp: Command("copy (dd 64k)", ["dd", f"if={inp}", "of=floor.out", "bs=64k",
                                                "status=none"], "floor.out")

    print(machine_line(yot))
    print(f"inputs: {os.getcwd()}, {a.mb:g} MB each; {a.reps} timed runs of every command "
          f"after {a.warmup} warm-up, in turns; wall-clock seconds, median (min-max)\n")

    comps = [
        Comparison("gb2hz", "GB text -> HZ", "text.txt",
                   Command("yot", [yot, "text.txt", "out.hz"], "out.hz", env=yot_env),
                   Command("Python hz codec", [py, peer_hz, "gb2hz", "text.txt", "peer.hz"],
                           "peer.hz"),
                   dd("text.txt"), check_hz("GB text -> HZ", "GB", remember="gb")),
        Comparison("uuencode", "binary -> uuencoded", "bin.dat",
                   Command("yot", [yot, "bin.dat", "out.uu0"], "out.uu0", env=yot_env),
                   Command("GNU uuencode", ["uuencode", "bin.dat", "bin.dat"], "peer.uue",
                           stdout_to_out=True),
                   dd("bin.dat"), check_uu0("bin.dat")),
        Comparison("uudecode", "uuencoded -> binary", "bin.uue",
                   Command("yot", [yot, "bin.uue", "out.bin"], "out.bin", env=yot_env),
                   Command("GNU uudecode", ["uudecode", "-o", "peer.bin", "bin.uue"],
                           "peer.bin"),
                   dd("bin.uue"), check_same("bin.dat")),
        Comparison("hz2hz", "HZ -> HZ", "text.hz",
                   Command("yot", [yot, "text.hz", "out2.hz"], "out2.hz", env=yot_env),
                   Command("Python hz codec", [py, peer_hz, "hz2hz", "text.hz", "peer2.hz"],
                           "peer2.hz"),
                   dd("text.hz"), check_hz("HZ -> HZ", "HZ", compare_with="gb")),
    ]
    t_start = time.perf_counter()
    for c in comps:
        c.run(a.reps, a.warmup, a.timeout)

    # Scaling of GB -> HZ: the smaller heads of the same text, then the full file.
    scale = []
    for s in (1, 10, 100):
        if s < a.mb and os.path.exists(f"text_{s:g}.txt"):
            inp = f"text_{s:g}.txt"
            comp = Comparison("scale", "GB text -> HZ, scaling", inp,
                              Command("yot", [yot, inp, "out_s.hz"], "out_s.hz", env=yot_env),
                              None, None)
            comp.run(a.reps, a.warmup, a.timeout)
            scale.append((comp.size, comp.yot))
    scale.append((comps[0].size, comps[0].yot))
    elapsed = time.perf_counter() - t_start

    # ---- tables ----
    print(f"\n## Results ({a.mb:g} MB inputs, {a.reps} runs, median (min-max) seconds)\n")
    rows = []
    for c in comps:
        rows.append([c.title, f"{c.size / MB:.1f} MB", fmt_t(c.yot.stat()), c.peer.label,
                     fmt_t(c.peer.stat()), fmt_t(c.floor.stat())])
    table(rows, ["conversion", "input", "yot s", "peer", "peer s", "floor s (dd bs=64k)"])
    print()
    rows = []
    for c in comps:
        y, p, f = c.yot.stat(), c.peer.stat(), c.floor.stat()
        mbps = "n/a" if y is None else f"{c.size / MB / y[0]:.0f}"
        rss = c.yot.peak_rss_mib()
        prss = c.peer.peak_rss_mib()
        same = ("yes" if len(set(c.hashes)) == 1 else "NO") if c.hashes else "n/a"
        ycpu = c.yot.stat("user"), c.yot.stat("sys")
        cpu = "n/a" if ycpu[0] is None else f"{ycpu[0][0]:.3f} + {ycpu[1][0]:.3f}"
        rows.append([c.title, fmt_r(ratio(y, p)), fmt_r(ratio(y, f), 1), mbps, cpu,
                     "n/a" if rss is None else f"{rss:.1f} MiB",
                     "n/a" if prss is None else f"{prss:.1f} MiB", same])
    table(rows, ["conversion", "yot/peer", "yot/floor", "yot MB/s", "yot user + sys s",
                 "yot peak RSS", "peer peak RSS", "yot output same every run"])

    print("\n## Scaling of GB text -> HZ (yot)\n")
    rows = []
    per_mb = []
    for size, cmd in scale:
        st = cmd.stat()
        if st is None:
            rows.append([f"{size / MB:.1f} MB", "failed", "", "", ""])
            continue
        per_mb.append(st[0] / (size / MB))
        rss = cmd.peak_rss_mib()
        rows.append([f"{size / MB:.1f} MB", fmt_t(st), f"{1000 * per_mb[-1]:.2f}",
                     f"{size / MB / st[0]:.0f}", f"{rss:.1f} MiB"])
    table(rows, ["input", "yot s", "ms per MB", "MB/s", "peak RSS"])
    if len(per_mb) > 1:
        print(f"\ntime per MB, largest input / smallest: {per_mb[-1] / per_mb[0]:.2f} "
              "(flat is about 1; the smallest input carries the process start-up)")

    # ---- goals ----
    print("\n## Goals (informative)\n")
    by = {c.key: c for c in comps}
    rows = []

    def goal(what, value, limit, unit="", strict=False):
        if value is None:
            verdict = "n/a"
            shown = "n/a"
        else:
            ok = value < limit if strict else value <= limit
            verdict = "PASS" if ok else "MISS"
            shown = f"{value:.2f}{unit}"
        rows.append([what, shown, ("< " if strict else "<= ") + f"{limit:g}{unit}", verdict])

    goal("GB -> HZ: yot / Python hz codec", ratio(by["gb2hz"].yot.stat(),
                                                   by["gb2hz"].peer.stat()), 0.25)
    goal("uuencode: yot / GNU uuencode", ratio(by["uuencode"].yot.stat(),
                                                by["uuencode"].peer.stat()), 0.5)
    goal("uudecode: yot / GNU uudecode", ratio(by["uudecode"].yot.stat(),
                                                by["uudecode"].peer.stat()), 0.5)
    for c in comps:
        goal(f"{c.title}: yot / copy floor", ratio(c.yot.stat(), c.floor.stat()), 10)
    for c in comps:
        goal(f"{c.title}: yot peak RSS", c.yot.peak_rss_mib(), 8, " MiB", strict=True)
    table(rows, ["goal", "figure", "goal", "verdict"])
    if a.mb != 100:
        print(f"\n(the goals are set for 100 MB inputs; these are {a.mb:g} MB)")
    print("\nEarlier goals: uuencode ratio <= 1.0, GB -> HZ ratio <= 0.5, "
          "uudecode ratio <= 1.0; each with peak memory independent of the input size.")

    print(f"\ntimed part took {elapsed:.0f} s")
    if problems:
        print("\nProblems:")
        for p in problems:
            print("  - " + p)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
