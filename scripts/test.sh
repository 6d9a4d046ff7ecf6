#!/usr/bin/env bash
# Builds everything and runs every test: the Modbus master's tests under
# ThreadSanitizer and its fuzzers first, then the whole suite as a normal build
# (with an install into a temporary prefix among its tests), the Debian
# package and its lintian check, and the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

echo "== thread sanitizer: the Modbus master's tests"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DR47_TSAN=ON -DR47_BUILD_TESTS=ON -DR47_BUILD_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target tests_modbus
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp \
  build/tsan/tests/modbus/tests_modbus

echo "== fuzzing the Modbus master's handling of line bytes and parameter files (about 30 s per target)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DR47_BUILD_FUZZ=ON -DR47_BUILD_TESTS=OFF -DR47_BUILD_BENCH=OFF
cmake --build build/fuzz -j "$jobs" --target fuzz_wire_decode fuzz_client_reply fuzz_par_file
for target in wire_decode client_reply par_file; do
  mkdir -p "build/fuzz/corpus/$target"
  "build/fuzz/fuzz/fuzz_$target" -max_total_time=30 -max_len=600 "build/fuzz/corpus/$target"
done

echo "== fuzzing the TCP reply reassembly, settings file, display decode, command line and simulator (about 20 s each)"
cmake --build build/fuzz -j "$jobs" --target fuzz_tcp_reply fuzz_settings_file fuzz_display_decode \
  fuzz_command_line fuzz_sim_request
for target in tcp_reply settings_file display_decode command_line sim_request; do
  mkdir -p "build/fuzz/corpus/$target"
  # The display decode takes a page byte, a whole register image and a status copy: 1 + 1002 + 32 bytes.
  "build/fuzz/fuzz/fuzz_$target" -max_total_time=20 -max_len=1100 "build/fuzz/corpus/$target" "fuzz/corpus/$target"
done

echo "== release build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DR47_BUILD_TESTS=ON -DR47_BUILD_BENCH=ON
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure --no-tests=error -j "$jobs"

echo "== Debian package"
rm -f build/release/r47remote_*.deb
(cd build/release && cpack -G DEB >/dev/null)
dpkg-deb --field build/release/r47remote_*.deb Package Version Depends

echo "== lintian on the Debian package"
# Any error or warning fails the run; an override needs its reason written beside it.
lintian --fail-on error,warning build/release/r47remote_*.deb

echo "== address and undefined-behaviour sanitizers"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DR47_SANITIZE=ON -DR47_BUILD_TESTS=ON -DR47_BUILD_BENCH=OFF
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure --no-tests=error -j "$jobs"

