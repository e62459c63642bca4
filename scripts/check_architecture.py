#!/usr/bin/env python3
"""Keeps docs/ARCHITECTURE.md true to the tree.

Checks, without a build:
  - the map of the folders names every source file of ours (.cpp, .h, .c; and every file of
    scripts/ and resources/) and no file that does not exist;
  - every file or folder of ours the rest of the page names (`folder/...`) exists;
  - Linux and POSIX system headers are included in the program's folders only by
    runtime/platform/ and the few files the page lists as exceptions;
  - a folder includes the headers of no folder on its own floor or a higher one, but for the
    exceptions the page lists;
  - the start-up sequence includes every subsystem's start-up header.

Usage: check_architecture.py [SOURCE_DIR]. Prints each fault with the file it concerns and exits 1
if there is any.
"""
import os
import re
import sys

# The floors come from the floor script beside this one, which leaves no byte-code cache.
sys.dont_write_bytecode = True
import floors  # noqa: E402

DOC = 'docs/ARCHITECTURE.md'
MAP_HEADING = '## Map of the folders'
SOURCE_EXTENSIONS = ('.cpp', '.h', '.c')

# The folders whose sources the map covers, and the folders mapped file by file whatever their kind.
SOURCE_ROOTS = ('runtime', 'storage', 'graphics', 'tools', 'transport', 'objects', 'patcher', 'ui',
                'patcherview', 'app', 'standins', 'extensions', 'tests', 'bench', 'fuzz')
ALL_FILE_ROOTS = ('resources', 'scripts')
# Inputs of the fuzz targets, not sources; the reference pages and the example patchers, one per
# class, written by scripts/refpages.py and scripts/examples.py and mapped as one folder each.
SKIPPED_FOLDERS = ('fuzz/corpus', 'fuzz/regressions', 'resources/docs/refpages',
                   'resources/docs/help')

# Floors, lowest first, as cmake/floors.txt says them. A stand-in file standins/<subsystem>*.cpp
# sits on its subsystem's floor.
FLOORS = floors.read_floors()
PROGRAM_FOLDERS = tuple(FLOORS) + ('standins',)

SYSTEM_HEADER = re.compile(
    r'^\s*#\s*include\s*<((?:sys|linux|asm|arpa|netinet|net|X11|alsa)/[^>]+|'
    r'(?:unistd|pthread|dlfcn|fcntl|signal|dirent|poll|spawn|termios|netdb|elf|libelf|gelf|pwd|'
    r'grp|semaphore|sched|malloc|execinfo|link|syslog|ifaddrs|strings|glob|fnmatch|iconv|'
    r'aio|mqueue|utmp|wordexp)\.h)>',
    re.M)
PLATFORM_FOLDER = 'runtime/platform/'
# Files outside the platform layer that still include a system header, as the page lists them.
SYSTEM_HEADER_EXCEPTIONS: dict[str, set[str]] = {}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/', re.M)
# Includes of a folder on the same or a higher floor, as the page lists them.
INCLUDE_EXCEPTIONS: set[tuple[str, str]] = set()

STARTUP = 'app/startup.cpp'


def relative_files(source_dir, roots, keep):
    found = set()
    for root in roots:
        for folder, subfolders, files in os.walk(os.path.join(source_dir, root)):
            rel_folder = os.path.relpath(folder, source_dir)
            subfolders[:] = [s for s in subfolders if os.path.join(rel_folder, s) not in
                             SKIPPED_FOLDERS and s != '__pycache__' and not s.startswith('.')]
            found.update(os.path.join(rel_folder, f) for f in files
                         if keep(f) and not f.startswith('.'))
    return found


def read_map(text):
    """The files the map names, as paths from the top, and the ones it names twice."""
    start = text.find('\n' + MAP_HEADING + '\n')
    if start < 0:
        return None, []
    end = text.find('\n## ', start + 1)
    section = text[start:end if end >= 0 else len(text)]
    named, twice, folder = set(), [], None
    for line in section.split('\n'):
        heading = re.match(r'^### `([^`]+)/`', line)
        if heading:
            folder = heading.group(1)
            continue
        if folder is None or not line.startswith('| `'):
            continue
        first_cell = line.split(' | ')[0]
        for name in re.findall(r'`([^`]+)`', first_cell):
            path = os.path.join(folder, name)
            (twice if path in named else []).append(path)
            named.add(path)
    return named, twice


