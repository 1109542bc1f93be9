#!/usr/bin/env bash
# Installs what is missing, then configures and builds into ./build (or $OTVP_BUILD_DIR).
# Extra arguments go to the build step ("--target otvp" builds the application only).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OTVP_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${OTVP_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$build" --parallel "$(nproc)" "$@"
