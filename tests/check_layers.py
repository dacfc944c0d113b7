#!/usr/bin/env python3
"""Checks the floors and layers of the source tree (docs/architecture.md, docs/platform.md).

1. No source file includes a header of a floor above its own. The floors: the platform layers
   beside the ground, then foundation, render, objects, scene and capture, the shell, the games
   and, above all, the game executable's folder (game/app).
2. A platform layer includes only the platform layers listed before it in platform/CMakeLists.txt,
   and nothing of the engine.
3. The system interfaces the platform layers stand in for (SDL, GStreamer and GLib, OpenGL) are
   included only under platform/.

Includes are written from the repository root ("engine/foundation/small_string.h"); a name next to
the including file is resolved there. Prints each fault and exits 1 when there is any.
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
    "minigames": {"platform", "foundation", "render", "objects", "scene", "capture", "shell", "minigames"},
    "app": {"platform", "foundation", "render", "objects", "scene", "capture", "shell", "minigames", "app"},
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
    ("game/app/", "app"),
]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.M)
# System headers of the interfaces the platform layers stand in for.
PLATFORM_ONLY = re.compile(r"^(SDL2?/|SDL[_.]|gst/|glib|gio/|gobject/|GL/|GLES|EGL/|KHR/)")
LAYER_LINE = re.compile(r"^\s*add_subdirectory\(\s*([\w-]+)\s*\)", re.M)


def floor_of(rel):
    for prefix, floor in PREFIXES:
        if rel.startswith(prefix):
            return floor
    return None


def platform_layer_of(rel):
    parts = rel.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "platform" else None


def platform_layers(root):
    """The platform layers in their order: each may use the ones before it."""
    with open(os.path.join(root, "platform", "CMakeLists.txt"), encoding="utf-8") as f:
        return LAYER_LINE.findall(f.read())


def sources(root):
    for top, _floor in PREFIXES:
        base = os.path.join(root, top)
        for folder, _dirs, files in os.walk(base):
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(folder, name)
                    yield path, os.path.relpath(path, root).replace(os.sep, "/")


def resolve(root, folder, inc):
    """The repository path of a quoted include: from the root, else next to the including file."""
    if floor_of(inc) is not None:
        return inc
    return os.path.relpath(os.path.join(folder, inc), root).replace(os.sep, "/")


def check(root):
    faults = []
    layers = platform_layers(root)
    rank = {name: i for i, name in enumerate(layers)}
    for path, rel in sources(root):
        own = floor_of(rel)
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for inc in INCLUDE.findall(text):
            target_rel = resolve(root, os.path.dirname(path), inc)
            target = floor_of(target_rel)
            if target is None:
                continue
            if target not in FLOORS[own]:
                faults.append(f"{rel}: includes {inc} ({own} may not use {target})")
            elif own == "platform":
                mine, theirs = platform_layer_of(rel), platform_layer_of(target_rel)
                if mine in rank and theirs in rank and rank[theirs] > rank[mine]:
                    faults.append(f"{rel}: includes {inc} (platform layer {mine} may not use {theirs}, listed after it)")
                elif theirs is not None and theirs not in rank:
                    faults.append(f"{rel}: includes {inc} (platform/{theirs} is not a listed layer)")
        if own != "platform":
            for inc in SYSTEM_INCLUDE.findall(text):
                if PLATFORM_ONLY.match(inc):
                    faults.append(f"{rel}: includes <{inc}> (system interfaces only under platform/)")
    return faults


def main(root):
    faults = check(root)
    for fault in faults:
        print(fault)
    print(f"layering: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
