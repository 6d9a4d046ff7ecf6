#!/usr/bin/env bash
# Builds everything and runs every test: the Modbus master's tests under
# ThreadSanitizer and its fuzzers first, then the whole suite as a normal build
# (with an install into a temporary prefix among its tests), the Debian
# package and its lintian check, and the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# The tests mostly wait on timers and on each other's sockets, so they run
# several to a core.
test_jobs=$((jobs * 4))
# The release and sanitizer builds compile each folder's sources as one or
# two large units: the headers are parsed, and their templates instantiated,
# once per unit rather than once per file.
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16)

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
# The sanitizer build runs in the background beside the release pass's later
# stages; its own time is printed apart from theirs.
asan_build_pid=
asan_build_log=build/asan-build.log
asan_build_seconds=
print_stages() {
  stage_seconds+=($((SECONDS - stage_start)))
  echo "== time per stage"
  for i in "${!stage_names[@]}"; do
    printf '%6d s  %s\n' "${stage_seconds[$i]}" "${stage_names[$i]}"
  done
  if [ -n "$asan_build_seconds" ]; then
    printf '%6d s  (the sanitizer build itself, in the background from the release tests on: overlapped with them)\n' \
      "$asan_build_seconds"
  fi
  printf '%6d s  in all\n' "$SECONDS"
}
on_exit() {
  # A run that stops early does not leave the background build going.
  if [ -n "$asan_build_pid" ] && kill -0 "$asan_build_pid" 2>/dev/null; then
    kill -- -"$asan_build_pid" 2>/dev/null || true
  fi
  print_stages
}
trap on_exit EXIT

stage "thread sanitizer: the Modbus master's tests"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DR47_TSAN=ON -DR47_BUILD_TESTS=ON -DR47_BUILD_BENCH=OFF \
  "${unity[@]}"
cmake --build build/tsan -j "$jobs" --target tests_modbus
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp \
  build/tsan/tests/modbus/tests_modbus

stage "fuzzing: every fuzzer replays its committed seeds, then runs 10 s, $jobs at a time (the long runs: scripts/fuzz-long.sh)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DR47_BUILD_FUZZ=ON -DR47_BUILD_TESTS=OFF -DR47_BUILD_BENCH=OFF
fuzzers=(wire_decode client_reply par_file tcp_reply settings_file display_decode command_line sim_request)
cmake --build build/fuzz -j "$jobs" --target "${fuzzers[@]/#/fuzz_}"
mkdir -p build/fuzz/logs
run_fuzzer() {
  local target=$1
  mkdir -p "build/fuzz/corpus/$target"
  local seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
  # The display decode takes a page byte, a whole register image and a status copy: 1 + 1002 + 32 bytes.
  "build/fuzz/fuzz/fuzz_$target" -max_total_time=10 -max_len=1100 "build/fuzz/corpus/$target" "${seeds[@]}"
}
# Each fuzzer is one process on one core; its output goes to its own log,
# printed whole when it fails.
declare -A fuzzer_of_pid=()
fuzz_failures=0
reap_fuzzer() {
  local pid status=0
  wait -n -p pid "${!fuzzer_of_pid[@]}" || status=$?
  local target=${fuzzer_of_pid[$pid]}
  unset "fuzzer_of_pid[$pid]"
  if ((status)); then
    echo "fuzz_$target FAILED (exit $status):"
    cat "build/fuzz/logs/$target.log"
    fuzz_failures=$((fuzz_failures + 1))
  else
    echo "fuzz_$target: $(grep -E '^Done [0-9]+ runs' "build/fuzz/logs/$target.log" || echo passed)"
  fi
}
for target in "${fuzzers[@]}"; do
  while ((${#fuzzer_of_pid[@]} >= jobs)); do
    reap_fuzzer
  done
  run_fuzzer "$target" >"build/fuzz/logs/$target.log" 2>&1 &
  fuzzer_of_pid[$!]=$target
done
while ((${#fuzzer_of_pid[@]})); do
  reap_fuzzer
done
if ((fuzz_failures)); then
  echo "$fuzz_failures fuzzer(s) failed"
  exit 1
fi

stage "release build"
# Optimised as the package is, without debug information: the sanitizer pass
# below is the one whose reports need it, and it costs the most build time.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DR47_BUILD_TESTS=ON -DR47_BUILD_BENCH=ON "${unity[@]}"
cmake --build build/release -j "$jobs"

# The sanitizer build, at low priority, while the release tests wait on their
# timers and the package is made and checked; the run waits for it below.
# Line tables are all a sanitizer's stack trace needs (-g1): full debug
# information would double the time this build takes.
# Its own process group, so that a run stopped early stops it too.
# shellcheck disable=SC2016 # expanded by the inner shell
setsid -w nice -n 10 bash -c '
  set -e
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DR47_SANITIZE=ON \
    -DR47_BUILD_TESTS=ON -DR47_BUILD_BENCH=OFF "$@"
  cmake --build build/asan -j "$0"
  echo "sanitizer build: $SECONDS s"
' "$jobs" "${unity[@]}" >"$asan_build_log" 2>&1 &
asan_build_pid=$!

stage "release tests (the sanitizer build beside them)"
# The long end-to-end runs (fault soak, reconnect cycles, recorded sessions)
# wait on the clock more than they compute: they run once, in the sanitizer
# pass below, where they can also catch a memory fault.
long_runs='^Links/(FaultSoak|Reconnects|SessionReplay|SessionEdges)\.'
ctest --test-dir build/release --output-on-failure --no-tests=error -j "$test_jobs" -E "$long_runs"

stage "Debian package (the sanitizer build beside it)"
rm -f build/release/r47remote_*.deb
(cd build/release && cpack -G DEB >/dev/null)
dpkg-deb --field build/release/r47remote_*.deb Package Version Depends

stage "lintian on the Debian package (the sanitizer build beside it)"
# Any error or warning fails the run; an override needs its reason written beside it.
lintian --fail-on error,warning build/release/r47remote_*.deb

stage "address and undefined-behaviour sanitizers: the rest of their build"
asan_build_status=0
wait "$asan_build_pid" || asan_build_status=$?
asan_build_pid=
if ((asan_build_status)); then
  echo "The sanitizer build failed (exit $asan_build_status):"
  cat "$asan_build_log"
  exit 1
fi
asan_build_seconds=$(sed -n 's/^sanitizer build: \([0-9]*\) s$/\1/p' "$asan_build_log")
tail -n 2 "$asan_build_log"

stage "address and undefined-behaviour sanitizers: every test"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure --no-tests=error -j "$test_jobs"
