#!/usr/bin/env bash
# Builds everything and runs every test: the Modbus master's tests under
# ThreadSanitizer and its fuzzers first, then the whole suite as a normal build
# (with an install into a temporary prefix among its tests), the Debian
# package and its lintian check, and the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

# Each stage's time, printed at the end, so a slow stage shows where it is.
stage_names=()
stage_seconds=()
stage_start=$SECONDS
stage() {
  if ((${#stage_names[@]})); then
    stage_seconds+=($((SECONDS - stage_start)))
  fi
  stage_names+=("$1")
  stage_start=$SECONDS
  echo "== $1"
}
print_stages() {
  stage_seconds+=($((SECONDS - stage_start)))
  echo "== time per stage"
  for i in "${!stage_names[@]}"; do
    printf '%6d s  %s\n' "${stage_seconds[$i]}" "${stage_names[$i]}"
  done
  printf '%6d s  in all\n' "$SECONDS"
}
trap print_stages EXIT

stage "thread sanitizer: the Modbus master's tests"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DR47_TSAN=ON -DR47_BUILD_TESTS=ON -DR47_BUILD_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target tests_modbus
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp \
  build/tsan/tests/modbus/tests_modbus

stage "fuzzing: every fuzzer replays its committed seeds, then runs 10 s (the long runs: scripts/fuzz-long.sh)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DR47_BUILD_FUZZ=ON -DR47_BUILD_TESTS=OFF -DR47_BUILD_BENCH=OFF
fuzzers=(wire_decode client_reply par_file tcp_reply settings_file display_decode command_line sim_request)
cmake --build build/fuzz -j "$jobs" --target "${fuzzers[@]/#/fuzz_}"
for target in "${fuzzers[@]}"; do
  mkdir -p "build/fuzz/corpus/$target"
  seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
  # The display decode takes a page byte, a whole register image and a status copy: 1 + 1002 + 32 bytes.
  "build/fuzz/fuzz/fuzz_$target" -max_total_time=10 -max_len=1100 "build/fuzz/corpus/$target" "${seeds[@]}"
done

stage "release build and every test"
# Optimised as the package is, without debug information: the sanitizer pass
# below is the one whose reports need it, and it costs the most build time.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DR47_BUILD_TESTS=ON -DR47_BUILD_BENCH=ON
cmake --build build/release -j "$jobs"
# The long end-to-end runs (fault soak, reconnect cycles, recorded sessions)
# wait on the clock more than they compute: they run once, in the sanitizer
# pass below, where they can also catch a memory fault.
long_runs='^Links/(FaultSoak|Reconnects|SessionReplay|SessionEdges)\.'
ctest --test-dir build/release --output-on-failure --no-tests=error -j "$jobs" -E "$long_runs"

stage "Debian package"
rm -f build/release/r47remote_*.deb
(cd build/release && cpack -G DEB >/dev/null)
dpkg-deb --field build/release/r47remote_*.deb Package Version Depends

stage "lintian on the Debian package"
# Any error or warning fails the run; an override needs its reason written beside it.
lintian --fail-on error,warning build/release/r47remote_*.deb

stage "address and undefined-behaviour sanitizers: build and every test"
# Line tables are all a sanitizer's stack trace needs (-g1): full debug
# information would double the time this build takes.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DR47_SANITIZE=ON \
  -DR47_BUILD_TESTS=ON -DR47_BUILD_BENCH=OFF
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure --no-tests=error -j "$jobs"

