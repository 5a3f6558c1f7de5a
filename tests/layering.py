#!/usr/bin/env python3
"""Checks every #include "..." of the tree against the room table of
docs/architecture.md: a file may include its own room, the rooms its row
lists, and theirs, transitively. Prints each include that breaks the rule
and exits 1; exits 0 when there is none."""
import os
import re
import subprocess
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
os.chdir(root)

table = open("docs/architecture.md", encoding="utf-8").read()
start = table.index("<!-- layering table")
end = table.index("<!-- end of layering table")
allowed = {}
for line in table[start:end].splitlines():
    cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
    if len(cells) != 4 or not cells[0].startswith("`"):
        continue
    room = cells[0].strip("`")
    allowed[room] = re.findall(r"`([^`]+)`", cells[3])

problems = []
for room, below in allowed.items():
    for name in below:
        if name not in allowed:
            problems.append(f"docs/architecture.md: room {room} lists an unknown room {name}")


def room_of(path):
    best = None
    for room in allowed:
        if path == room or path.startswith(room + "/"):
            if best is None or len(room) > len(best):
                best = room
    return best


closure = {}


def reachable(room, seen=()):
    if room in closure:
        return closure[room]
    if room in seen:
        problems.append(f"docs/architecture.md: rooms form a cycle through {room}")
        return {room}
    result = {room}
    for name in allowed.get(room, []):
        result |= reachable(name, seen + (room,))
    closure[room] = result
    return result


files = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "--", "*.h", "*.cpp"],
                       capture_output=True, text=True, check=True).stdout.split()
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
for path in files:
    if not os.path.exists(path):
        continue
    room = room_of(path)
    if room is None:
        problems.append(f"{path}: in no room of the table")
        continue
    text = open(path, encoding="utf-8", errors="replace").read()
    for match in include.finditer(text):
        target = match.group(1)
        line = text.count("\n", 0, match.start()) + 1
        if not os.path.isfile(target):
            problems.append(f"{path}:{line}: \"{target}\" is not a path from the repository root")
            continue
        target_room = room_of(target)
        if target_room is None or target_room not in reachable(room):
            problems.append(f"{path}:{line}: {room} may not include \"{target}\" ({target_room or 'no room'})")

for problem in problems:
    print(problem)
if problems:
    print(f"{len(problems)} include(s) against the rules of docs/architecture.md")
sys.exit(1 if problems else 0)
