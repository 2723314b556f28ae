#!/usr/bin/env python3
"""Times yot against its peers on the inputs of make_inputs.py and prints the tables.

    bench.py --yot PATH --rusage-run PATH --work DIR --mb MB [--reps N] [--warmup N]
             [--timeout S] [--yot-before PATH]

The text conversions run on both text inputs, the synthetic text and the real one
(real.txt, when make_inputs.py found material for it). --yot-before times a second yot
(the code before a change) beside the first, in the same turns, and adds its columns.

Every command runs as a whole process under rusage_run (a small C++ wrapper that forks
it): its wall time is taken around the fork and the reap, its peak RSS and CPU times come
from the kernel's rusage of the reaped child (wait4).
Within a comparison the commands take turns (yot, peer, floor, yot, peer, floor, ...), so a
drift of the machine's speed hits them alike; the before binary runs next to yot, first
and second in alternate turns. Outputs go to the work folder and are deleted
after each run; yot's outputs are hashed first, so a conversion that gives different bytes
from one run to the next is reported.

Exit status: 0 when every command ran and every output check held (the goals are
informative); 1 when a command failed (non-zero exit, signal, time-out, missing output) or
an output check failed.
"""

import argparse
import hashlib
import json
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
        if p and os.path.isdir(p):
            shutil.rmtree(p)
        elif p and os.path.exists(p):
            os.remove(p)


def file_md5(path, skip_lines=0):
    if os.path.isdir(path):  # a folder of outputs: its names and their contents
        return hashlib.md5("".join(f"{n}\0{file_md5(os.path.join(path, n))}\0"
                                   for n in sorted(os.listdir(path))).encode()).hexdigest()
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

    def __init__(self, label, argv, out, stdout_to_out=False, env=None, out_dir=False):
        self.label, self.argv, self.out = label, argv, out
        self.stdout_to_out = stdout_to_out
        self.out_dir = out_dir  # out is a folder, made empty before every run
        self.env = env if env is not None else dict(os.environ)
        self.runs = []
        self.failed = False

    def spawn(self, timeout):
        remove(self.out)
        if self.out_dir:
            os.mkdir(self.out)
        return spawn(self.argv, self.out if self.stdout_to_out else None, self.env, timeout)

    def probe(self, timeout):
        """One run that notes no problem: why it failed, or ''."""
        r = self.spawn(timeout)
        if r.code != 0 or not os.path.exists(self.out):
            remove(self.out)
            return "time-out" if r.timed_out else f"exit status {r.code}: {r.stderr.strip()[:200]}"
        return ""

    def run_once(self, timeout, counted):
        if self.failed:
            return None
        r = self.spawn(timeout)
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
    """One conversion of one input: yot (and the yot before a change) beside its peer and
    the copy floor."""

    def __init__(self, key, title, inp, yot, peer, floor, check=None, before=None,
                 inputs=None, verify=None):
        self.key, self.title, self.inp, self.inputs = key, title, inp, inputs
        # verify(output): why yot's output is wrong, or ''. A row with one is not measured
        # ("n/a") while yot cannot do the conversion yet.
        self.verify, self.na = verify, None
        if verify is not None:
            check = output_verified(verify)
        self.name = title if inputs is None else f"{title} ({inputs})"
        self.yot, self.before, self.peer, self.floor = yot, before, peer, floor
        self.check = check  # called with (output, "yot" or "before") after the warm-up run
        self.hashes = {"yot": [], "before": []}
        self.size = os.path.getsize(inp)

    def yots(self):
        return [(w, c) for w, c in (("yot", self.yot), ("before", self.before)) if c is not None]

    def run(self, reps, warmup, timeout):
        print(f"- {self.name}: {self.inp} ({self.size / MB:.1f} MB)", flush=True)
        if self.verify is not None:
            self.na = self.yot.probe(timeout) or self.verify(self.yot.out)
            remove(self.yot.out)
            if self.na:
                print(f"    n/a: yot cannot do it yet ({self.na})", flush=True)
                return
            if self.before is not None and (self.before.probe(timeout) or self.verify(self.before.out)):
                print("    note: the before binary cannot do it; it is left out of this row", flush=True)
                remove(self.before.out)
                self.before.failed = True
        for i in range(warmup + reps):
            counted = i >= warmup
            # yot and the before binary swap places every turn: neither always runs first.
            for who, cmd in self.yots()[::1 if i % 2 == 0 else -1]:
                if cmd.run_once(timeout, counted) is not None:
                    if i == 0 and self.check is not None:
                        self.check(cmd.out, who)
                    self.hashes[who].append(file_md5(cmd.out))
                    remove(cmd.out)
            for c in (self.peer, self.floor):
                if c is not None and c.run_once(timeout, counted) is not None:
                    remove(c.out)
        for who, h in self.hashes.items():
            if len(set(h)) > 1:
                note_problem(f"{self.name}: {who}'s output differs between runs "
                             f"({len(set(h))} different outputs in {len(h)} runs)")
        if self.before_same() is False:
            print("    note: the before binary's output DIFFERS from yot's")
        for c in (self.yot, self.before, self.peer, self.floor):
            if c is not None and c.runs:
                m, lo, hi = c.stat()
                print(f"    {c.label:<20} median {m:8.3f} s  (min {lo:.3f}, max {hi:.3f})",
                      flush=True)

    def before_same(self):
        """True or False once both yots gave output, else None."""
        y, b = self.hashes["yot"], self.hashes["before"]
        return (y[0] == b[0]) if y and b else None


