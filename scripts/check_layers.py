#!/usr/bin/env python3
"""Checks that the area libraries link and include only downwards.

The libraries form layers; a library may name (link or include) libraries of lower layers only,
never its own layer's neighbours nor anything above it:

    core → {image, net, usd} → bc → {imagefile, video} → resource → render → denoise → mesh → anim → material → scene
         → paintsupport → gui → renderer → layers → effects → paint
         → {editor, viewport, import, trace, bake, library} → finalrender → export → viewportcontainer
         → layerui → {tools, scenepanel} → {app, shell} → python

Usage: check_layers.py <source dir> <link lines file>
The link lines file has one line per area library, "kv_<area>: <its link libraries, comma-separated>",
as the build writes it. Every violation is printed as "<where>: <area> names <higher area>";
the exit status is 1 when there is one (or an area missing from the order above), else 0.
"""
import os
import re
import sys

LAYERS = [
    ["core"],
    ["image", "net", "usd"],
    ["bc"],
    ["imagefile", "video"],
    ["resource"],
    ["render"],
    ["denoise"],
    ["mesh"],
    ["anim"],
    ["material"],
    ["scene"],
    ["paintsupport"],
    ["gui"],
    ["renderer"],
    ["layers"],
    ["effects"],
    ["paint"],
    ["editor", "viewport", "import", "trace", "bake", "library"],
    ["finalrender"],
    ["export"],
    ["viewportcontainer"],
    ["layerui"],
    ["tools", "scenepanel"],
    ["app", "shell"],
    ["python"],
]
RANK = {area: rank for rank, layer in enumerate(LAYERS) for area in layer}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".inl")


def names_higher(area, other):
    """True when area may not name other: other is in its layer or above (itself excepted)."""
    return other != area and other in RANK and RANK[other] >= RANK[area]


def check_links(path, problems):
    areas = []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            target, _, libraries = line.partition(":")
            target = target.strip()
            if not target.startswith("kv_"):
                continue
            area = target[3:]
            areas.append(area)
            if area not in RANK:
                problems.append(f"{path}: {target} is in no layer; add it to the order in {sys.argv[0]}")
                continue
            for library in (name.strip() for name in libraries.split(",")):
                if library.startswith("kv_") and names_higher(area, library[3:]):
                    problems.append(f"link line of {target}: {area} names {library[3:]}")
    return areas


def check_includes(source_dir, areas, problems):
    for area in areas:
        if area not in RANK:
            continue
        top = os.path.join(source_dir, "kelvane", area)
        for folder, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if match and names_higher(area, match.group(1)):
                            where = os.path.relpath(path, source_dir)
                            problems.append(f"{where}:{number}: {area} names {match.group(1)}")


def main():
    if len(sys.argv) != 3:
        print(next(l for l in __doc__.splitlines() if l.startswith("Usage")), file=sys.stderr)
        return 1
    problems = []
    areas = check_links(sys.argv[2], problems)
    if not areas:
        problems.append(f"{sys.argv[2]}: no area library listed")
    check_includes(sys.argv[1], areas, problems)
    for problem in problems:
        print(problem)
    print(f"{len(areas)} area libraries, {len(problems)} upward references")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
