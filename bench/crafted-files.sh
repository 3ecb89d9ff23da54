#!/usr/bin/env bash
# CPU time, peak memory, exit status and message of kestrova-batch on files made to cost a
# reader much for few bytes or to write outside its buffers (bench/make-crafted-files.py), each
# converted to width 100, with the default --max-pixels and, for the valid picture decoded
# whole, with a lower one. Each should end within a second of CPU and 256 MB.
#
# usage: bench/crafted-files.sh
# environment: KESTROVA_BATCH  a kestrova-batch to measure instead of the benchmark build's
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
source "$root/bench/common.sh"

kestrova_install_packages "${KESTROVA_BUILD_PACKAGES[@]}" time libjxl-tools python3-brotli
if [ -n "${KESTROVA_BATCH:-}" ]; then  # a kestrova-batch built already
    batch=$KESTROVA_BATCH
else
    bench_build kestrova-batch
    batch="$build/bin/kestrova-batch"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/bench/make-crafted-files.py" "$work/files"

printf '%-40s %8s %8s %6s  %s\n' file "CPU s" "peak MB" status message
measure() {
    local label=$1
    shift
    local status=0
    /usr/bin/time -f "%U %S %M" -o "$work/time" "$batch" --target-folder "$work/out" "$@" \
        >/dev/null 2>"$work/err" || status=$?
    read -r user system peak < <(tail -n 1 "$work/time")
    printf '%-40s %8.2f %8d %6d  %.110s\n' "$label" "$(awk "BEGIN {print $user + $system}")" \
        $((peak / 1024)) "$status" "$(head -c 300 "$work/err" | head -n 1)"
}
for file in "$work"/files/*; do
    measure "$(basename "$file")" --width 100 "$file"
done
measure "jxl-16000.jxl --max-pixels 100000000" --width 100 --max-pixels 100000000 \
    "$work/files/jxl-16000.jxl"
measure "png to png at width 40000" --format png --width 40000 \
    "$root/resources/icons/kestrova-256.png"
