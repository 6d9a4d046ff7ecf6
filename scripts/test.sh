#!/usr/bin/env bash
# Builds everything and runs every test: the whole suite as a normal build
# (with an install into a temporary prefix among its tests), the Debian
# package and its lintian check, the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Modbus master's tests under ThreadSanitizer,
# and the fuzzers.
#
# The tests mostly wait on timers, so the next pass's build runs in the
# background, at low priority, while a pass's tests run: the sanitizer build
# beside the release tests, the package and lintian; the thread sanitizer and
# fuzz builds beside the sanitizer tests. The stage table at the end gives each
# background build's own time apart.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# The tests run several to a core, as they mostly wait.
test_jobs=$((jobs * 4))
export jobs
# The release and sanitizer builds compile each folder's sources as one or
# two large units: the headers are parsed, and their templates instantiated,
# once per unit rather than once per file.
export unity_options="-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16"
fuzzers=(wire_decode client_reply par_file tcp_reply settings_file display_decode command_line sim_request registry_file)
export fuzz_targets="${fuzzers[*]/#/fuzz_}"

# ---- the builds ----
# Each ends its output with its own time, read back for the stage table.
build_release() {
  # Optimised as the package is, without debug information: the sanitizer pass
  # is the one whose reports need it.
  # shellcheck disable=SC2086 # several options in one word
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DR47_BUILD_TESTS=ON -DR47_BUILD_BENCH=ON $unity_options
  cmake --build build/release -j "$jobs"
}
build_asan() {
  # Line tables are all a sanitizer's stack trace needs (-g1): full debug
  # information would double the time this build takes.
  # shellcheck disable=SC2086
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DR47_SANITIZE=ON \
    -DR47_BUILD_TESTS=ON -DR47_BUILD_BENCH=OFF $unity_options
  cmake --build build/asan -j "$jobs"
  echo "build time: $SECONDS s"
}
build_tsan_and_fuzz() {
  # shellcheck disable=SC2086
  cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DR47_TSAN=ON -DR47_BUILD_TESTS=ON -DR47_BUILD_BENCH=OFF \
    $unity_options
  cmake --build build/tsan -j "$jobs" --target tests_modbus
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DR47_BUILD_FUZZ=ON -DR47_BUILD_TESTS=OFF -DR47_BUILD_BENCH=OFF
  # shellcheck disable=SC2086
  cmake --build build/fuzz -j "$jobs" --target $fuzz_targets
  echo "build time: $SECONDS s"
}
export -f build_asan build_tsan_and_fuzz

# ---- stages and their times ----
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
background_pid=
background_log=
background_times=()
print_stages() {
  stage_seconds+=($((SECONDS - stage_start)))
  echo "== time per stage"
  for i in "${!stage_names[@]}"; do
    printf '%6d s  %s\n' "${stage_seconds[$i]}" "${stage_names[$i]}"
  done
  if ((${#background_times[@]})); then
    printf '%s\n' "${background_times[@]}"
  fi
  printf '%6d s  in all\n' "$SECONDS"
}
on_exit() {
  # A run that stops early does not leave a background build going.
  if [ -n "$background_pid" ] && kill -0 "$background_pid" 2>/dev/null; then
    kill -- -"$background_pid" 2>/dev/null || true
  fi
  print_stages
}
trap on_exit EXIT

# in_background BUILD: starts the build function at low priority in its own
# process group (so that a run stopped early stops it too), its output to a log.
in_background() {
  mkdir -p build
  background_log=build/$1.log
  setsid -w nice -n 10 bash -c "set -euo pipefail; $1" >"$background_log" 2>&1 &
  background_pid=$!
}
# wait_background WHAT: waits for the background build; its failure fails the
# run with its output shown. WHAT names it in the stage table.
wait_background() {
  local status=0
  wait "$background_pid" || status=$?
  background_pid=
  if ((status)); then
    echo "The background build failed (exit $status):"
    cat "$background_log"
    exit 1
  fi
  tail -n 2 "$background_log"
  background_times+=("$(printf '%6d s  (%s, in the background: overlapped with the stages before its wait)' \
    "$(sed -n 's/^build time: \([0-9]*\) s$/\1/p' "$background_log")" "$1")")
}

# ---- the release pass ----
stage "release build"
build_release

in_background build_asan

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

# ---- the address and undefined-behaviour sanitizer pass ----
stage "address and undefined-behaviour sanitizers: the rest of their build"
wait_background "address and undefined-behaviour sanitizer build"

in_background build_tsan_and_fuzz

stage "address and undefined-behaviour sanitizers: every test (the thread sanitizer and fuzz builds beside them)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure --no-tests=error -j "$test_jobs"

# ---- the thread sanitizer pass ----
stage "thread sanitizer and fuzz builds: the rest of them"
wait_background "thread sanitizer and fuzz builds"

stage "thread sanitizer: the Modbus master's tests"
QT_QPA_PLATFORM=offscreen TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp \
  build/tsan/tests/modbus/tests_modbus

# ---- the fuzzers ----
stage "fuzzing: every fuzzer replays its committed seeds, then runs 10 s, $jobs at a time (the long runs: scripts/fuzz-long.sh)"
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
