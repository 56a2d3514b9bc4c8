#!/usr/bin/env bash
# Configures and builds into build/ (Release with debug information): the targets named
# as arguments, or everything (tests and benchmarks included) when none is named.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
cmake --build build -j"$(nproc)" "${targets[@]}"
