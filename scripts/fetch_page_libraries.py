#!/usr/bin/env python3
"""Fetch the two libraries embedded in every documentation page from the npm registry.

Writes into resources/page/, byte for byte as published:

    bootstrap.min.css        Bootstrap 5.3.3, dist/css/bootstrap.min.css
    mark.es6.js              mark.js 8.11.1, dist/mark.es6.js (defines the global `Mark`)
    LICENSE-bootstrap.txt, LICENSE-mark.js.txt

`npm pack` checks each tarball against the registry's integrity hash; nothing is
installed. Run it again only to move to other versions; the outputs are committed so the
build needs no network.
"""

import argparse
import os
import shutil
import subprocess
import tempfile

from build_icon_catalogues import fetch

# (package@version, file in the package, output name)
FILES = [
    ("bootstrap@5.3.3", "dist/css/bootstrap.min.css", "bootstrap.min.css"),
    ("bootstrap@5.3.3", "LICENSE", "LICENSE-bootstrap.txt"),
    ("mark.js@8.11.1", "dist/mark.es6.js", "mark.es6.js"),
    ("mark.js@8.11.1", "LICENSE", "LICENSE-mark.js.txt"),
]


def integrity(package, workdir):
    return subprocess.run(["npm", "view", package, "dist.integrity"], cwd=workdir, check=True,
                          capture_output=True, text=True).stdout.strip()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "resources", "page"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    with tempfile.TemporaryDirectory() as work:
        unpacked = {}
        for package, source, name in FILES:
            if package not in unpacked:
                print(f"{package}: {integrity(package, work)}")
                unpacked[package] = fetch(package, work)
            target = os.path.join(args.out, name)
            # Copied as bytes: the page embeds these texts exactly as published.
            shutil.copyfile(os.path.join(unpacked[package], source), target)
            print(f"  {name}: {os.path.getsize(target)} bytes")


if __name__ == "__main__":
    main()
