#!/usr/bin/env python3
"""Checks that no source file includes a header of a floor above its own.

The floors (see ARCHITECTURE.md): platform layers beside the ground, then foundation, render,
objects, scene and capture, the shell and the games. Includes are written from the repository
root ("engine/foundation/small_string.h"); a name next to the including file is resolved there.
"""
import os
import re
import sys

FLOORS = {
    "platform": {"platform"},
    "foundation": {"platform", "foundation"},
    "render": {"platform", "foundation", "render"},
    "objects": {"platform", "foundation", "render", "objects"},
    "scene": {"platform", "foundation", "render", "objects", "scene"},
    "capture": {"platform", "foundation", "render", "capture"},
    "shell": {"platform", "foundation", "render", "objects", "scene", "capture", "shell"},
    "minigames": {"platform", "foundation", "render", "objects", "scene", "capture", "shell",
                  "minigames"},
}
PREFIXES = [
    ("platform/", "platform"),
    ("engine/foundation/", "foundation"),
    ("engine/render/", "render"),
    ("engine/objects/", "objects"),
    ("engine/scene/", "scene"),
    ("capture/", "capture"),
    ("game/shell/", "shell"),
    ("game/minigames/", "minigames"),
]
# The carousel's game factory is the one place of the shell that builds the games.
MAY_INCLUDE_GAMES = {"game/shell/game_factory.cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def floor_of(rel):
    for prefix, floor in PREFIXES:
        if rel.startswith(prefix):
            return floor
    return None


def main(root):
    faults = []
    for top, _floor in PREFIXES:
        base = os.path.join(root, top)
        for folder, _dirs, files in os.walk(base):
            for name in files:
                if not name.endswith((".h", ".hpp", ".cpp", ".c", ".inl")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                own = floor_of(rel)
                allowed = set(FLOORS[own])
                if rel in MAY_INCLUDE_GAMES:
                    allowed.add("minigames")
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for inc in INCLUDE.findall(text):
                    target = floor_of(inc)
                    if target is None:
                        beside = os.path.relpath(os.path.join(folder, inc), root).replace(os.sep, "/")
                        target = floor_of(beside)
                    if target is not None and target not in allowed:
                        faults.append(f"{rel}: includes {inc} ({own} may not use {target})")
    for f in faults:
        print(f)
    print(f"layering: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
