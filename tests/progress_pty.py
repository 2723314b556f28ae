#!/usr/bin/env python3
"""The progress line of a batch: drawn on a terminal and cleared, never on a pipe.

    progress_pty.py YOT_BINARY

Run by tests/progress_test.cpp.  Three batches of the same inputs run side by side, each
lasting about 1.5 s: forty small GB2312 files and, last, a FIFO that this script opens
for writing only then (a named FIFO is read once into a copy, so the batch waits for it).
Their standard error goes to:
  a pseudo-terminal   the line shows "N of M files", first drawn after a second, at most
                      ten draws a second, each starting with a carriage return; the last
                      draw is cleared with "\\r\\x1b[K" before the summary, which ends it
  a pipe              not a carriage return or an escape byte in it
  a pipe, --progress  the line is drawn and cleared as on the terminal
Exit status 0 when all of it holds; every miss is printed; 3 when no pseudo-terminal can
be had here.
"""
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import tty

WAIT = 1.5  # seconds before the FIFO is written
TEXT = ("中文文本 with English words 和标点。\n" * 40).encode("gb2312")
DRAW = re.compile(rb"\r(\d+) of (\d+) files, ")
CLEAR = b"\r\x1b[K"


def inputs(folder):
    names = []
    for i in range(40):
        names.append(os.path.join(folder, f"f{i:02d}.txt"))
        with open(names[-1], "wb") as f:
            f.write(TEXT)
    fifo = os.path.join(folder, "late.txt")
    os.mkfifo(fifo)
    return names + [fifo], fifo


def feed(fifo, done):
    """Writes the FIFO once WAIT has passed, as soon as the batch has opened it."""
    time.sleep(WAIT)
    while not done.is_set():
        try:
            fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:  # no reader yet
            time.sleep(0.01)
            continue
        os.set_blocking(fd, True)
        os.write(fd, TEXT)
        os.close(fd)
        return


class Batch:
    def __init__(self, yot, work, label, terminal, args=()):
        self.label = label
        folder = os.path.join(work, label)
        os.mkdir(folder)
        names, fifo = inputs(folder)
        self.master = None
        if terminal:
            self.master, slave = os.openpty()
            tty.setraw(slave)  # no line-end translation: the bytes as yot wrote them
            err = slave
        else:
            err = subprocess.PIPE
        self.start = time.monotonic()
        self.proc = subprocess.Popen([yot, "--batch", "-j", "2", *args, *names], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=err)
        if terminal:
            os.close(slave)
        self.fd = self.master if terminal else self.proc.stderr.fileno()
        self.done = threading.Event()
        self.feeder = threading.Thread(target=feed, args=(fifo, self.done))
        self.feeder.start()
        self.data = b""
        self.draws = []  # seconds after the start at which each draw arrived
        self.open = True

    def read(self):
        try:
            block = os.read(self.fd, 65536)
        except OSError:  # the terminal's other side has closed
            block = b""
        if not block:
            self.open = False
            return
        now = time.monotonic() - self.start
        self.draws += [now] * len(DRAW.findall(block))
        self.data += block

    def finish(self):
        self.status = self.proc.wait()
        self.seconds = time.monotonic() - self.start
        self.done.set()
        self.feeder.join()
        if self.master is not None:
            os.close(self.master)


def drawn_and_cleared(b):
    """What is wrong with a batch's progress line; [] when nothing."""
    wrong = []
    draws = DRAW.findall(b.data)
    if not draws:
        return [f"no progress line (\"N of M files\") in {b.data[:300]!r}"]
    if draws[-1][1] != b"41":
        wrong.append(f"the line counts {draws[-1][1].decode()} files, not 41")
    if b.draws[0] < 1.0:
        wrong.append(f"first drawn {b.draws[0]:.2f} s after the start, before a second")
    if len(draws) > 10 * b.seconds + 1:
        wrong.append(f"{len(draws)} draws in {b.seconds:.2f} s: more than ten a second")
    last_draw = max(m.start() for m in DRAW.finditer(b.data))
    last_clear = b.data.rfind(CLEAR)
    if last_clear < last_draw:
        wrong.append(f"the last draw is not cleared: {b.data[last_draw:][:120]!r}")
    tail = b.data[last_clear + len(CLEAR):] if last_clear >= 0 else b""
    if not re.fullmatch(rb"yot: 41 files converted, [^\r\x1b]*\n", tail):
        wrong.append(f"after the last clearing {tail[:200]!r}, not the summary alone")
    return wrong


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    yot = os.path.abspath(sys.argv[1])
    try:
        for fd in os.openpty():
            os.close(fd)
    except OSError as e:
        print(f"no pseudo-terminal: {e}")
        return 3
    work = tempfile.mkdtemp(prefix="yot-progress-")
    try:
        batches = [Batch(yot, work, "terminal", True), Batch(yot, work, "pipe", False),
                   Batch(yot, work, "asked", False, ["--progress"])]
        while any(b.open for b in batches):
            ready, _, _ = select.select([b.fd for b in batches if b.open], [], [], 10)
            if not ready:
                break
            for b in batches:
                if b.open and b.fd in ready:
                    b.read()
        for b in batches:
            b.finish()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    terminal, pipe, asked = batches
    wrong = {b.label: [f"exit status {b.status}"] if b.status != 0 else [] for b in batches}
    wrong["terminal"] += drawn_and_cleared(terminal)
    wrong["asked"] += drawn_and_cleared(asked)
    if re.search(rb"[\r\x1b]", pipe.data):
        wrong["pipe"].append(f"a carriage return or an escape on a pipe: {pipe.data[:200]!r}")
    for b in batches:
        print(f"{b.label}: {b.seconds:.2f} s, {len(b.draws)} draws, "
              + ("; ".join(wrong[b.label]) if wrong[b.label] else "as it should be"))
    return 1 if any(wrong.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
