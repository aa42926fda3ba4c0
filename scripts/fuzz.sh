#!/usr/bin/env bash
# Fuzzes the result-file reader with libFuzzer for the given seconds (default 600), starting
# from the seeds in fuzz/corpus; what it learns is kept in build-fuzz/corpus, and an input that
# breaks the oracle is written to build-fuzz/ as crash-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVIRURAZ_FUZZ=ON -DVIRURAZ_CORE_ONLY=ON -DBUILD_TESTING=OFF -DVIRURAZ_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target resultfile_fuzz
mkdir -p build-fuzz/corpus
cd build-fuzz
bin/resultfile_fuzz -max_total_time="$seconds" -print_final_stats=1 corpus ../fuzz/corpus
