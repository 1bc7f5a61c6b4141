#!/usr/bin/env python3
"""Checks that the source folders include each other in one direction only.

The layers, lowest first: audiofile (decoding and writing audio files), dsp (the signal
processing: tempo, stretch, resampling, slicing, arrangement; settings records in, error codes
out), engine (state, requests, jobs, the preview, the user's messages), then the front ends ui,
plugin and cli. A folder may include its own headers and those of lower layers; the editor may
also include the plug-in's two small headers of queries, as it runs inside the plug-in and reads
the instance beside it, and nothing else of plugin/. Prints the edges it found and exits 1 on any
include that runs the other way, on a header of plugin/ other than those two in ui/, or on a
cycle between folders.
Usage: check-layers.py [SOURCE_ROOT]   (default: this repository)"""

import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent).resolve()
FOLDERS = ["audiofile", "dsp", "engine", "ui", "plugin", "cli"]
ALLOWED = {
    "audiofile": set(),
    "dsp": {"audiofile"},
    "engine": {"dsp", "audiofile"},
    "plugin": {"engine", "dsp", "audiofile"},
    "ui": {"engine", "dsp", "audiofile", "plugin"},
    "cli": {"engine", "dsp", "audiofile"},
}
# Edges allowed for some headers only: the editor reads the plug-in instance it runs beside through
# these, and a wider reach into plugin/ would tie it to the framework's processing side.
ALLOWED_HEADERS = {
    ("ui", "plugin"): {"plugin/StatusQueries.hpp", "plugin/SampleAccess.hpp"},
}
# Quoted includes are searched beside the including file, then in these folders (the build's
# include directories; the plug-in targets add plugin/).
SEARCH = [ROOT, ROOT / "plugin"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path):
    try:
        top = path.resolve().relative_to(ROOT).parts[0]
    except ValueError:
        return None
    return top if top in FOLDERS else None


def resolve(source, name):
    for base in [source.parent] + SEARCH:
        candidate = base / name
        if candidate.is_file():
            return candidate
    return None


def main():
    edges = {}
    for folder in FOLDERS:
        for source in sorted((ROOT / folder).rglob("*")):
            if source.suffix not in {".hpp", ".h", ".cpp", ".mm", ".in"}:
                continue
            for name in INCLUDE.findall(source.read_text(errors="replace")):
                # A header the build generates stands for its template in the source tree.
                target = resolve(source, name) or resolve(source, name + ".in")
                to = folder_of(target) if target else None
                if to and to != folder:
                    header = target.resolve().relative_to(ROOT).as_posix()
                    edges.setdefault((folder, to), []).append((f"{source.relative_to(ROOT)} -> {name}", header))

    failures = []
    for (src, dst), places in sorted(edges.items()):
        headers = ALLOWED_HEADERS.get((src, dst))
        if dst not in ALLOWED[src]:
            refused = [place for place, _ in places]
        else:
            refused = [place for place, header in places if headers is not None and header not in headers]
        note = "" if not refused else "  NOT ALLOWED" if len(refused) == len(places) else f"  {len(refused)} NOT ALLOWED"
        print(f"{src} -> {dst}: {len(places)} include(s){note}")
        failures.extend(refused)

    # A cycle through any number of folders, in case the allowed table itself ever gains one.
    graph = {f: {d for (s, d) in edges if s == f} for f in FOLDERS}
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for nxt in sorted(graph[node]):
            if state.get(nxt) == "open":
                failures.append("cycle: " + " -> ".join(trail[trail.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = "done"

    for folder in FOLDERS:
        if folder not in state:
            visit(folder, [folder])

    for line in failures:
        print("  " + line)
    print("layers: " + ("one-way, no cycle" if not failures else f"{len(failures)} problem(s)"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
