#!/usr/bin/env bash
# Installs what is missing, builds the program (not the tests and benchmarks: the test
# command builds those), puts a sample documentation database in place for a new user,
# and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh TessaronSuiteDocs
bundle=$(sed -n 's/^TSD_BUNDLE_ID:STRING=//p' build/CMakeCache.txt)
versions="${XDG_DATA_HOME:-$HOME/.local/share}/$bundle/versions"
mkdir -p "$versions"
if ! ls "$versions"/*.sqlite >/dev/null 2>&1; then
    python3 scripts/make_sample_database.py --out "$versions/PostgreSQL 15.sqlite"
fi
exec build/TessaronSuiteDocs
