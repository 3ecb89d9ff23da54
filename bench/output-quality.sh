#!/usr/bin/env bash
# Bytes, luma SSIM and PSNR, and CPU time of each output format over the corpus at width 800
# (--jobs 1), against the same resized pixels written losslessly (PNG): JPEG at 90 (the mark
# the other formats' defaults are set by: about its look), WebP, AVIF and JPEG XL at several
# qualities, and each format's default. Qualities to try: KESTROVA_WEBP_QUALITIES,
# KESTROVA_AVIF_QUALITIES, KESTROVA_JXL_QUALITIES.
#
# usage: bench/output-quality.sh
# environment: KESTROVA_SHARED, KESTROVA_CORPUS as for the other benches
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
source "$root/bench/common.sh"
webp_qualities=${KESTROVA_WEBP_QUALITIES:-80 85 88 90}
avif_qualities=${KESTROVA_AVIF_QUALITIES:-60 70 75 80}
jxl_qualities=${KESTROVA_JXL_QUALITIES:-80 85 88 90}

kestrova_install_packages "${KESTROVA_BUILD_PACKAGES[@]}" time
bench_corpus "$corpus"
bench_build kestrova-batch picture-similarity
batch="$build/bin/kestrova-batch"
similarity="$build/bin/picture-similarity"
photos=("$corpus"/*.jpg)
work=$(mktemp -d -t kestrova-quality.XXXXXX)
trap 'rm -rf "$work"' EXIT

"$batch" --jobs 1 --width 800 --format png --target-folder "$work/reference" "${photos[@]}" \
    >/dev/null

# One format and quality ("" for the format's default) over the corpus: a line of the table.
measure() {
    local format=$1 quality=$2 out="$work/$1-${2:-default}"
    local options=(--jobs 1 --width 800 --format "$format")
    [ -n "$quality" ] && options+=(--quality "$quality")
    /usr/bin/time -f "%U %S" -o "$work/cpu" "$batch" "${options[@]}" --target-folder "$out" \
        "${photos[@]}" >/dev/null
    local ssim=0 psnr=0 count=0 line
    for photo in "${photos[@]}"; do
        local name
        name=$(basename "${photo%.*}")
        line=$("$similarity" "$work/reference/$name.png" "$out/$name".*)
        ssim=$(echo "$ssim ${line% *}" | awk '{print $1 + $2}')
        psnr=$(echo "$psnr ${line#* }" | awk '{print $1 + $2}')
        count=$((count + 1))
    done
    printf '%-5s %8s %10d %8.4f %8.2f %8.2f\n' "$format" "${quality:-default}" \
        "$(du -cb "$out"/* | tail -1 | cut -f1)" "$(echo "$ssim $count" | awk '{print $1 / $2}')" \
        "$(echo "$psnr $count" | awk '{print $1 / $2}')" \
        "$(awk '{print $1 + $2}' "$work/cpu")"
}

printf '%-5s %8s %10s %8s %8s %8s\n' format quality bytes SSIM "PSNR dB" "CPU s"
measure jpeg 90
for q in $webp_qualities; do measure webp "$q"; done
measure webp ""
for q in $avif_qualities; do measure avif "$q"; done
measure avif ""
for q in $jxl_qualities; do measure jxl "$q"; done
measure jxl ""
