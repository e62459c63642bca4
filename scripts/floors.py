#!/usr/bin/env python3
"""The floors of the program (cmake/floors.txt) and the uses of symbols that break them.

A folder's code may use only what the folders of lower floors define (the toolkit and the system
libraries are below every floor); a stand-in file standins/<folder>*.cpp is on <folder>'s floor.

  scripts/floors.py list BUILD_DIR [-v] [--write-known]
      Lists, from the object files of a build, each use of a symbol that no folder on a lower
      floor defines but a folder on the same or a higher floor does: by pair of folders, and with
      -v each symbol with the object files that use it. Uses tolerated by
      cmake/floors_known_upward.txt are marked "(known)". --write-known writes the symbols found
      to that file.
  scripts/floors.py link BUILD_DIR TARGET LIBRARY
      The step of the floor tests (tests/floors/CMakeLists.txt): builds the floor library TARGET
      anew (LIBRARY is its file) and shows, when its link fails, each missing symbol with the
      object files that use it; when it links, a warning for each use only a tolerated symbol's
      stub satisfied.
"""
import collections
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FLOORS_FILE = os.path.join(ROOT, "cmake", "floors.txt")
KNOWN_FILE = os.path.join(ROOT, "cmake", "floors_known_upward.txt")
# The stub object of the tolerated symbols, as the linker names it.
STUB_OBJECT = "known_upward.c.o"


def read_floors():
    """The floor of each folder, from cmake/floors.txt."""
    floors = {}
    with open(FLOORS_FILE) as f:
        for line in f:
            words = line.split()
            if words and words[0].isdigit():
                for folder in words[1:]:
                    floors[folder] = int(words[0])
    return floors


def read_known():
    """The tolerated symbols: the first word of each line of cmake/floors_known_upward.txt."""
    known = set()
    with open(KNOWN_FILE) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                known.add(line.split()[0])
    return known


def demangle(symbols):
    symbols = list(symbols)
    if not symbols:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(symbols) + "\n", capture_output=True,
                         text=True, check=True).stdout.splitlines()
    return dict(zip(symbols, out))


def object_files(build, floors):
    """The object files of each folder in a build: the members of the floors' thin archives
    (tests/floors/libvek_floorobjects_<folder>.a), which the build makes by the same floors."""
    files = {}
    for folder in floors:
        archive = os.path.join(build, "tests", "floors", f"libvek_floorobjects_{folder}.a")
        if not os.path.exists(archive):
            continue
        members = subprocess.run(["ar", "t", archive], capture_output=True, text=True,
                                 check=True).stdout.split()
        # ar names a thin archive's members by their paths from the current folder.
        files[folder] = [os.path.normpath(m) for m in members]
    if not files:
        sys.exit(f"no floor archives in {build}/tests/floors: build the tree first")
    return files


