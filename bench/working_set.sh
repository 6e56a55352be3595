#!/bin/sh
# The full-size render's working set per megapixel, the figure behind
# vx::kRenderBytesPerPixel (platform/MemoryBudget.h): `quenara --batch` with
# the proposed preset on photographs of two sizes, its peak memory for each,
# and the growth per megapixel between them.
#
#   bench/working_set.sh [BUILD_DIR] [jpeg|dng]
#
# The inputs come from write_bench_images; the machine's load average is
# printed first (peak memory does not depend on it, the times do).
set -eu
build=${1:-build}
kind=${2:-jpeg}
ext=$kind
[ "$kind" = jpeg ] && ext=jpg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
peak() {  # width height -> peak kilobytes
    "$build/bench/write_bench_images" "$kind" "$work/in.$ext" "$1" "$2" >/dev/null
    rm -rf "$work/out"
    QUENARA_AVAILABLE_MEMORY_MB=1000000 /usr/bin/time -f %M -o "$work/peak" \
        "$build/app/quenara" --batch -o "$work/out" "$work/in.$ext" >/dev/null 2>&1
    cat "$work/peak"
}
small=$(peak 3000 2000)
large=$(peak 6000 4000)
echo "6 MP:  peak $((small / 1024)) MB"
echo "24 MP: peak $((large / 1024)) MB"
echo "per megapixel: $(((large - small) / 18 / 1024)) MB (bytes per pixel: $(((large - small) * 1024 / 18000000)))"
echo "fixed part: $(((small - (large - small) / 3) / 1024)) MB"
