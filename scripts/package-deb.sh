#!/usr/bin/env bash
# Builds the Debian package: a Release build without tests and benchmarks in
# BUILD_DIR (default ./build-deb), then CPack's DEB generator, whose
# dependencies dpkg-shlibdeps reads from the binary. Prints the package's path.
#   bash scripts/package-deb.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-deb}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOTVP_BUILD_TESTS=OFF -DOTVP_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${OTVP_JOBS:-6}"
(cd "$build" && cpack -G DEB >/dev/null)
ls -1 "$build"/otvp_*.deb
