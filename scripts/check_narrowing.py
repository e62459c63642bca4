#!/usr/bin/env python3
"""Two rules of our sources that clang-format cannot see.

1. A value crossing into a `short` goes through the narrowing helpers of
   runtime/core/narrow_internal.h (checked, clamped or wrapped on purpose), never through a raw
   `static_cast<short>(` or `(short)` cast that silently wraps a count past 32,767.
2. A function returning `t_errcode` returns the named values (VEK_ERR_NONE, VEK_ERR_GENERIC, ...)
   or a variable, never a bare integer such as `return -1;`.

Usage: check_narrowing.py [file...]; with no files, the tracked and new C and C++ sources of the
program's folders and the fuzz targets (which read outside input). Tests and benchmarks build
their own values and are left out. Prints file:line and the rule broken; exits 1 when anything
is found.
"""
import re
import subprocess
import sys

FOLDERS = ["runtime", "storage", "app", "standins", "graphics", "ui", "patcherview", "patcher",
           "objects", "tools", "transport", "extensions", "fuzz"]
HELPER = "runtime/core/narrow_internal.h"

RAW_SHORT = re.compile(r"static_cast<\s*short\s*>\s*\(|(?<![\w)\]])\(\s*short\s*\)\s*[\w(]")
ERRCODE_DEF = re.compile(r"(?:^|[\s*&])t_errcode\s+(?:[\w:]+::)?(\w+)\s*\(")
BARE_RETURN = re.compile(r"\breturn\s+\(?\s*-?\s*\d+\s*\)?\s*;"  # return -1;
                         r"|\breturn\b[^;]*(?:\?\s*-?\d+\s*:|:\s*-?\d+\s*;)")  # c ? 0 : -1
LAMBDA_START = re.compile(r"(?:^|[=(,{]|\breturn)\s*\[[^\]]*\]\s*(?:\([^)]*\))?[^{;]*\{")


def strip(line):
    """The line without string and character literals or a trailing // comment."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(?:\\.|[^'\\])*'", "''", line)
    return line.split("//", 1)[0]


def code_lines(text):
    """Each line stripped of literals and comments, block comments blanked."""
    out, in_block = [], False
    for raw in text.split("\n"):
        line, kept = raw, ""
        while line:
            if in_block:
                end = line.find("*/")
                if end < 0:
                    line = ""
                    break
                line, in_block = line[end + 2:], False
            else:
                line = strip(line)
                start = line.find("/*")
                if start < 0:
                    kept += line
                    break
                kept += line[:start]
                line, in_block = line[start + 2:], True
        out.append(kept)
    return out


def raw_short_casts(path, lines):
    if path.endswith(HELPER):
        return []
    return [(n, "raw narrowing into short; use narrow_checked, narrow_clamped or narrow_wrapped "
                "(runtime/core/narrow_internal.h)")
            for n, line in enumerate(lines, 1) if RAW_SHORT.search(line)]


def function_bodies(lines):
    """(first line, last line) of each t_errcode function body, lambdas inside left out."""
    bodies, n = [], 0
    while n < len(lines):
        match = ERRCODE_DEF.search(lines[n])
        if not match or lines[n].lstrip().startswith(("return", "typedef", "using")):
            n += 1
            continue
        end, depth, opened, body = n, 0, False, []
        while end < len(lines):
            for ch in lines[end]:
                if ch == "{":
                    depth, opened = depth + 1, True
                elif ch == "}":
                    depth -= 1
                elif ch == ";" and not opened and depth == 0:
                    break  # a declaration, no body
            else:
                if opened and depth == 0:
                    body = [(n, end)]
                    break
                end += 1
                continue
            break
        bodies += body
        n = end + 1
    return bodies


def bare_returns(lines):
    found = []
    for first, last in function_bodies(lines):
        inner = 0  # depth of lambdas, whose returns are their own
        for n in range(first, last + 1):
            line = lines[n]
            if LAMBDA_START.search(line) and n != first:
                inner += line.count("{") - line.count("}")
                continue
            if inner > 0:
                inner += line.count("{") - line.count("}")
                continue
            if BARE_RETURN.search(line):
                found.append((n + 1, "bare integer returned as t_errcode; return a named "
                                     "VEK_ERR_ value"))
    return found


def sources():
    listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard",
                             "--"] + FOLDERS, capture_output=True, text=True, check=True)
    return [f for f in listed.stdout.split() if re.search(r"\.(c|cpp|h)$", f)]


def main(argv):
    failures = 0
    for path in argv[1:] or sources():
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = code_lines(f.read())
        for n, why in sorted(raw_short_casts(path, lines) + bare_returns(lines)):
            print(f"{path}:{n}: {why}")
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
