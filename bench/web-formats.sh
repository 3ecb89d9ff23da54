#!/usr/bin/env bash
# kestrova-batch's WebP and AVIF against the formats' own command-line encoders fed the same
# resized pixels: the corpus at width 800 written as PNG first (not timed), then, alternating
# in each of KESTROVA_ROUNDS rounds (default 3), cwebp (-q 88 -m 4) and heif-enc (AV1, -q 75,
# speed 7) over those PNGs against kestrova-batch --format webp / avif (qualities 88 and 75,
# its defaults, --jobs 1) fed the same PNGs, and from the JPEGs at width 800 (the whole job,
# with the decoding and resizing the encoders are spared). Prints each one's median CPU
# seconds, the ratios to the encoder's, the bytes, and luma PSNR against the PNGs.
#
# usage: bench/web-formats.sh
# environment: KESTROVA_SHARED, KESTROVA_CORPUS as for the other benches
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
source "$root/bench/common.sh"
rounds=${KESTROVA_ROUNDS:-3}

kestrova_install_packages "${KESTROVA_BUILD_PACKAGES[@]}" time webp libheif-examples
bench_corpus "$corpus"
bench_build kestrova-batch picture-similarity
batch="$build/bin/kestrova-batch"
similarity="$build/bin/picture-similarity"
photos=("$corpus"/*.jpg)
work=$(mktemp -d -t kestrova-web.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$batch" --jobs 1 --width 800 --format png --target-folder "$work/png" "${photos[@]}" >/dev/null

# Each of the encoders over every PNG, as one timed command.
encode_all() {
    local encoder=$1 out=$2
    mkdir -p "$out"
    for png in "$work/png"/*.png; do
        local name
        name=$(basename "${png%.png}")
        case $encoder in
            cwebp) cwebp -quiet -q 88 -m 4 "$png" -o "$out/$name.webp" ;;
            heif-enc) heif-enc --avif -q 75 -p speed=7 "$png" -o "$out/$name.avif" >/dev/null ;;
        esac
    done
}
export -f encode_all
export work

# Mean luma PSNR of the files in folder $1 against the PNGs.
mean_psnr() {
    local total=0 count=0
    for png in "$work/png"/*.png; do
        local name line
        name=$(basename "${png%.png}")
        line=$("$similarity" "$png" "$1/$name".*)
        total=$(echo "$total ${line#* }" | awk '{print $1 + $2}')
        count=$((count + 1))
    done
    echo "$total $count" | awk '{printf "%.2f", $1 / $2}'
}

printf '%-30s %8s %10s %8s\n' "" "CPU s" bytes "PSNR dB"
for format in webp avif; do
    tool=$([ $format = webp ] && echo cwebp || echo heif-enc)
    : >"$work/ours-$format"
    : >"$work/ours-png-$format"
    : >"$work/theirs-$format"
    for round in $(seq "$rounds"); do
        rm -rf "$work/ours" "$work/ours-png" "$work/theirs"
        bench_cpu "ours-png-$format" "$batch" --jobs 1 --width 800 --format $format \
            --target-folder "$work/ours-png" "$work/png"/*.png
        bench_cpu "theirs-$format" bash -c "encode_all $tool '$work/theirs'"
        bench_cpu "ours-$format" "$batch" --jobs 1 --width 800 --format $format \
            --target-folder "$work/ours" "${photos[@]}"
    done
    ours=$(median <"$work/ours-$format")
    ours_png=$(median <"$work/ours-png-$format")
    theirs=$(median <"$work/theirs-$format")
    row() {
        printf '%-30s %8.2f %10d %8s\n' "$1" "$2" \
            "$(du -cb "$3"/* | tail -1 | cut -f1)" "$(mean_psnr "$3")"
    }
    row "kestrova-batch $format (from PNG)" "$ours_png" "$work/ours-png"
    row "$tool (from PNG)" "$theirs" "$work/theirs"
    row "kestrova-batch $format (from JPEG)" "$ours" "$work/ours"
    echo "$ours_png $ours $theirs" | awk -v f=$format \
        '{printf "ratio %s: %.3f from the same PNGs, %.3f with decoding and resizing\n", f, $1 / $3, $2 / $3}'
done
