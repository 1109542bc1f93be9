#!/usr/bin/env bash
# Builds the playout, gpu and media tests with ThreadSanitizer into BUILD_DIR
# (default ./build-tsan), runs them and prints the reports left after
# tests/support/tsan.supp (where each suppression is explained). Starts a
# PulseAudio null sink when no sound server answers.
#   bash scripts/run-tsan.sh [BUILD_DIR]
# OTVP_TSAN_JOBS sets the build's parallelism (default 5); OTVP_TSAN_TESTS a
# ctest regex narrowing the run; OTVP_TSAN_SUPP another suppressions file.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-tsan}
reports=$(mktemp -d)
supp="${OTVP_TSAN_SUPP:-$here/tests/support/tsan.supp}"
# Build-time tools run sanitized too; Qt's unmarked locks would fail the build.
export TSAN_OPTIONS="report_bugs=0"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOTVP_BUILD_BENCH=OFF \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
targets=$(cd "$here/tests" && ls playout/tst_*.cpp gpu/tst_*.cpp media/tst_*.cpp | sed -E 's#/#_#; s#\.cpp$##')
cmake --build "$build" -j "${OTVP_TSAN_JOBS:-5}" --target $targets
source "$here/scripts/null-sink.sh"
export TSAN_OPTIONS="log_path=$reports/tsan exitcode=0 ignore_noninstrumented_modules=1 suppressions=$supp"
run=(ctest --test-dir "$build" -j 4 -R "${OTVP_TSAN_TESTS:-^(playout|gpu|media)\.}" --output-on-failure)
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"); fi
status=0
"${run[@]}" || status=$?
count=$(cat "$reports"/tsan.* 2>/dev/null | grep -c "WARNING: ThreadSanitizer" || true)
# A test the sanitizer ends exits with exitcode 0 as well: counted apart.
ended=$(cat "$reports"/tsan.* 2>/dev/null | grep -cE "^==[0-9]+==ThreadSanitizer:" || true)
echo "ThreadSanitizer reports: $count, tests it ended: $ended (in $reports)"
[ "$count" -eq 0 ] && [ "$ended" -eq 0 ] && [ "$status" -eq 0 ]
