#!/usr/bin/env bash
# Checks that the product's top-level folders hold one layer each: no include
# runs from a lower folder to a higher one, and no two folders include each
# other, directly or round a circle. Prints each include that runs back up,
# each circle, and the include counts between folders (with --graph); exits 1
# when it finds either, 2 when a folder with sources has no layer.
# Usage: scripts/layers.sh [--graph] [repository folder, default this checkout]
# The layers, bottom up (folders on one line share a layer):
#   host | state | settings | link | commands events ui | plugin
source "$(dirname "$0")/usage.sh"
set -euo pipefail
graph=0
if [ "${1-}" = --graph ]; then graph=1; shift; fi
repo=${1:-$(cd "$(dirname "$0")/.." && pwd)}
exec python3 - "$repo" "$graph" <<'EOF'
import os, re, sys
from itertools import count

repo, graph = sys.argv[1], sys.argv[2] == "1"
# Bottom up; a folder may include its own layer and those below it.
LAYERS = [["host"], ["state"], ["settings"], ["link"], ["commands", "events", "ui"], ["plugin"]]
NOT_PRODUCT = {"tests", "tools", "sim", "fuzz", "scripts", "docs", "cmake", "build"}
rank = {folder: level for level, folders in enumerate(LAYERS) for folder in folders}
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

def top(path):
    return path.split("/", 1)[0]

sources = []
for entry in sorted(os.listdir(repo)):
    if entry.startswith(".") or entry in NOT_PRODUCT or not os.path.isdir(os.path.join(repo, entry)):
        continue
    for base, dirs, files in os.walk(os.path.join(repo, entry)):
        dirs.sort()
        sources += [os.path.relpath(os.path.join(base, f), repo) for f in sorted(files) if SOURCE.search(f)]

unplaced = sorted({top(s) for s in sources} - set(rank))
if unplaced:
    print("folders with sources but no layer: " + " ".join(unplaced))
    sys.exit(2)

def resolve(includer, name):
    # As the compiler looks: beside the includer, then the include folders
    # (the repository's root and host/).
    for candidate in (os.path.join(os.path.dirname(includer), name), name, os.path.join("host", name)):
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(repo, candidate)):
            return candidate
    return None  # generated or outside the product

edges = {}  # (from folder, to folder) -> include lines
upward = []
for source in sources:
    with open(os.path.join(repo, source), encoding="utf-8", errors="replace") as f:
        text = f.read()
    for match in INCLUDE.finditer(text):
        target = resolve(source, match.group(1))
        if target is None:
            continue
        a, b = top(source), top(target)
        if a == b:
            continue
        edges.setdefault((a, b), []).append(f"{source}: {match.group(1)}")
        if rank[b] > rank[a]:
            upward.append(f"{source} includes {target} ({a} is below {b})")

# Circles: the strongly connected groups of the folder graph (Tarjan).
folders = sorted({f for pair in edges for f in pair})
index, low, stack, on, circles = {}, {}, [], set(), []
counter = count()
def visit(v):
    index[v] = low[v] = next(counter)
    stack.append(v); on.add(v)
    for (a, b) in edges:
        if a != v:
            continue
        if b not in index:
            visit(b); low[v] = min(low[v], low[b])
        elif b in on:
            low[v] = min(low[v], index[b])
    if low[v] == index[v]:
        group = []
        while True:
            w = stack.pop(); on.discard(w); group.append(w)
            if w == v:
                break
        if len(group) > 1:
            circles.append(sorted(group))
for v in folders:
    if v not in index:
        visit(v)

if graph:
    for (a, b), lines in sorted(edges.items()):
        print(f"{len(lines):4d} {a} -> {b}")
for line in upward:
    print("upward: " + line)
for (a, b) in sorted(edges):
    if a < b and (b, a) in edges:
        print(f"both ways: {a}<->{b}")
for group in circles:
    pairs = [f"{a}->{b}" for (a, b) in sorted(edges) if a in group and b in group]
    print("circle: " + " ".join(group) + " (" + ", ".join(pairs) + ")")
print(f"{len(upward)} upward includes, {len(circles)} circles, {len(sources)} files read")
sys.exit(1 if upward or circles else 0)
EOF