# ---- output checks (after the warm-up run; they are not timed) ----

hz_bodies = {}  # (row key, input stem) -> MD5 of yot's HZ output after its header


def hz_output(header_kind, same_body_as=None):
    """Check of an HZ output: its header, strict decoding by Python's codec, and (for
    same_body_as) whether its body equals that row's output of the same input."""
    def for_input(row_key, stem, name):
        def check(path, who):
            with open(path, "rb") as f:
                data = f.read()
            head = f"Here is a 7-bit HZ file converted from {header_kind} file.".encode()
            if not data.startswith(b"\r\n" + head + b"\r\n"):
                note_problem(f"{name}: {who}'s output does not start with "
                             f"\"{head.decode()}\" (first bytes {data[:60]!r}): "
                             "input classified otherwise?")
            try:
                data.decode("hz")
                print(f"    check: {who}'s output is valid HZ "
                      "(Python's hz codec decodes it strictly)")
            except UnicodeDecodeError as e:
                note_problem(f"{name}: {who}'s output is not valid HZ for Python's codec: {e}")
            del data
            if who != "yot":
                return
            body = file_md5(path, skip_lines=3)
            hz_bodies[(row_key, stem)] = body
            other = hz_bodies.get((same_body_as, stem))
            if same_body_as and other:
                print("    note: body (after the header) "
                      + ("equals" if other == body else "DIFFERS from")
                      + f" yot's {ROW_TITLES[same_body_as]} output of the same text")
        return check
    return for_input


def check_uu0(original):
    def check(path, who):
        r = subprocess.run(["uudecode", "-o", "check.bin", path], capture_output=True)
        if r.returncode != 0:
            note_problem(f"uudecode of {who}'s {path} failed: {r.stderr.decode().strip()}")
        elif not same_bytes("check.bin", original):
            note_problem(f"GNU uudecode of {who}'s {path} differs from {original}")
        else:
            print(f"    check: GNU uudecode of {who}'s output gives {original} byte for byte")
        remove("check.bin")
    return check


def output_verified(verify):
    def check(path, who):
        wrong = verify(path)
        if wrong:
            note_problem(f"{who}'s {path}: {wrong}")
        else:
            print(f"    check: {who}'s output is right")
    return check


def same_as(original):
    return lambda path: "" if same_bytes(path, original) else f"differs from {original}"


def attachments_of(manifest):
    """Every file of the manifest ([name, size, MD5]) in the folder, byte for byte."""
    with open(manifest) as f:
        files = json.load(f)

    def right(path, size, md5):
        return os.path.isfile(path) and os.path.getsize(path) == size and file_md5(path) == md5

    def verify(folder):
        wrong = [n for n, size, md5 in files if not right(os.path.join(folder, n), size, md5)]
        if not wrong:
            return ""
        return f"{len(wrong)} of {len(files)} attachments missing or wrong ({', '.join(wrong[:3])})"
    return verify


def check_same(original):
    def check(path, who):
        if same_bytes(path, original):
            print(f"    check: {who}'s output equals {original} byte for byte")
        else:
            note_problem(f"{who}'s decoded {path} differs from {original}")
    return check


# ---- the text conversions: one entry each, run on every text input ----

