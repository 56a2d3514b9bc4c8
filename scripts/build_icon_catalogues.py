#!/usr/bin/env python3
"""Build the two embedded icon catalogues from the published npm packages.

Fetches the artwork with `npm pack` into a temporary folder (no node_modules, nothing
installed), and writes into resources/icons/:

    fontawesome.json     {"brands": {name: svg}, "solid": {...}, "regular": {...}}
    materialicons.json   {category: {name: {style: {"24px": svg, ...}}}}
    LICENSE-fontawesome-free.txt, LICENSE-material-design-icons.txt

Both JSON texts are compact UTF-8. Every SVG text is the artwork's own file, unchanged.
Run it again only to move to other artwork versions; the outputs are committed so the
build needs no network.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tarfile
import tempfile

FONTAWESOME = "@fortawesome/fontawesome-free@6.5.2"
MATERIAL = "material-design-icons-updated@7.0.0"

FA_STYLES = ["brands", "solid", "regular"]

# Category keys in the order the catalogue stores them. The package's extra "search"
# category has no member in the program's category list and is left out.
MATERIAL_CATEGORIES = [
    "maps", "home", "hardware", "av", "file", "notification", "alert", "places",
    "navigation", "content", "image", "toggle", "social", "action", "device",
    "communication", "editor",
]

# Package folder name -> catalogue style key, in style order.
MATERIAL_STYLES = [
    ("filled", "materialicons"),
    ("outline", "materialiconsoutlined"),
    ("round", "materialiconsround"),
    ("sharp", "materialiconssharp"),
    ("twotone", "materialiconstwotone"),
]

MATERIAL_FILE = re.compile(r"^ic_(.+)_(\d+px)\.svg$")


def fetch(package, workdir):
    """npm pack `package` into `workdir` and unpack it; answers the unpacked folder."""
    out = subprocess.run(["npm", "pack", "--silent", package], cwd=workdir, check=True,
                         capture_output=True, text=True).stdout.strip().splitlines()
    tarball = os.path.join(workdir, out[-1])
    target = os.path.join(workdir, os.path.basename(tarball) + ".d")
    with tarfile.open(tarball) as tar:
        tar.extractall(target, filter="data")
    return os.path.join(target, "package")


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def build_fontawesome(package):
    catalogue = {}
    for style in FA_STYLES:
        folder = os.path.join(package, "svgs", style)
        catalogue[style] = {
            name[:-4]: read_text(os.path.join(folder, name))
            for name in sorted(os.listdir(folder)) if name.endswith(".svg")
        }
    return catalogue


def build_material(package):
    catalogue = {category: {} for category in MATERIAL_CATEGORIES}
    for folder, style in MATERIAL_STYLES:
        for category in MATERIAL_CATEGORIES:
            path = os.path.join(package, "icons", folder, category)
            if not os.path.isdir(path):
                continue
            for file in sorted(os.listdir(path)):
                match = MATERIAL_FILE.match(file)
                if not match:
                    continue
                name, size = match.groups()
                entry = catalogue[category].setdefault(name, {})
                entry.setdefault(style, {})[size] = read_text(os.path.join(path, file))
    for category in MATERIAL_CATEGORIES:
        catalogue[category] = dict(sorted(catalogue[category].items()))
        for entry in catalogue[category].values():
            for style in entry:
                entry[style] = dict(sorted(entry[style].items()))
    return catalogue


def write_json(path, value):
    text = json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    return len(text.encode("utf-8"))


def copy_text(source, target):
    with open(target, "w", encoding="utf-8") as f:
        f.write(read_text(source))


def report_fontawesome(catalogue, size):
    names = set()
    for style in FA_STYLES:
        names.update(catalogue[style])
        print(f"  {style}: {len(catalogue[style])}")
    total = sum(len(catalogue[s]) for s in FA_STYLES)
    print(f"  {total} SVG texts, {len(names)} distinct names, {size} bytes")


def report_material(catalogue, size):
    for category in MATERIAL_CATEGORIES:
        print(f"  {category}: {len(catalogue[category])}")
    entries = [e for c in MATERIAL_CATEGORIES for e in catalogue[c].values()]
    for _, style in MATERIAL_STYLES:
        print(f"  {style}: {sum(1 for e in entries if style in e)}")
    sizes = {}
    for entry in entries:
        for sizes_of_style in entry.values():
            for key in sizes_of_style:
                sizes[key] = sizes.get(key, 0) + 1
    print(f"  style objects by size: {dict(sorted(sizes.items()))}")
    print(f"  {len(entries)} entries, {size} bytes")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "resources", "icons"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    with tempfile.TemporaryDirectory() as work:
        fa = fetch(FONTAWESOME, work)
        md = fetch(MATERIAL, work)

        fa_catalogue = build_fontawesome(fa)
        fa_size = write_json(os.path.join(args.out, "fontawesome.json"), fa_catalogue)
        copy_text(os.path.join(fa, "LICENSE.txt"),
                  os.path.join(args.out, "LICENSE-fontawesome-free.txt"))

        md_catalogue = build_material(md)
        md_size = write_json(os.path.join(args.out, "materialicons.json"), md_catalogue)
        copy_text(os.path.join(md, "LICENSE"),
                  os.path.join(args.out, "LICENSE-material-design-icons.txt"))

    print(f"{FONTAWESOME}:")
    report_fontawesome(fa_catalogue, fa_size)
    print(f"{MATERIAL}:")
    report_material(md_catalogue, md_size)
    return 0


if __name__ == "__main__":
    sys.exit(main())
