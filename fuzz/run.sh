#!/usr/bin/env bash
# Builds the fuzz target with clang and fuzzes LoadFromFile for the given
# number of seconds (default 600), starting from fuzz/corpus. Afterwards
# fuzz/corpus holds the seeds and a minimal set of inputs covering all that
# was reached; the normal build replays it as a regression test. Crashes
# land in build-fuzz/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
command -v clang++ >/dev/null || { echo "clang++ not found"; exit 1; }
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_ciainfo
fuzzer=build-fuzz/fuzz/fuzz_ciainfo
mkdir -p build-fuzz/work build-fuzz/crashes
cp -n fuzz/corpus/* build-fuzz/work/ 2>/dev/null || true
"$fuzzer" build-fuzz/work \
    -max_total_time="$seconds" -max_len=65536 -timeout=5 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/crashes/ -print_final_stats=1 || true
# Keep the corpus small: the seeds plus a minimal set of inputs covering
# everything the old corpus and this run reached.
rm -rf build-fuzz/merged
mkdir -p build-fuzz/merged
cp fuzz/corpus/seed-* build-fuzz/merged/
"$fuzzer" -merge=1 build-fuzz/merged fuzz/corpus build-fuzz/work >/dev/null 2>&1
rm -f fuzz/corpus/*
cp build-fuzz/merged/* fuzz/corpus/