def exact_output(source, decoding, encoding):
    """Check of an exact conversion: byte for byte what Python's codecs make of the input."""
    def for_input(row_key, stem, name):
        def check(path, who):
            with open(f"{stem}.{source}", "rb") as f:
                want = f.read().decode(decoding).encode(encoding)
            with open(path, "rb") as f:
                got = f.read()
            if got == want:
                print(f"    check: {who}'s output is what Python's codecs write, byte for byte")
            else:
                at = next((i for i, (x, y) in enumerate(zip(got, want)) if x != y),
                          min(len(got), len(want)))
                note_problem(f"{name}: {who}'s output differs from Python's codecs at byte {at}: "
                             f"{got[at:at + 20]!r} against {want[at:at + 20]!r}")
        return check
    return for_input


class TextRow:
    """One text conversion; it gives a row on every text input of TEXT_INPUTS."""

    def __init__(self, key, title, source, peer, check, settings=None, out_ext="hz", args=()):
        self.key, self.title = key, title
        self.source = source  # suffix of the input: "txt" (GB2312), "hz" or "utf8"
        self.peer = peer  # Python's codecs: (decoding, encoding), see peer_codecs.py
        self.check = check  # (row key, input stem, name) -> check(output, who), as hz_output
        self.settings = settings  # YOT_SETTINGS of yot's run; None for the defaults
        self.out_ext = out_ext
        self.args = list(args)  # options of yot's run, before the names


TEXT_ROWS = [
    TextRow("gb2hz", "GB text -> HZ", "txt", ("gb2312", "hz"), hz_output("GB")),
    TextRow("hz2hz", "HZ -> HZ", "hz", ("hz", "hz"), hz_output("HZ", same_body_as="gb2hz")),
    TextRow("utf2hz", "UTF-8 -> HZ", "utf8", ("utf-8", "hz"),
            hz_output("UTF-8", same_body_as="gb2hz")),
    TextRow("x_gb2hz", "exact GB -> HZ", "txt", ("gb2312", "hz"),
            exact_output("txt", "gb2312", "hz"), args=["-x"]),
    TextRow("x_hz2utf", "exact HZ -> UTF-8", "hz", ("hz", "utf-8"),
            exact_output("hz", "hz", "utf-8"), out_ext="utf8", args=["-x", "-t", "utf8"]),
    TextRow("x_utf2hz", "exact UTF-8 -> HZ", "utf8", ("utf-8", "hz"),
            exact_output("utf8", "utf-8", "hz"), args=["-x"]),
]
ROW_TITLES = {r.key: r.title for r in TEXT_ROWS}
PEER_LABELS = {r.key: f"Python {r.peer[0]} -> {r.peer[1]}" for r in TEXT_ROWS}
# The text inputs: name and stem of their files (made by make_inputs.py).
TEXT_INPUTS = [("synthetic", "text"), ("real", "real")]

# Goals beyond "yot within FLOOR_LIMIT of the copy floor and below RSS_LIMIT" on every row:
# (row key, text input or None, "peer", "floor" or the key of another row on the same input
# (yot against yot), the highest ratio yot / that).
GOALS = [
    ("gb2hz", "synthetic", "peer", 0.25),
    ("uuencode", None, "peer", 0.5),
    ("uudecode", None, "peer", 0.5),
    ("gb2hz", "real", "peer", 0.4),
    ("gb2hz", "real", "floor", 6),
    ("hz2hz", "real", "peer", 0.5),
    ("utf2hz", "synthetic", "gb2hz", 1.15),
    ("utf2hz", "real", "gb2hz", 1.15),
    ("x_gb18030", None, "peer", 0.5),
    ("x_big5", None, "peer", 0.5),
    ("mbox", None, "peer", 0.2),
    ("yenc", None, "peer", 1.0),
] + [(key, inputs, what, limit) for key in ("x_gb2hz", "x_hz2utf", "x_utf2hz")
     for inputs in ("synthetic", "real") for what, limit in (("peer", 0.25), ("floor", 5))]
FLOOR_LIMIT = 10
RSS_LIMIT = 8  # MiB, strictly below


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


def fmt_mib(x):
    return "n/a" if x is None else f"{x:.1f} MiB"


def table(rows, header):
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def git_rev():
    root = os.path.dirname(HERE)
    try:
        rev = subprocess.run(["git", "-C", root, "rev-parse", "--short", "HEAD"],
                             capture_output=True, text=True).stdout.strip() or "?"
        dirty = subprocess.run(["git", "-C", root, "status", "--porcelain", "--", "src"],
                               capture_output=True, text=True).stdout.strip()
    except OSError:
        return "?"
    return rev + (" + uncommitted changes in src/" if dirty else "")


