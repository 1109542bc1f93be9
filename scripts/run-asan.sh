#!/usr/bin/env bash
# Builds the media tests and the engine deck's test with AddressSanitizer and
# UndefinedBehaviorSanitizer into BUILD_DIR (default ./build-asan), runs them
# and prints how many reports they left (leaks included, after
# tests/support/lsan.supp, where each suppression is explained).
#   bash scripts/run-asan.sh [BUILD_DIR]
#   ASAN_TESTS="media_tst_mediaengine playout_tst_enginedeckplayer" bash scripts/run-asan.sh
# The app, project and playlist tests (30 with the media fixture) are run with
#   ASAN_TESTS="$(cd tests && ls app/tst_*.cpp project/tst_*.cpp playlist/tst_*.cpp |
#     grep -v tst_session | sed -E 's#/#_#; s#\.cpp$##')" bash scripts/run-asan.sh
# (tst_session starts bin/otvp, which this build does not make).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-asan}
reports=$(mktemp -d)
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
# Sanitized tests run several times slower than plain ones: each may take 15 minutes.
# Mesa's software driver is preloaded so that it stays loaded to the end: when
# the last GL display closes it is unloaded, and what it still holds then shows
# as leaks from an "<unknown module>" that no suppression can name.
mesa_driver=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOTVP_BUILD_BENCH=OFF \
  -DOTVP_TEST_TIMEOUT="${ASAN_TEST_TIMEOUT:-900}" \
  -DOTVP_TEST_ENVIRONMENT="${mesa_driver:+LD_PRELOAD=$mesa_driver}" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
default_targets=$(cd "$here/tests" && ls media/tst_*.cpp playout/tst_enginedeckplayer.cpp | sed -E 's#/#_#; s#\.cpp$##')
targets=${ASAN_TESTS:-$default_targets}
# Build-time tools (moc, rcc) are not built here, so nothing sanitized runs before the tests.
cmake --build "$build" -j 6 --target $targets
regex="^($(echo $targets | sed -E 's/ +/|/g; s/_tst_/.tst_/g'))\$"
# Frame-pointer stacks at malloc: the slow unwinder's _Unwind_Find_FDE on every
# allocation starves the program thread until the tests time out.
export LSAN_OPTIONS="suppressions=$here/tests/support/lsan.supp print_suppressions=0"
# The preloaded driver comes before the sanitizer's runtime; it defines no allocator.
export ASAN_OPTIONS="log_path=$reports/asan detect_leaks=1 abort_on_error=0 fast_unwind_on_malloc=1 verify_asan_link_order=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan print_stacktrace=1"
run=(ctest --test-dir "$build" -j 4 -R "$regex" --output-on-failure)
if [ -z "${DISPLAY:-}" ]; then run=(xvfb-run -a -s "-screen 0 1920x1080x24" "${run[@]}"); fi
status=0
"${run[@]}" || status=$?
count=$(cat "$reports"/asan.* "$reports"/ubsan.* 2>/dev/null | grep -cE "ERROR: (Address|Leak)Sanitizer|runtime error" || true)
echo "AddressSanitizer/UndefinedBehaviorSanitizer reports: $count (in $reports)"
[ "$count" -eq 0 ] && [ "$status" -eq 0 ]
