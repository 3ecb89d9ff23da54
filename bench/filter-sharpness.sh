#!/usr/bin/env bash
# How close each filter of kestrova-batch comes to ImageMagick's Lanczos resize of the same
# photo: luma PSNR of every corpus photo resampled to width 800 (the height as kestrova-batch
# gives it) against `-filter Lanczos -resize` to exactly that size, before any JPEG encoding
# (bench/FilterSharpness.cpp), so that the figure is the filter's alone.
#
# usage: bench/filter-sharpness.sh
# environment: KESTROVA_SHARED  the shared folder (default: ../shared beside the repository)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
source "$root/bench/common.sh"

kestrova_install_packages "${KESTROVA_BUILD_PACKAGES[@]}" imagemagick
# Debian installs ImageMagick 6 under versioned names; `convert` may be something else on PATH.
magick=$(command -v convert-im6.q16 || command -v magick || command -v convert)

bench_build kestrova-batch filter-sharpness
batch="$build/bin/kestrova-batch"
bench_corpus "$corpus"
work=$(mktemp -d -t kestrova-sharpness.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The target sizes, as kestrova-batch computes them.
"$batch" --jobs 2 --width 800 --quality 50 --target-folder "$work/sizes" "$corpus"/*.jpg

printf '%-22s %9s %9s %9s\n' photo area lanczos3 gain
worst=""
for photo in "$corpus"/*.jpg; do
    name=$(basename "$photo")
    size=$(identify -format '%wx%h' "$work/sizes/$name")
    "$magick" "$photo" -strip -filter Lanczos -resize "$size!" "$work/reference.ppm"
    read -r area lanczos < <("$build/bin/filter-sharpness" "$photo" "$work/reference.ppm")
    gain=$(awk -v a="$area" -v l="$lanczos" 'BEGIN {printf "%.2f", l - a}')
    printf '%-22s %9.2f %9.2f %9s\n' "$name" "$area" "$lanczos" "$gain"
    worst=$(printf '%s\n%s\n' "$worst" "$gain" | sed '/^$/d' | sort -g | head -1)
done
echo "smallest gain of lanczos3 over area: $worst dB"
