#!/usr/bin/env python3
"""The layers of the source, from the bottom: every #include of a folder of
src/ points to its own folder or one below it. Run by the suite; exit 1 with
each include that points up.

    tests/layers.py [SOURCE_DIR]
"""
import os
import re
import sys

# From the bottom; docs/ARCHITECTURE.md says the same order.
LAYERS = ["common", "charset", "kernels", "platform", "formats", "classify", "source", "output", "convert",
          "mail", "driver"]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    src = os.path.join(root, "src")
    rank = {name: i for i, name in enumerate(LAYERS)}
    up = []
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        if folder not in rank:
            up.append(f"src/{folder}: a folder that no layer names")
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")):
                continue
            with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = re.match(r'\s*#\s*include\s+"([a-z_]+)/', line)
                    if m and m.group(1) in rank and rank[m.group(1)] > rank[folder]:
                        up.append(f"src/{folder}/{name}:{number}: includes {m.group(1)}/, a layer above")
    for line in up:
        print(line)
    return 1 if up else 0


if __name__ == "__main__":
    sys.exit(main())
