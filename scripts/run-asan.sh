#!/usr/bin/env bash
# Builds the media tests and the engine deck's test with AddressSanitizer and
# UndefinedBehaviorSanitizer into BUILD_DIR (default ./build-asan), runs them
# and prints how many reports they left (leaks included, after
# tests/support/lsan.supp, where each suppression is explained).
#   bash scripts/run-asan.sh [BUILD_DIR]
#   ASAN_TESTS="media_tst_mediaengine playout_tst_enginedeckplayer" bash scripts/run-asan.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-asan}
reports=$(mktemp -d)
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
# Sanitized tests run several times slower than plain ones: each may take 15 minutes.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOTVP_BUILD_BENCH=OFF \
  -DOTVP_TEST_TIMEOUT="${ASAN_TEST_TIMEOUT:-900}" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
default_targets=$(cd "$here/tests" && ls media/tst_*.cpp playout/tst_enginedeckplayer.cpp | sed -E 's#/#_#; s#\.cpp$##')
targets=${ASAN_TESTS:-$default_targets}
# Build-time tools (moc, rcc) are not built here, so nothing sanitized runs before the tests.
cmake --build "$build" -j 6 --target $targets
regex="^($(echo $targets | sed -E 's/ +/|/g; s/_tst_/.tst_/g'))\$"
# Frame-pointer stacks at malloc: the slow unwinder's _Unwind_Find_FDE on every
# allocation starves the program thread until the tests time out.
export LSAN_OPTIONS="suppressions=$here/tests/support/lsan.supp print_suppressions=0"
export ASAN_OPTIONS="log_path=$reports/asan detect_leaks=1 abort_on_error=0 fast_unwind_on_malloc=1"
export UBSAN_OPTIONS="log_path=$reports/ubsan print_stacktrace=1"
run=(ctest --test-dir "$build" -j 4 -R "$regex" --output-on-failure)
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"); fi
status=0
"${run[@]}" || status=$?
count=$(cat "$reports"/asan.* "$reports"/ubsan.* 2>/dev/null | grep -cE "ERROR: (Address|Leak)Sanitizer|runtime error" || true)
echo "AddressSanitizer/UndefinedBehaviorSanitizer reports: $count (in $reports)"
[ "$count" -eq 0 ] && [ "$status" -eq 0 ]
