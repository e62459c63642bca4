#!/usr/bin/env python3
# Finds functions of file scope (unnamed namespace or static) that two or more sources of one
# unity batch define with different parameters: compiled apart they are strangers, in a batch
# they become overloads of each other, and a call may silently take the other file's function.
# Same-named functions with the same parameters fail to compile in a batch, so they need no check.
# Usage: scripts/unity_overloads.py UNITY_BUILD PLAIN_BUILD SOURCE_TOP
#   UNITY_BUILD  a build configured with VEK_UNITY=ON (its Unity/unity_*_cxx.cxx list the batches)
#   PLAIN_BUILD  a build of the same sources with VEK_UNITY=OFF (its object files name the functions)
# Prints one line per shared name; a file it names goes into cmake/unity_apart.txt.
import glob, os, re, subprocess, sys, collections
unity, plain, src = sys.argv[1], sys.argv[2], sys.argv[3]
def objfile(target_dir, source):
    # build/<cfg>/<subdir>/CMakeFiles/<target>.dir/<relpath>.o
    rel_cm = os.path.relpath(target_dir, unity)
    cand = os.path.join(plain, rel_cm)
    sub = os.path.dirname(os.path.dirname(rel_cm))  # subdir of the CMakeLists
    relsrc = os.path.relpath(source, os.path.join(src, sub))
    return os.path.join(cand, relsrc + '.o')
def local_names(o):
    out = subprocess.run(['nm', '-C', '--defined-only', o], capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split(' ', 2)
        if len(parts) < 3: continue
        kind, sym = parts[1], parts[2]
        if kind not in 'tTdDbBrR': continue
        m = re.match(r'(\(anonymous namespace\)::)?([A-Za-z_][A-Za-z_0-9]*)\((.*)$', sym)
        if m and (m.group(1) or kind == 't'): names.add((m.group(2), sym))
    return names
found = 0
for batch in sorted(glob.glob(os.path.join(unity, '**/Unity/unity_*_cxx.cxx'), recursive=True)):
    target_dir = os.path.dirname(os.path.dirname(batch))
    # A batch file the target no longer builds (fewer batches since) is left behind: skip it.
    make = os.path.join(target_dir, 'build.make')
    if os.path.exists(make) and os.path.basename(batch) not in open(make).read():
        continue
    sources = re.findall(r'#include "([^"]+)"', open(batch).read())
    owners = collections.defaultdict(list)
    for s in sources:
        o = objfile(target_dir, s)
        if not os.path.exists(o):
            print('missing', o, file=sys.stderr); continue
        for n, sig in local_names(o): owners[n].append((os.path.relpath(s, src), sig))
    for n, entries in owners.items():
        files = sorted({f for f, _ in entries})
        sigs = {sig for _, sig in entries}
        if len(files) > 1 and len(sigs) > 1:
            found += 1
            print(f'{os.path.relpath(batch, unity)}: {n}: {" ".join(files)}')
print(found, 'shared names', file=sys.stderr)
