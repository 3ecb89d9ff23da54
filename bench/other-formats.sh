#!/usr/bin/env bash
# Time and peak memory of kestrova-batch per source format: five photographs of the corpus
# (2560 x 1600) as JPEG and as copies made by the formats' own encoders (PNG 8-bit RGB, lossy
# WebP, HEIC, AVIF, TIFF 8-bit RGB with LZW, GIF, BMP, PPM, lossy JPEG XL;
# bench/MakeOtherFormats.cpp), each converted to width 800 with --jobs 1; the median of
# KESTROVA_ROUNDS rounds (default 3). vipsthumbnail (-s 800x, one thread) converts the same files
# in the same rounds, each tool's run right after the other's; "-" where it cannot read a format.
#
# usage: bench/other-formats.sh
# environment: KESTROVA_SHARED  the shared folder (default: ../shared beside the repository)
#              KESTROVA_CORPUS  where the corpus is built once (default: ~/.cache/kestrova/corpus)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
source "$root/bench/common.sh"
rounds=${KESTROVA_ROUNDS:-3}

kestrova_install_packages "${KESTROVA_BUILD_PACKAGES[@]}" time libvips-tools
bench_corpus "$corpus"
bench_build kestrova-batch make-other-formats
batch="$build/bin/kestrova-batch"

photos=("$corpus"/{bythewater,eveningglow,fallenleaf,ladybird,path}.jpg)
formats="$corpus-formats"
if [ ! -f "$formats/.complete-2" ]; then
    mkdir -p "$formats"/{png,webp,heic,avif,tiff,gif,bmp,pnm,jxl}
    "$build/bin/make-other-formats" "$formats" "${photos[@]}" >/dev/null
    touch "$formats/.complete-2"
fi
work=$(mktemp -d -t kestrova-formats.XXXXXX)
trap 'rm -rf "$work"' EXIT

# One run of a tool over `files`: "seconds peak-KiB" appended to $work/$1, or "- -" when it
# fails.
timed() {
    local record=$1
    shift
    rm -rf "$work/out"
    mkdir -p "$work/out"
    local start end
    start=$(date +%s.%N)
    if /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null 2>&1; then
        end=$(date +%s.%N)
        echo "$(echo "$end $start" | awk '{print $1 - $2}') $(cat "$work/rss")" >>"$work/$record"
    else
        echo "- -" >>"$work/$record"
    fi
}

# The median seconds and the largest peak of a record, or "-".
summary() {
    if grep -q -- - "$work/$1"; then
        echo "- -"
        return
    fi
    echo "$(cut -d' ' -f1 "$work/$1" | median) $(($(cut -d' ' -f2 "$work/$1" | sort -g | tail -1) / 1024))"
}

printf '%-6s %9s %9s %10s %10s %9s\n' format "MB read" seconds "peak MiB" "vips s" "vips MiB"
for format in jpeg png webp heic avif tiff gif bmp pnm jxl; do
    if [ $format = jpeg ]; then files=("${photos[@]}"); else files=("$formats/$format"/*); fi
    : >"$work/ours"
    : >"$work/vips"
    for round in $(seq "$rounds"); do
        timed ours "$batch" --jobs 1 --width 800 --target-folder "$work/out" "${files[@]}"
        # -o with an absolute folder: a relative one is taken beside each input.
        VIPS_CONCURRENCY=1 timed vips vipsthumbnail -s 800x -o "$work/out/%s.jpg" "${files[@]}"
    done
    read -r seconds rss <<<"$(summary ours)"
    read -r vips_seconds vips_rss <<<"$(summary vips)"
    bytes=$(du -cb "${files[@]}" | tail -1 | cut -f1)
    printf '%-6s %9.1f %9.3f %10s %10s %9s\n' $format "$(echo "$bytes" | awk '{print $1 / 1e6}')" \
        "$seconds" "$rss" "$vips_seconds" "$vips_rss"
done
