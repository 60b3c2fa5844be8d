#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
root=${VELKORA_BUILD_ROOT:-build}

./scripts/install-deps.sh
cmake -S . -B "$root/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKORA_TESTS=OFF >/dev/null
cmake --build "$root/release" -j "$(nproc)"

exec "$root/release/app/velkora" "$@"
