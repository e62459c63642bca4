#!/usr/bin/env python3
"""Writes the example patcher of every built-in class (resources/docs/help/<name>.vekhelp), which
the documentation window's "Open Example Patcher" opens beside the class's reference page.

usage: examples.py <registry.json> [--check]

The registry is the one refpages.py reads (VEK_DOCS_DUMP=registry.json
build/asan/tests/vek_docs_tests --gtest_filter=DocsDump.*). A class named in scripts/examples.txt
gets the boxes written there; any other gets one box of the class. --check writes nothing and
fails when a file would change.

scripts/examples.txt: "name: CHAIN ; CHAIN ... ## NOTE" entries; a line that begins with blanks
continues the one before, and a line starting with "#" is a comment. Each chain is a column of
boxes joined by arrows: " -> " connects the first outlet of the box before to the first inlet of
the box after, " -A:B> " its outlet A to inlet B (counted from 0). A box text "@class" makes a
box of that user-interface class instead of an object box, "@class TEXT" one whose attribute
"text" is TEXT; "=N" is the N-th box made so far
(counted from 1), so that a chain can lead into a box of another column; "[NAME] text" gives the
box the scripting name NAME. The NOTE, optional, is
shown under the columns in a markup box (its text may use the markup's tags; <m> and <o>, as
in the documentation pages, are shown bold). "name: none"
writes no example for the class.
"""
import json
import math
import os
import re
import sys

from refpages import write_if_changed

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(ROOT, "scripts", "examples.txt")
HELP = os.path.join(ROOT, "resources", "docs", "help")

ARROW = re.compile(r" -(?:(\d+):(\d+))?> ")
COLUMN = 220
MARGIN = 30
GAP = 28
OBJECT_SIZE = (140.0, 22.0)
UI_SIZE = (200.0, 100.0)
NOTE_CHARS_PER_PIXEL = 1 / 7.0
NOTE_LINE = 18


def help_filename(name):
    """As the reference page's name: "%" and "/" written "%25" and "%2F"."""
    return name.replace("%", "%25").replace("/", "%2F") + ".vekhelp"


def read_entries():
    """{name: (chains, note)}; a chain is [(text, outlet, inlet)], the first link's numbers unused."""
    lines = []
    for raw in open(EXAMPLES, encoding="utf-8"):
        if raw.startswith("#") or not raw.strip():
            continue
        if raw[0] in " \t" and lines:
            lines[-1] += " " + raw.strip()
        else:
            lines.append(raw.strip())
    entries = {}
    for line in lines:
        name, _, rest = line.partition(": ")
        rest, _, note = rest.partition(" ## ")
        entries[name] = ([read_chain(c) for c in rest.split(" ; ")], note.strip())
    return entries


def read_chain(text):
    parts = ARROW.split(text.strip())
    chain = [(parts[0].strip(), 0, 0)]
    for i in range(1, len(parts), 3):
        outlet, inlet = int(parts[i] or 0), int(parts[i + 1] or 0)
        chain.append((parts[i + 2].strip(), outlet, inlet))
    return chain


def box(number, text, x, y, ui):
    out = {"id": f"obj-{number}"}
    named = re.match(r"\[(\w+)\] (.*)", text)
    if named:
        out["varname"], text = named.group(1), named.group(2)
    if ui or text.startswith("@"):
        out["vekclass"], _, shown = text.lstrip("@").partition(" ")
        if shown:
            out["text"] = shown
        size = UI_SIZE
    else:
        out["vekclass"] = "newobj"
        out["text"] = text
        size = OBJECT_SIZE
    out["patching_rect"] = [float(x), float(y), *size]
    return {"box": out}


def note_box(number, text, y, width):
    text = re.sub(r"<(/?)[mo]>", r"<\1b>", text)
    per_line = max(1, int(width * NOTE_CHARS_PER_PIXEL))
    plain = re.sub(r"<[^>]*>", "", text)
    height = NOTE_LINE * math.ceil(len(plain) / per_line) + NOTE_LINE
    return {"box": {"id": f"obj-{number}", "vekclass": "markup", "text": text,
                    "patching_rect": [float(MARGIN), float(y), float(width), float(height)]}}


def patcher(name, chains, note, ui):
    boxes, lines = [], []
    bottom = MARGIN
    column = 0  # chains that only join boxes made before take no column
    for chain in chains:
        y = MARGIN
        made_here = False
        previous = None
        for text, outlet, inlet in chain:
            if re.fullmatch(r"=\d+", text):
                current = int(text[1:])
                if not 1 <= current <= len(boxes):
                    sys.exit(f"{name}: {text} names no box made before it")
                made = boxes[current - 1]["box"]["patching_rect"]
                y = max(y, made[1] + made[3] + GAP)
            else:
                boxes.append(box(len(boxes) + 1, text, MARGIN + COLUMN * column, y,
                                 ui and len(chains[0]) == 1))
                current = len(boxes)
                made_here = True
                y += boxes[-1]["box"]["patching_rect"][3] + GAP
            if previous is not None:
                lines.append({"patchline": {"source": [f"obj-{previous}", outlet],
                                            "destination": [f"obj-{current}", inlet]}})
            previous = current
        bottom = max(bottom, y)
        column += made_here
    width = max(400, COLUMN * column - GAP)
    if note:
        boxes.append(note_box(len(boxes) + 1, note, bottom, width))
        r = boxes[-1]["box"]["patching_rect"]
        bottom = r[1] + r[3] + GAP
    rect = [100.0, 100.0, float(max(640, width + 2 * MARGIN)), float(max(480, bottom + MARGIN))]
    doc = {"patcher": {"fileversion": 1, "rect": rect, "boxes": boxes, "lines": lines}}
    return json.dumps(doc, indent="\t") + "\n"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    registry = json.load(open(sys.argv[1], encoding="utf-8"))
    check = "--check" in sys.argv[2:]
    entries = read_entries()
    unknown = sorted(set(entries) - set(registry))
    if unknown:
        sys.exit("examples of names the registry does not have: " + " ".join(unknown))
    changed = []
    os.makedirs(HELP, exist_ok=True)
    for name, entry in sorted(registry.items()):
        path = os.path.join(HELP, help_filename(name))
        chains, note = entries.get(name, ([[(name, 0, 0)]], ""))
        if chains == [[("none", 0, 0)]]:
            if os.path.exists(path):
                changed.append(name)
                if not check:
                    os.remove(path)
            continue
        text = patcher(name, chains, note, entry["ui"] and name not in entries)
        if write_if_changed(path, text, check):
            changed.append(name)
    if check and changed:
        sys.exit("examples that would change: " + " ".join(changed))


if __name__ == "__main__":
    main()