def symbols_of(paths):
    """(defined, undefined): the global symbols each object file defines and uses."""
    defined = collections.defaultdict(set)
    undefined = collections.defaultdict(set)
    for start in range(0, len(paths), 200):
        out = subprocess.run(["nm", "-A", "-g", "-P"] + paths[start:start + 200],
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            path, _, rest = line.partition(": ")
            words = rest.split()
            if len(words) < 2:
                continue
            name, kind = words[0], words[1]
            if kind == "U":
                undefined[path].add(name)
            elif kind not in "VvWw":
                defined[path].add(name)
    return defined, undefined


def list_uses(build, verbose, write_known):
    floors = read_floors()
    known = read_known()
    files = object_files(build, floors)
    every = [p for folder in files for p in files[folder]]
    defined, undefined = symbols_of(every)
    definers = collections.defaultdict(set)
    for folder, paths in files.items():
        for p in paths:
            for name in defined[p]:
                definers[name].add(folder)
    uses = collections.defaultdict(lambda: collections.defaultdict(set))
    for folder, paths in files.items():
        for p in paths:
            for name in undefined[p]:
                where = definers.get(name)
                if not where or folder in where:
                    continue
                if min(floors[f] for f in where) >= floors[folder]:
                    pair = (folder, "/".join(sorted(where)))
                    uses[pair][name].add(os.path.relpath(p, build))
    names = demangle({n for pair in uses.values() for n in pair})
    found = set()
    for pair, symbols in sorted(uses.items(), key=lambda kv: (-len(kv[1]), kv[0])):
        user, owner = pair
        kind = "same floor" if floors[user] == min(floors[f] for f in owner.split("/")) else "up"
        tolerated = sum(1 for n in symbols if n in known)
        print(f"{user} ({floors[user]}) -> {owner} ({kind}): {len(symbols)} symbols,"
              f" {tolerated} known")
        for name in sorted(symbols, key=lambda n: names[n]):
            found.add((name, user, owner, names[name]))
            if verbose:
                mark = " (known)" if name in known else ""
                users = ", ".join(sorted(os.path.basename(u) for u in symbols[name])[:4])
                print(f"    {names[name][:150]}{mark}  [{users}]")
    print(f"{len({f[0] for f in found})} symbols in all")
    if write_known:
        write_known_file(found)


def write_known_file(found):
    with open(KNOWN_FILE) as f:
        header = [line for line in f if line.startswith("#")]
    lines = {}
    for name, user, owner, readable in found:
        lines.setdefault(name, f"{name}  # {user} -> {owner}: {readable}\n")
    with open(KNOWN_FILE, "w") as f:
        f.writelines(header)
        f.writelines(sorted(lines.values(), key=lambda line: line.split("# ", 1)[1]))
    print(f"wrote {len(lines)} symbols to {os.path.relpath(KNOWN_FILE, ROOT)}")


def shown_path(path):
    """An object file or source as the linker names it, without the archive around it and the
    steps up from the floor libraries' folder."""
    m = re.match(r"^\S+\.a\((.*)\)$", path)
    if m:
        path = m.group(1)
    while path.startswith("../"):
        path = path[3:]
    return path


def link(build, target, library):
    if os.path.exists(library):
        os.remove(library)
    # The build made the object files and the floors' archives; with Makefiles, "<target>/fast"
    # links the library alone, without walking the whole tree's dependencies again.
    if os.path.exists(os.path.join(build, "Makefile")):
        target_rule = target + "/fast"
    else:
        target_rule = target
    result = subprocess.run(["cmake", "--build", build, "--target", target_rule],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines = result.stdout.splitlines()
    # The linker's traces of the tolerated symbols: "<file>: reference to <symbol>" and
    # "<file>: definition of <symbol>".
    trace = re.compile(r"^(?:\S*ld: )?(.+?): (reference to|definition of) (\S+)$")
    traces = [m.groups() for m in map(trace.match, lines) if m]
    if result.returncode != 0:
        print("\n".join(line for line in lines if not trace.match(line)))
        missing = collections.defaultdict(set)
        for line in lines:
            m = re.search(r"^(?:\S*ld: )?(?:(.*?):? )?(?:error: )?"
                          r"undefined reference to [`']([^']+)'", line)
            if m:
                missing[m.group(2)].add(shown_path(m.group(1) or "?").rstrip(":"))
        if not missing:
            print(f"error: {target} did not build (see above)")
            return 1
        names = demangle(missing)
        for name in sorted(missing, key=lambda n: names[n]):
            print(f"error: {target}: upward or same-floor use of {names[name]} [{name}]"
                  f" at {', '.join(sorted(missing[name]))}")
        print(f"error: {target} uses {len(missing)} symbols that no lower floor defines"
              " (cmake/floors.txt)")
        return 1
    references = collections.defaultdict(set)
    real = set()
    stubbed = set()
    for where, what, name in traces:
        if what == "reference to":
            references[name].add(shown_path(where))
        elif STUB_OBJECT in where:
            stubbed.add(name)
        else:
            real.add(name)
    tolerated = {n: references[n] for n in stubbed - real if references[n]}
    names = demangle(tolerated)
    for name in sorted(tolerated, key=lambda n: names[n]):
        print(f"warning: {target}: known upward use of {names[name]} by"
              f" {', '.join(sorted(tolerated[name]))}"
              " (tolerated while cmake/floors_known_upward.txt lists it)")
    print(f"{target}: links against the floors below it"
          f" ({len(tolerated)} known upward symbols tolerated)")
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "list":
        list_uses(argv[2], "-v" in argv[3:], "--write-known" in argv[3:])
        return 0
    if len(argv) == 5 and argv[1] == "link":
        return link(argv[2], argv[3], argv[4])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