def machine_line(yot, before):
    cpu = ""
    try:
        with open("/proc/cpuinfo") as f:
            for ln in f:
                if ln.startswith("model name"):
                    cpu = ln.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    line = (f"machine: {os.cpu_count()} cores, {cpu or platform.machine()}, "
            f"Linux {platform.release()}; yot: {yot} (git {git_rev()}); "
            f"Python {platform.python_version()}")
    if before:
        line += f"\nbefore: {before}"
    return line


def file_sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for b in iter(lambda: f.read(1 << 20), b""):
            h.update(b)
    return h.hexdigest()


def real_text_report():
    """What real.txt was made from; None when there is no real-text input."""
    if not all(os.path.exists(n) for n in ("real.txt", "real.hz", "real.json")):
        return None
    with open("real.json") as f:
        info = json.load(f)
    by_dir = {}
    for path, _ in info["catalogs"]:
        by_dir.setdefault(os.path.dirname(path), []).append(path)
    dirs = ", ".join(f"{len(v)} in {d}" for d, v in by_dir.items())
    lines = [f"real.txt: {os.path.getsize('real.txt') / MB:.1f} MB, "
             f"SHA-256 {file_sha256('real.txt')}",
             f"made from {len(info['catalogs'])} zh_CN message catalogs ({dirs})"]
    for path, enc, n in info["texts"]:
        lines.append(f"  and {path} ({enc}, {n} paragraphs)")
    lines.append(f"{info['strings']} strings and paragraphs, {info['material_bytes'] / MB:.2f} MB "
                 "in GB2312, repeated in a seeded shuffled order; "
                 f"{info['left_out']} characters that GB2312 lacks left out, "
                 f"{info['dropped']} strings dropped for want of anything else")
    lines += [f"skipped {p}: {why}" for p, why in info["skipped"]]
    return "\n".join(lines)