def check_map(source_dir, text):
    faults = []
    named, twice = read_map(text)
    if named is None:
        return [f'{DOC}: no section "{MAP_HEADING}"']
    on_disk = relative_files(source_dir, SOURCE_ROOTS, lambda f: f.endswith(SOURCE_EXTENSIONS))
    on_disk |= relative_files(source_dir, ALL_FILE_ROOTS, lambda f: True)
    faults += [f'{DOC}: map lacks a row for {p}' for p in sorted(on_disk - named)]
    faults += [f'{DOC}: map names {p}, which does not exist' for p in sorted(named - on_disk)]
    faults += [f'{DOC}: map names {p} twice' for p in twice]
    return faults


NAMED_PATH = re.compile(r'`((?:' + '|'.join(SOURCE_ROOTS + ALL_FILE_ROOTS) + r')/[^`\s*<>]*)`')


def check_named_paths(source_dir, text):
    prose = text[:text.find('\n' + MAP_HEADING + '\n')]
    named = sorted(set(NAMED_PATH.findall(prose)))
    return [f'{DOC}: names {p}, which does not exist' for p in named
            if not os.path.exists(os.path.join(source_dir, p))]


def subsystem_of(path):
    """The folder a file belongs to; a stand-in belongs to the subsystem it stands in for."""
    top = path.split('/')[0]
    if top == 'standins':
        return re.split(r'[_.]', os.path.basename(path))[0]
    return top


def program_sources(source_dir):
    return sorted(relative_files(source_dir, PROGRAM_FOLDERS,
                                 lambda f: f.endswith(SOURCE_EXTENSIONS)))


def check_includes(source_dir):
    faults = []
    for path in program_sources(source_dir):
        with open(os.path.join(source_dir, path), encoding='utf-8', errors='replace') as f:
            code = f.read()
        if not path.startswith(PLATFORM_FOLDER):
            allowed = SYSTEM_HEADER_EXCEPTIONS.get(path, set())
            for header in SYSTEM_HEADER.findall(code):
                if header not in allowed:
                    faults.append(f'{path}: includes the system header <{header}> outside '
                                  f'{PLATFORM_FOLDER}')
        own = subsystem_of(path)
        floor = FLOORS.get(own, FLOORS['app'])
        for folder in sorted(set(INCLUDE.findall(code))):
            if folder in FLOORS and folder != own and FLOORS[folder] >= floor and \
                    (path, folder) not in INCLUDE_EXCEPTIONS:
                faults.append(f'{path}: includes a header of {folder}/, which is not on a lower '
                              f'floor')
    for path, headers in sorted(SYSTEM_HEADER_EXCEPTIONS.items()):
        full = os.path.join(source_dir, path)
        code = open(full, encoding='utf-8').read() if os.path.exists(full) else ''
        for header in sorted(headers - set(SYSTEM_HEADER.findall(code))):
            faults.append(f'{path}: listed as including <{header}>, which it no longer does; '
                          f'drop the exception here and in {DOC}')
    for path, folder in sorted(INCLUDE_EXCEPTIONS):
        full = os.path.join(source_dir, path)
        code = open(full, encoding='utf-8').read() if os.path.exists(full) else ''
        if folder not in INCLUDE.findall(code):
            faults.append(f'{path}: listed as including a header of {folder}/, which it no '
                          f'longer does; drop the exception here and in {DOC}')
    return faults


def check_startup(source_dir):
    with open(os.path.join(source_dir, STARTUP), encoding='utf-8') as f:
        included = set(re.findall(r'#include "([^"]+)"', f.read()))
    start_headers = {p for p in program_sources(source_dir) if p.endswith('_init.h')}
    return [f'{STARTUP}: does not include the start-up header {h}'
            for h in sorted(start_headers - included)]


def check(source_dir):
    with open(os.path.join(source_dir, DOC), encoding='utf-8') as f:
        text = f.read()
    return check_map(source_dir, text) + check_named_paths(source_dir, text) + \
        check_includes(source_dir) + check_startup(source_dir)


def main():
    source_dir = sys.argv[1] if len(sys.argv) > 1 else \
        os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = check(source_dir)
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} faults: {DOC} is out of step with the tree')
        return 1
    print(f'{DOC} agrees with the tree')
    return 0


if __name__ == '__main__':
    sys.exit(main())
