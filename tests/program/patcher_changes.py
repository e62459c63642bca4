#!/usr/bin/env python3
"""Prints where two patcher files differ as parsed documents, one line a difference:
"path: old -> new", the values as compact JSON; a path missing on one side reads "none"."""
import json
import sys


def changes(path, old, new):
    if isinstance(old, dict) and isinstance(new, dict):
        for key in list(old) + [k for k in new if k not in old]:
            yield from changes(f"{path}.{key}", old.get(key), new.get(key))
    elif isinstance(old, list) and isinstance(new, list) and len(old) == len(new):
        for i, (a, b) in enumerate(zip(old, new)):
            yield from changes(f"{path}[{i}]", a, b)
    elif old != new:
        yield f"{path}: {compact(old)} -> {compact(new)}"


def compact(value):
    return "none" if value is None else json.dumps(value, separators=(",", ":"))


def main():
    with open(sys.argv[1]) as a, open(sys.argv[2]) as b:
        old, new = json.load(a), json.load(b)
    for line in changes("", old, new):
        print(line[1:])


if __name__ == "__main__":
    main()