def goal_rows(slots, have_before):
    """The goals table: one row per goal, the before binary's figure beside yot's."""
    whos = ("yot", "before") if have_before else ("yot",)
    tight_floor = {(k, i) for k, i, what, _ in GOALS if what == "floor"}
    rows = []

    def add(what, comp, figure, limit, unit="", strict=False):
        cells = [what]
        for who in whos:
            if comp is None:
                shown = verdict = "not measured"
            else:
                value = figure(comp, who)
                ok = value is not None and (value < limit if strict else value <= limit)
                shown = "n/a" if value is None else f"{value:.2f}{unit}"
                verdict = "n/a" if value is None else ("PASS" if ok else "MISS")
            cells += [shown, verdict] if who == "before" else [
                shown, ("< " if strict else "<= ") + f"{limit:g}{unit}", verdict]
        rows.append(cells)

    def vs(other):
        return lambda c, who: ratio(getattr(c, who).stat(), getattr(c, other).stat())

    def vs_row(other):
        # the same binary on the other row's conversion of the same input
        return lambda c, who: ratio(getattr(c, who).stat(), getattr(other, who).stat())

    for key, inputs, what, limit in GOALS:
        if (key, inputs) not in slots:
            continue  # an input this machine cannot make (no catalogs)
        comp, name = slots[(key, inputs)]
        if what in ROW_TITLES:
            other = slots[(what, inputs)][0]
            add(f"{name}: yot / yot {ROW_TITLES[what]}", comp if other else None,
                vs_row(other), limit)
            continue
        label = "copy floor" if what == "floor" else (
            comp.peer.label if comp is not None else PEER_LABELS[key])
        add(f"{name}: yot / {label}", comp, vs(what), limit)
    for (key, inputs), (comp, name) in slots.items():
        if (key, inputs) not in tight_floor:
            add(f"{name}: yot / copy floor", comp, vs("floor"), FLOOR_LIMIT)
    for comp, name in slots.values():
        add(f"{name}: yot peak RSS", comp, lambda c, who: getattr(c, who).peak_rss_mib(),
            RSS_LIMIT, " MiB", strict=True)
    header = ["goal", "figure", "goal", "verdict"]
    return rows, header + (["before", "before verdict"] if have_before else [])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--yot", required=True)
    ap.add_argument("--yot-before", help="a second yot (the code before a change), timed "
                    "beside the first; adds its columns")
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
    before = os.path.abspath(a.yot_before) if a.yot_before else None
    if before and not (os.path.isfile(before) and os.access(before, os.X_OK)):
        sys.exit(f"bench: --yot-before {before}: not an executable file")
    os.chdir(a.work)
    py = sys.executable
    peer_codecs = os.path.join(HERE, "peer_codecs.py")
    yot_env = {k: v for k, v in os.environ.items() if k != "YOT_SETTINGS"}  # defaults
    dd = lambda inp: Command("copy (dd 64k)", ["dd", f"if={inp}", "of=floor.out", "bs=64k",
                                                "status=none"], "floor.out")

    def yots(inp, out, env=yot_env, args=()):
        """yot's command and the before binary's (or None), writing out and before_out."""
        y = Command("yot", [yot, *args, inp, out], out, env=env)
        b = None
        if before:
            b = Command("before", [before, *args, inp, "before_" + out], "before_" + out,
                        env=env)
        return y, b

    print(machine_line(yot, before))
    print(f"inputs: {os.getcwd()}, {a.mb:g} MB each; {a.reps} timed runs of every command "
          f"after {a.warmup} warm-up, in turns; wall-clock seconds, median (min-max)")
    real_report = real_text_report()
    have = {"synthetic": True, "real": real_report is not None}
    if real_report is None:
        print("real text: NONE on this machine (no zh_CN message catalogs or Chinese texts "
              "found); every real-text row and goal is not measured")
    print()

    # slots: (row key, text input) -> (comparison or None when the input is absent, name)
    slots = {}
    comps = []
    for row in TEXT_ROWS:
        env = dict(yot_env, YOT_SETTINGS=row.settings) if row.settings else yot_env
        for inputs, stem in TEXT_INPUTS:
            name = f"{row.title} ({inputs})"
            if not have[inputs]:
                slots[(row.key, inputs)] = (None, name)
                continue
            inp = f"{stem}.{row.source}"
            out = f"out_{row.key}.{row.out_ext}"
            y, b = yots(inp, out, env, row.args)
            peer_out = f"peer_{row.key}.{row.out_ext}"
            peer = Command(PEER_LABELS[row.key],
                           [py, peer_codecs, *row.peer, inp, peer_out], peer_out)
            c = Comparison(row.key, row.title, inp, y, peer, dd(inp),
                           row.check(row.key, stem, name), b, inputs)
            slots[(row.key, inputs)] = (c, name)
            comps.append(c)
    y, b = yots("bin.dat", "out.uu0")
    comps.append(Comparison("uuencode", "binary -> uuencoded", "bin.dat", y,
                            Command("GNU uuencode", ["uuencode", "bin.dat", "bin.dat"],
                                    "peer.uue", stdout_to_out=True),
                            dd("bin.dat"), check_uu0("bin.dat"), b))
    y, b = yots("bin.uue", "out.bin")
    comps.append(Comparison("uudecode", "uuencoded -> binary", "bin.uue", y,
                            Command("GNU uudecode", ["uudecode", "-o", "peer.bin", "bin.uue"],
                                    "peer.bin"),
                            dd("bin.uue"), check_same("bin.dat"), b))
    # The Chinese encodings into UTF-8, exactly, beside iconv (inputs made from the catalogs).
    for key, title, inp, frm in (("x_gb18030", "exact GB18030 -> UTF-8", "real.gb18030", "GB18030"),
                                 ("x_big5", "exact Big5 -> UTF-8", "real.big5", "CP950")):
        ref = inp.replace(".", "_") + ".ref"
        if not (os.path.exists(inp) and os.path.exists(ref)):
            continue
        y, b = yots(inp, f"out_{key}.utf8", args=["-x", "-t", "utf8"])
        comps.append(Comparison(key, title, inp, y,
                                Command(f"iconv -f {frm}", ["iconv", "-f", frm, "-t", "UTF-8", inp],
                                        f"peer_{key}.utf8", stdout_to_out=True),
                                dd(inp), check_same(ref), b))
    # Archives: a mailbox of attachments beside the email package, yEnc beside sabyenc.
    if os.path.exists("mail.mbox") and os.path.exists("mail.json"):
        y = Command("yot", [yot, "mail.mbox", "out_mail.d"], "out_mail.d", env=yot_env, out_dir=True)
        comps.append(Comparison("mbox", "mbox -> attachments", "mail.mbox", y,
                                Command("Python email", [py, os.path.join(HERE, "peer_mail.py"), "mail.mbox",
                                                         "peer_mail.d"], "peer_mail.d", out_dir=True),
                                dd("mail.mbox"), verify=attachments_of("mail.json")))
    if os.path.exists("bin.yenc"):
        y = Command("yot", [yot, "bin.yenc", "out_yenc.bin"], "out_yenc.bin", env=yot_env)
        comps.append(Comparison("yenc", "yEnc -> binary", "bin.yenc", y,
                                Command("sabyenc", ["/usr/bin/python3", os.path.join(HERE, "peer_sabyenc.py"),
                                                    "decode", "bin.yenc", "peer_yenc.bin"], "peer_yenc.bin"),
                                dd("bin.yenc"), verify=same_as("bin.dat")))
    for c in comps[len(comps) - sum(1 for c in comps if c.inputs is None):]:
        slots[(c.key, None)] = (c, c.title)

    t_start = time.perf_counter()
    for c in comps:
        c.run(a.reps, a.warmup, a.timeout)

    # Scaling of GB -> HZ: the smaller heads of the synthetic text, then the full file.
    gb2hz = slots[("gb2hz", "synthetic")][0]
    scale = []
    for s in (1, 10, 100):
        if s < a.mb and os.path.exists(f"text_{s:g}.txt"):
            inp = f"text_{s:g}.txt"
            comp = Comparison("scale", "GB text -> HZ, scaling", inp,
                              Command("yot", [yot, inp, "out_s.hz"], "out_s.hz", env=yot_env),
                              None, None)
            comp.run(a.reps, a.warmup, a.timeout)
            scale.append((comp.size, comp.yot))
    scale.append((gb2hz.size, gb2hz.yot))
    elapsed = time.perf_counter() - t_start

    # ---- tables ----
    print(f"\n## Results ({a.mb:g} MB inputs, {a.reps} runs, median (min-max) seconds)\n")
    print(real_report or "real text: none on this machine; its rows are not measured")
    print()
    rows = []
    for (key, inputs), (c, name) in slots.items():
        title = name if c is None else c.title
        if c is None:
            rows.append([ROW_TITLES[key], inputs] + ["not measured"] * (5 + bool(before)))
            continue
        size = f"{c.size / MB:.1f} MB"
        t = (lambda st: "n/a") if c.na else fmt_t
        cells = [title, size if inputs is None else f"{inputs}, {size}", t(c.yot.stat())]
        if before:
            cells.append(t(c.before.stat()) if c.before is not None else "n/a")
        rows.append(cells + [c.peer.label, t(c.peer.stat()), t(c.floor.stat())])
    table(rows, ["conversion", "input", "yot s"] + (["before s"] if before else [])
          + ["peer", "peer s", "floor s (dd bs=64k)"])
    print()
    rows = []
    for (key, inputs), (c, name) in slots.items():
        title = ROW_TITLES.get(key, name)
        if c is None:
            rows.append([title, inputs] + ["not measured"] * (7 + 4 * bool(before)))
            continue
        y, p, f = c.yot.stat(), c.peer.stat(), c.floor.stat()
        mbps = "n/a" if y is None else f"{c.size / MB / y[0]:.0f}"
        ycpu = c.yot.stat("user"), c.yot.stat("sys")
        cpu = "n/a" if ycpu[0] is None else f"{ycpu[0][0]:.3f} + {ycpu[1][0]:.3f}"
        h = c.hashes["yot"]
        same = ("yes" if len(set(h)) == 1 else "NO") if h else "n/a"
        cells = [title, inputs or "", fmt_r(ratio(y, p)), fmt_r(ratio(y, f), 1)]
        if before:
            bs = c.before.stat() if c.before is not None else None
            cells += [fmt_r(ratio(bs, p)), fmt_r(ratio(bs, f), 1), fmt_r(ratio(y, bs))]
        cells += [mbps, cpu, fmt_mib(c.yot.peak_rss_mib())]
        if before:
            cells.append(fmt_mib(c.before.peak_rss_mib() if c.before is not None else None))
        cells += [fmt_mib(c.peer.peak_rss_mib()), same]
        if before:
            bsame = c.before_same()
            cells.append("n/a" if bsame is None else ("yes" if bsame else "NO"))
        rows.append(cells)
    table(rows, ["conversion", "input", "yot/peer", "yot/floor"]
          + (["before/peer", "before/floor", "yot/before"] if before else [])
          + ["yot MB/s", "yot user + sys s", "yot peak RSS"]
          + (["before peak RSS"] if before else [])
          + ["peer peak RSS", "yot output same every run"]
          + (["before output = yot's"] if before else []))

    print("\n## Scaling of GB text -> HZ (yot, synthetic text)\n")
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

    print("\n## Goals (informative)\n")
    rows, header = goal_rows(slots, before is not None)
    table(rows, header)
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
