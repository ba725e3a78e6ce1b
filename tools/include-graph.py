#!/usr/bin/env python3
"""Prints which folders include headers of which other folders.

Usage: tools/include-graph.py [--tests] [REPO]

Reads the C++ sources git tracks in REPO (default: the checkout this script is in) and prints
one line per folder: the folders whose headers it includes, each with the number of #include
lines behind it. Loops between folders are listed last. Without --tests, tests/ and bench/ are
left out (they may include anything they test); with it, each of their sub-folders is a folder
of its own ("tests/engine").
"""

import os
import re
import subprocess
import sys

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path, with_tests):
    parts = path.split("/")
    if len(parts) == 1:
        return None
    if parts[0] in ("tests", "bench"):
        if not with_tests:
            return None
        return "/".join(parts[:2]) if len(parts) > 2 else parts[0]
    return parts[0]


def main(argv):
    with_tests = "--tests" in argv
    rest = [a for a in argv if a != "--tests"]
    if any(a.startswith("-") for a in rest) or len(rest) > 1:
        sys.stderr.write(__doc__)
        return 2
    repo = rest[0] if rest else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    files = subprocess.run(["git", "-C", repo, "ls-files"], check=True, capture_output=True,
                           text=True).stdout.split()
    top_folders = {f.split("/")[0] for f in files if "/" in f}
    edges = {}
    for path in files:
        if not path.endswith(SOURCE_ENDINGS):
            continue
        source = folder_of(path, with_tests)
        if source is None:
            continue
        edges.setdefault(source, {})
        with open(os.path.join(repo, path), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m or "/" not in m.group(1):
                    continue  # a header beside the file, or a generated one
                target = m.group(1).split("/")[0]
                if target not in top_folders or target == source.split("/")[0]:
                    continue
                edges[source][target] = edges[source].get(target, 0) + 1

    for source in sorted(edges):
        targets = edges[source]
        listed = ", ".join(f"{t} ({targets[t]})" for t in sorted(targets))
        print(f"{source} -> {listed if listed else '(nothing)'}")

    loops = [" <-> ".join(group) for group in loops_in(edges)]
    print("loops: " + (", ".join(loops) if loops else "none"))
    return 0


def loops_in(edges):
    """The groups of two or more folders that reach each other through includes."""
    def reach(start):
        seen, todo = set(), [start]
        while todo:
            for t in edges.get(todo.pop(), {}):
                if t not in seen:
                    seen.add(t)
                    todo.append(t)
        return seen

    reached = {f: reach(f) for f in edges}
    groups = {tuple(sorted(g for g in edges if g in reached[f] and f in reached[g]) or [f])
              for f in edges}
    return sorted(g for g in groups if len(g) > 1)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
