#!/usr/bin/env bash
# JPEG photos kept in JPEG XL without loss: the corpus written as `--format jxl --lossless
# --percent=100 --no-auto-rotate` (each JPEG's coefficients stored as they are), its bytes against
# the JPEGs', the CPU time, and each file given back by djxl compared with its original byte for
# byte.
#
# usage: bench/jxl-archive.sh
# environment: KESTROVA_SHARED, KESTROVA_CORPUS as for the other benches
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
source "$root/bench/common.sh"

kestrova_install_packages "${KESTROVA_BUILD_PACKAGES[@]}" time libjxl-tools
bench_corpus "$corpus"
bench_build kestrova-batch
batch="$build/bin/kestrova-batch"
photos=("$corpus"/*.jpg)
work=$(mktemp -d -t kestrova-jxl.XXXXXX)
trap 'rm -rf "$work"' EXIT

/usr/bin/time -f "%U %S" -o "$work/cpu" "$batch" --jobs 1 --format jxl --lossless --percent=100 \
    --no-auto-rotate --report "$work/report.jsonl" --target-folder "$work/jxl" "${photos[@]}" \
    >/dev/null
jpeg_bytes=$(du -cb "${photos[@]}" | tail -1 | cut -f1)
jxl_bytes=$(du -cb "$work"/jxl/*.jxl | tail -1 | cut -f1)
same=0
for photo in "${photos[@]}"; do
    name=$(basename "${photo%.*}")
    djxl "$work/jxl/$name.jxl" "$work/back.jpg" >/dev/null 2>&1 && cmp -s "$work/back.jpg" "$photo" &&
        same=$((same + 1))
done
printf 'JPEG %d bytes, JPEG XL %d bytes: %.1f %% smaller; CPU %.2f s; reconstructible %d of %d; given back byte for byte %d of %d\n' \
    "$jpeg_bytes" "$jxl_bytes" "$(echo "$jpeg_bytes $jxl_bytes" | awk '{print 100 * (1 - $2 / $1)}')" \
    "$(awk '{print $1 + $2}' "$work/cpu")" "$(grep -c '"reconstructible":true' "$work/report.jsonl")" \
    "${#photos[@]}" "$same" "${#photos[@]}"
