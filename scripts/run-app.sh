#!/usr/bin/env bash
# Builds and starts the application. Without a display it runs under Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OTVP_BUILD_DIR:-$root/build}
# The tests and benchmarks are left to the test command.
bash "$root/scripts/build.sh" --target otvp
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/otvp" "$@"
fi
exec "$build/bin/otvp" "$@"
