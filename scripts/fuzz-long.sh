#!/usr/bin/env bash
# Runs every fuzzer for a fixed number of executions (10 million unless given),
# one after the other, each on its working corpus and its committed seeds.
# The fuzz build is the test script's: build/fuzz (clang, -DR47_BUILD_FUZZ=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10000000}
targets=(${R47_FUZZ_TARGETS:-wire_decode client_reply par_file tcp_reply settings_file display_decode command_line sim_request registry_file})
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DR47_BUILD_FUZZ=ON -DR47_BUILD_TESTS=OFF -DR47_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
for target in "${targets[@]}"; do
  mkdir -p "build/fuzz/corpus/$target"
  seeds=()
  [ -d "fuzz/corpus/$target" ] && seeds=("fuzz/corpus/$target")
  echo "== fuzz_$target: $runs executions"
  "build/fuzz/fuzz/fuzz_$target" -runs="$runs" -max_len=1100 -print_final_stats=1 \
    "build/fuzz/corpus/$target" "${seeds[@]}"
done
