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
CXX=clang++ cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)"
mkdir -p build-fuzz/work build-fuzz/crashes
cp -n fuzz/corpus/* build-fuzz/work/ 2>/dev/null || true
build-fuzz/fuzz_ciainfo build-fuzz/work \
    -max_total_time="$seconds" -max_len=65536 -timeout=5 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/crashes/ -print_final_stats=1 || true
# Keep the corpus small: the seeds plus a minimal set of inputs covering
# everything the old corpus and this run reached.
rm -rf build-fuzz/merged
mkdir -p build-fuzz/merged
cp fuzz/corpus/seed-* build-fuzz/merged/
build-fuzz/fuzz_ciainfo -merge=1 build-fuzz/merged fuzz/corpus build-fuzz/work >/dev/null 2>&1
rm -f fuzz/corpus/*
cp build-fuzz/merged/* fuzz/corpus/
