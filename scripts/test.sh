#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Window and HTML-viewer
# tests need a display and a session bus: the suite runs on a display of its own (Xvfb) in
# a session of its own (dbus-run-session).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

# The documentation reader shares its connection between two threads: check that part
# under ThreadSanitizer too (GLib itself is not instrumented, hence the suppressions).
cmake -S . -B build-tsan -DTSD_SANITIZE_THREAD=ON -DTSD_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-tsan -j"$(nproc)" --target test_documentation_database
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp halt_on_error=1" \
    build-tsan/tests/app/test_documentation_database --gtest_brief=1

# CTest shows a skipped test only as "Skipped": the reasons are taken from its JUnit report
# and listed after the run, followed once more by CTest's closing summary, which CI reads
# as the last line. The script ends with CTest's exit status.
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 WEBKIT_DISABLE_COMPOSITING_MODE=1
# The session's own services (settings, accessibility) keep their files in the runtime
# folder, and in the home's cache where none is set: the suite's session has one of its own.
# Each GUI test program makes a home of its own too (tests/support/GtkTestMain.cpp).
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
# The display: the server takes a free number itself and says which, once it is ready.
# (xvfb-run picks one by looking for a lock first, which two runs side by side may both
# pick: the one left then loses its display when the other run ends.) -noreset: by default
# the server resets whenever its last client leaves, and refuses a test program that
# connects at that moment.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$runtime/display" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$runtime"' EXIT
for _ in $(seq 100); do
    [ "$(wc -l <"$runtime/display")" -ge 1 ] && break
    sleep 0.1
done
if [ "$(wc -l <"$runtime/display")" -lt 1 ]; then
    echo "The virtual display (Xvfb) did not start." >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$runtime/display")"
mkdir -p build/Testing
report="$PWD/build/Testing/suite-junit.xml"
log="$PWD/build/Testing/suite-output.log"
rm -f "$report"
status=0
dbus-run-session -- ctest --test-dir build --output-on-failure -j"$(nproc)" \
    --output-junit "$report" | tee "$log" || status=$?
skipped="$(python3 scripts/print_skipped_tests.py "$report")"
if [ -n "$skipped" ]; then
    echo
    echo "$skipped"
    echo
    grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || true
fi
exit "$status"
