#!/usr/bin/env bash
# Builds the playout, gpu and media tests with ThreadSanitizer into BUILD_DIR
# (default ./build-tsan), runs them and prints the reports left after
# tests/support/tsan.supp (where each suppression is explained).
#   bash scripts/run-tsan.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-tsan}
reports=$(mktemp -d)
supp="$here/tests/support/tsan.supp"
# Build-time tools run sanitized too; Qt's unmarked locks would fail the build.
export TSAN_OPTIONS="report_bugs=0"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOTVP_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
targets=$(cd "$here/tests" && ls playout/tst_*.cpp gpu/tst_*.cpp media/tst_*.cpp | sed -E 's#/#_#; s#\.cpp$##')
cmake --build "$build" -j 8 --target $targets
export TSAN_OPTIONS="log_path=$reports/tsan exitcode=0 ignore_noninstrumented_modules=1 suppressions=$supp"
run=(ctest --test-dir "$build" -j 4 -R "^(playout|gpu|media)\." --output-on-failure)
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"); fi
status=0
"${run[@]}" || status=$?
count=$(cat "$reports"/tsan.* 2>/dev/null | grep -c "WARNING: ThreadSanitizer" || true)
echo "ThreadSanitizer reports: $count (in $reports)"
[ "$count" -eq 0 ] && [ "$status" -eq 0 ]
