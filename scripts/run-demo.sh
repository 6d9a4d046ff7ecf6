#!/usr/bin/env bash
# Builds the program and starts it connected to the built-in simulated controller.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DR47_BUILD_TESTS=OFF -DR47_BUILD_BENCH=OFF
cmake --build build/demo --target r47remote
exec build/demo/app/r47remote --demo "$@"
