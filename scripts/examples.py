#!/usr/bin/env python3
"""Writes the example patcher of every built-in class (resources/docs/help/<name>.vekhelp), which
the documentation window's "Open Example Patcher" opens beside the class's reference page.

usage: examples.py <registry.json> [--check]

The registry is the one refpages.py reads (VEK_DOCS_DUMP=registry.json
build/asan/tests/vek_docs_tests --gtest_filter=DocsDump.*). A class named in scripts/examples.txt
gets the boxes written there; any other gets one box of the class. --check writes nothing and
fails when a file would change.

scripts/examples.txt: "name: CHAIN ; CHAIN ..." lines, a chain being box texts joined by " -> ",
each box's first outlet connected to the next box's first inlet; a line starting with "#" is a comment. A box text
"@class" makes a box of that user-interface class instead of an object box. "name: none" writes
no example for the class.
"""
import json
import os
import sys

from refpages import write_if_changed

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(ROOT, "scripts", "examples.txt")
HELP = os.path.join(ROOT, "resources", "docs", "help")


def help_filename(name):
    """As the reference page's name: "%" and "/" written "%25" and "%2F"."""
    return name.replace("%", "%25").replace("/", "%2F") + ".vekhelp"


def read_chains():
    chains = {}
    for line in open(EXAMPLES, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, _, rest = line.partition(": ")
        chains[name] = [[b.strip() for b in c.split(" -> ")] for c in rest.split(" ; ")]
    return chains


def box(number, text, x, y, ui):
    out = {"id": f"obj-{number}", "patching_rect": [float(x), float(y)]}
    if ui or text.startswith("@"):
        out["vekclass"] = text.lstrip("@")
        out["patching_rect"] += [200.0, 100.0]
    else:
        out["vekclass"] = "newobj"
        out["text"] = text
        out["patching_rect"] += [140.0, 22.0]
    return {"box": out}


def patcher(chains, ui):
    boxes, lines = [], []
    for i, chain in enumerate(chains):
        for j, text in enumerate(chain):
            boxes.append(box(len(boxes) + 1, text, 30 + 220 * i, 30 + 50 * j, ui and len(chains[0]) == 1))
            if j > 0:
                lines.append({"patchline": {"source": [f"obj-{len(boxes) - 1}", 0],
                                            "destination": [f"obj-{len(boxes)}", 0]}})
    doc = {"patcher": {"fileversion": 1, "rect": [100.0, 100.0, 640.0, 480.0], "boxes": boxes,
                       "lines": lines}}
    return json.dumps(doc, indent="\t") + "\n"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    registry = json.load(open(sys.argv[1], encoding="utf-8"))
    check = "--check" in sys.argv[2:]
    chains = read_chains()
    unknown = sorted(set(chains) - set(registry))
    if unknown:
        sys.exit("examples of names the registry does not have: " + " ".join(unknown))
    changed = []
    os.makedirs(HELP, exist_ok=True)
    for name, entry in sorted(registry.items()):
        path = os.path.join(HELP, help_filename(name))
        if chains.get(name) == [["none"]]:
            if os.path.exists(path):
                changed.append(name)
                if not check:
                    os.remove(path)
            continue
        text = patcher(chains.get(name, [[name]]), entry["ui"] and name not in chains)
        if write_if_changed(path, text, check):
            changed.append(name)
    if check and changed:
        sys.exit("examples that would change: " + " ".join(changed))


if __name__ == "__main__":
    main()
