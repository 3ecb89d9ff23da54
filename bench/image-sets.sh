#!/usr/bin/env bash
# Image sets against single runs and a web image tool: over the corpus, --jobs 1, alternating in
# each of KESTROVA_ROUNDS rounds (default 3), the CPU seconds of
#   - width 1600 alone, as JPEG;
#   - widths 400, 800 and 1600 as JPEG in one run (one decode a photo);
#   - the WebP encoding of those three sizes alone: kestrova-batch --format webp over PNGs made
#     at each size beforehand (not timed), so what it times is reading the PNG and encoding;
#   - the three widths as JPEG and WebP in one run;
#   - that whole job at quality 80 (both encoders' default there) against @11ty/eleventy-img
#     (installed from npm into the cache folder, sharp held to one thread), which decodes a
#     photo once per output.
# Prints the medians and the ratios the image sets are judged by.
#
# usage: bench/image-sets.sh
# environment: KESTROVA_SHARED, KESTROVA_CORPUS as for the other benches
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
source "$root/bench/common.sh"
rounds=${KESTROVA_ROUNDS:-3}

kestrova_install_packages "${KESTROVA_BUILD_PACKAGES[@]}" time
command -v npm >/dev/null || kestrova_install_packages nodejs npm
bench_corpus "$corpus"
bench_build kestrova-batch
batch="$build/bin/kestrova-batch"
photos=("$corpus"/*.jpg)
work=$(mktemp -d -t kestrova-sets.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The web image tool, once, in a folder of its own outside the repository.
peer="$HOME/.cache/kestrova/eleventy-img"
if [ ! -d "$peer/node_modules/@11ty/eleventy-img" ]; then
    mkdir -p "$peer"
    (cd "$peer" && npm install --silent --no-audit --no-fund @11ty/eleventy-img >/dev/null)
fi
cat >"$work/eleventy.js" <<'SCRIPT'
const sharp = require("sharp");
sharp.concurrency(1);
const Image = require("@11ty/eleventy-img");
(async () => {
    for (const src of process.argv.slice(3)) {
        await Image(src, {widths: [400, 800, 1600], formats: ["jpeg", "webp"],
                          outputDir: process.argv[2], useCache: false});
    }
})().catch((error) => { console.error(error); process.exit(1); });
SCRIPT

for width in 400 800 1600; do
    "$batch" --jobs 1 --width $width --shrink-only --format png --target-folder "$work/png-$width" \
        "${photos[@]}" >/dev/null
done

webp_alone() {
    for width in 400 800 1600; do
        "$1" --jobs 1 --percent --percent-width 100 --format webp \
            --target-folder "$2/$width" "$3/png-$width"/*.png
    done
}
export -f webp_alone

for round in $(seq "$rounds"); do
    rm -rf "$work"/out-*
    bench_cpu single "$batch" --jobs 1 --width 1600 --target-folder "$work/out-single" "${photos[@]}"
    bench_cpu set "$batch" --jobs 1 --width 400,800,1600 --target-folder "$work/out-set" "${photos[@]}"
    bench_cpu webp bash -c "webp_alone '$batch' '$work/out-webp' '$work'"
    bench_cpu both "$batch" --jobs 1 --width 400,800,1600 --format jpeg,webp \
        --target-folder "$work/out-both" "${photos[@]}"
    bench_cpu both80 "$batch" --jobs 1 --width 400,800,1600 --format jpeg,webp --quality 80 \
        --target-folder "$work/out-both80" "${photos[@]}"
    bench_cpu eleventy env UV_THREADPOOL_SIZE=1 NODE_PATH="$peer/node_modules" \
        node "$work/eleventy.js" "$work/out-eleventy" "${photos[@]}"
done

for record in single set webp both both80 eleventy; do
    printf '%-10s %7.2f s CPU\n' "$record" "$(median <"$work/$record")"
done
read -r single set webp both both80 eleventy < <(for r in single set webp both both80 eleventy; do
    median <"$work/$r"
done | tr '\n' ' '; echo)
awk -v s="$single" -v t="$set" -v w="$webp" -v b="$both" -v b8="$both80" -v e="$eleventy" 'BEGIN {
    printf "three widths / width 1600 alone: %.3f\n", t / s
    printf "JPEG+WebP set / (JPEG set + WebP encoding alone): %.3f\n", b / (t + w)
    printf "JPEG+WebP set at q80 / eleventy-img: %.3f\n", b8 / e
}'
printf 'outputs: %s ours, %s eleventy-img\n' "$(ls "$work/out-both80" | wc -l)" \
    "$(ls "$work/out-eleventy" | wc -l)"
