#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running need. Idempotent:
# asks apt only when something is missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    libgtkmm-3.0-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev glib-networking libglib2.0-dev-bin
    libsqlite3-dev sqlite3 libzip-dev nlohmann-json3-dev libpugixml-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xauth dbus dbus-x11 at-spi2-core openssl zip unzip
    python3 postgresql-doc-15 fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
