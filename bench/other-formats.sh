#!/usr/bin/env bash
# Time and peak memory of kestrova-batch per source format: five photographs of the corpus
# (2560 x 1600) as JPEG and as copies made by the formats' own encoders (PNG 8-bit RGB, lossy
# WebP, HEIC, AVIF, TIFF 8-bit RGB with LZW; bench/MakeOtherFormats.cpp), each converted to
# width 800 with --jobs 1; the median of KESTROVA_ROUNDS rounds (default 3).
#
# usage: bench/other-formats.sh
# environment: KESTROVA_SHARED  the shared folder (default: ../shared beside the repository)
#              KESTROVA_CORPUS  where the corpus is built once (default: ~/.cache/kestrova/corpus)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
source "$root/bench/common.sh"
shared=${KESTROVA_SHARED:-$root/../shared}
corpus=${KESTROVA_CORPUS:-$HOME/.cache/kestrova/corpus}
rounds=${KESTROVA_ROUNDS:-3}

kestrova_install_packages "${KESTROVA_BUILD_PACKAGES[@]}" time
bench_corpus "$corpus"
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF \
    -DKESTROVA_BENCH=ON >/dev/null
cmake --build "$build" --target kestrova-batch make-other-formats >/dev/null
batch="$build/bin/kestrova-batch"

photos=("$corpus"/{bythewater,eveningglow,fallenleaf,ladybird,path}.jpg)
formats="$corpus-formats"
if [ ! -f "$formats/.complete" ]; then
    mkdir -p "$formats"/{png,webp,heic,avif,tiff}
    "$build/bin/make-other-formats" "$formats" "${photos[@]}" >/dev/null
    touch "$formats/.complete"
fi
work=$(mktemp -d -t kestrova-formats.XXXXXX)
trap 'rm -rf "$work"' EXIT

printf '%-6s %10s %10s %12s\n' format seconds "peak MiB" "MB read"
for format in jpeg png webp heic avif tiff; do
    if [ $format = jpeg ]; then files=("${photos[@]}"); else files=("$formats/$format"/*); fi
    : >"$work/times"
    for round in $(seq "$rounds"); do
        rm -rf "$work/out"
        start=$(date +%s.%N)
        /usr/bin/time -f "%M" -o "$work/rss" "$batch" --jobs 1 --width 800 \
            --target-folder "$work/out" "${files[@]}" >/dev/null
        end=$(date +%s.%N)
        echo "$(echo "$end $start" | awk '{print $1 - $2}') $(cat "$work/rss")" >>"$work/times"
    done
    seconds=$(cut -d' ' -f1 "$work/times" | median)
    rss=$(cut -d' ' -f2 "$work/times" | sort -g | tail -1)
    bytes=$(du -cb "${files[@]}" | tail -1 | cut -f1)
    printf '%-6s %10.3f %10d %12.1f\n' $format "$seconds" $((rss / 1024)) \
        "$(echo "$bytes" | awk '{print $1 / 1e6}')"
done
