#!/usr/bin/env bash
# Measures kestrova-batch against the codec floor (libjpeg-turbo alone: decode at full size,
# every other pixel, encode, write) on the benchmark corpus of real photographs, in alternating
# rounds in one run, at 50 % proportional and at width 800 proportional, quality 90.
#
# usage: bench/compare-with-floor.sh [ROUNDS]        (default 5 rounds)
# environment: KESTROVA_SHARED  the shared folder (default: ../shared beside the repository)
#              KESTROVA_CORPUS  where the corpus is built once (default: ~/.cache/kestrova/corpus)
#              KESTROVA_REPEAT  also run kestrova-batch over the corpus repeated this many times
#                               and print its resident memory early, at the end and at most
#
# Prints per scenario and program: the median time and its spread over the rounds, the median
# ratio to the floor of the same round, the peak resident memory and the files per second; then
# checks that --jobs 1 and --jobs 2 (also with --keep-going --report) wrote byte-identical files.
# Then: the window against --jobs 1 at 50 % (started under Xvfb with the files and stored
# settings, Enter pressed, until the last output appears); two 20000 x 10000 photographs made
# from the corpus, baseline and progressive, with time and peak memory next to the floor's and
# whether they convert under `ulimit -v 1000000`; and a tiny file declaring a 60000 x 60000
# frame under `ulimit -v 4000000`.
# "photos, turned" is --jobs 1 with --auto-rotate --keep-metadata on a copy of the corpus whose
# files carry an EXIF orientation (1 to 8 in turn) and an ICC profile. "Adobe RGB tagged" is --jobs 1
# on a copy tagged with an Adobe RGB profile, converted to sRGB in the conversion, and its cost
# against the untagged files in the same round. The default filter is Lanczos; "--filter area"
# (the window's) and "--max-size" are --jobs 1 with those options, with the default's cost
# against the area average (the two run back to back, each first in turn) and --max-size's
# against plain --jobs 1 in the same round; so is
# "--fast", and vipsthumbnail (at width 800 on one thread, VIPS_CONCURRENCY=1, when it is
# installed) is timed beside it, with --fast's time against it in the same round.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
source "$root/bench/common.sh"
rounds=${1:-5}

kestrova_install_packages "${KESTROVA_BUILD_PACKAGES[@]}" "${KESTROVA_RUN_PACKAGES[@]}" time libjpeg-turbo-progs xvfb xdotool \
    icc-profiles-free libvips-tools

bench_corpus "$corpus"
files=("$corpus"/*.jpg)

# A copy of the corpus as phones and cameras write it: an EXIF orientation (1 to 8 in turn) and
# an ICC profile (the one of a shared sample) in every file, for the photo options.
photos="$corpus-photos"
if [ ! -f "$photos/.complete" ]; then
    mkdir -p "$photos"
    python3 - "$corpus" "$photos" "$shared/testdata/jpeg/icc_adobe_444_100x100.jpg" <<'PY'
import glob, os, struct, sys
corpus, photos, icc_sample = sys.argv[1:]
data = open(icc_sample, 'rb').read()
i, icc = 2, b''
while i + 4 <= len(data) and data[i + 1] != 0xDA:
    length = data[i + 2] * 256 + data[i + 3]
    if data[i + 1] == 0xE2 and data[i + 4:i + 16] == b'ICC_PROFILE\0':
        icc += data[i:i + 2 + length]
    i += 2 + length
for n, path in enumerate(sorted(glob.glob(corpus + '/*.jpg'))):
    ifd = b'\x00\x01' + struct.pack('>HHIHH', 0x0112, 3, 1, n % 8 + 1, 0) + b'\x00' * 4
    exif = b'Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08' + ifd
    stream = open(path, 'rb').read()
    segment = b'\xff\xe1' + struct.pack('>H', len(exif) + 2) + exif + icc
    open(os.path.join(photos, os.path.basename(path)), 'wb').write(stream[:2] + segment + stream[2:])
PY
    touch "$photos/.complete"
fi
photo_files=("$photos"/*.jpg)

# A copy of the corpus tagged with an Adobe RGB profile (Debian's icc-profiles-free), whose colours
# are converted to sRGB in the conversion; the same pictures untagged are the comparison.
adobe="$corpus-adobe-rgb"
if [ ! -f "$adobe/.complete" ]; then
    mkdir -p "$adobe"
    python3 - "$corpus" "$adobe" /usr/share/color/icc/compatibleWithAdobeRGB1998.icc <<'PY'
import glob, os, struct, sys
corpus, adobe, icc_path = sys.argv[1:]
icc = open(icc_path, 'rb').read()
chunk = b'ICC_PROFILE\x00\x01\x01' + icc
segment = b'\xff\xe2' + struct.pack('>H', len(chunk) + 2) + chunk
for path in sorted(glob.glob(corpus + '/*.jpg')):
    stream = open(path, 'rb').read()
    open(os.path.join(adobe, os.path.basename(path)), 'wb').write(stream[:2] + segment + stream[2:])
PY
    touch "$adobe/.complete"
fi
adobe_files=("$adobe"/*.jpg)

bench_build kestrova-batch kestrova
work=$(mktemp -d -t kestrova-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/codec-floor" "$shared/bench/codec-floor.c" -ljpeg -lm

# run NAME OUTDIR COMMAND...: appends "seconds peak_kb" to $work/NAME.times
run() {
    local name=$1 out=$2
    shift 2
    rm -rf "$out" && mkdir -p "$out"
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$(echo "$end - $start" | awk '{print $1 - $3}') $(cat "$work/rss")" >>"$work/$name.times"
}


report() {
    local name=$1 label=$2
    local med min max rss
    med=$(cut -d' ' -f1 "$work/$name.times" | median)
    min=$(cut -d' ' -f1 "$work/$name.times" | sort -g | head -1)
    max=$(cut -d' ' -f1 "$work/$name.times" | sort -g | tail -1)
    rss=$(cut -d' ' -f2 "$work/$name.times" | sort -g | tail -1)
    local ratio="" spread=""
    if [ "$name" != "${name%_floor}" ]; then
        ratio="      -"
    else
        local floor=${name%_*}_floor
        paste -d' ' "$work/$name.times" "$work/$floor.times" | awk '{print $1 / $3}' >"$work/$name.ratio"
        ratio=$(median <"$work/$name.ratio")
        spread="$(sort -g "$work/$name.ratio" | head -1)-$(sort -g "$work/$name.ratio" | tail -1)"
        ratio=$(printf '%7.3f' "$ratio")
    fi
    printf '  %-22s %7.3f s (%.3f-%.3f)  ratio %s %-13s peak %4d MiB  %5.1f files/s\n' \
        "$label" "$med" "$min" "$max" "$ratio" "${spread:+($spread)}" $((rss / 1024)) \
        "$(echo "${#files[@]} $med" | awk '{print $1 / $2}')"
}

echo "corpus: ${#files[@]} files in $corpus; $rounds rounds; $(nproc) cores"
for scenario in p50 w800; do
    if [ $scenario = p50 ]; then
        floor_args=(-p 50) ours_args=(--percent --percent-width 50 --proportional)
        title="50 % proportional" size_limit=1M
    else
        floor_args=(-w 800) ours_args=(--width 800 --proportional)
        title="width 800 proportional" size_limit=100K
    fi
    for round in $(seq "$rounds"); do
        run ${scenario}_floor "$work/floor" "$work/codec-floor" -q 90 "${floor_args[@]}" -o "$work/floor" "${files[@]}"
        run ${scenario}_jobs1 "$work/jobs1" "$build/bin/kestrova-batch" --jobs 1 --quality 90 \
            "${ours_args[@]}" --target-folder "$work/jobs1" "${files[@]}"
        run ${scenario}_jobs2 "$work/jobs2" "$build/bin/kestrova-batch" --jobs 2 --quality 90 \
            "${ours_args[@]}" --target-folder "$work/jobs2" "${files[@]}"
        run ${scenario}_photos "$work/photos" "$build/bin/kestrova-batch" --jobs 1 --auto-rotate \
            --keep-metadata --quality 90 "${ours_args[@]}" --target-folder "$work/photos" \
            "${photo_files[@]}"
        run ${scenario}_tagged "$work/tagged" "$build/bin/kestrova-batch" --jobs 1 --quality 90 \
            "${ours_args[@]}" --target-folder "$work/tagged" "${adobe_files[@]}"
        # The default filter against the area average back to back, each first in turn: a run's
        # time here depends on what ran just before it (the first run of a series spent up to
        # a tenth more in the kernel, clearing memory), which the ratio must not take in.
        area_run=(run ${scenario}_area "$work/area" "$build/bin/kestrova-batch" --jobs 1
            --quality 90 --filter area "${ours_args[@]}" --target-folder "$work/area" "${files[@]}")
        default_run=(run ${scenario}_default "$work/default" "$build/bin/kestrova-batch" --jobs 1
            --quality 90 "${ours_args[@]}" --target-folder "$work/default" "${files[@]}")
        if [ $((round % 2)) = 1 ]; then
            "${default_run[@]}" && "${area_run[@]}"
        else
            "${area_run[@]}" && "${default_run[@]}"
        fi
        run ${scenario}_fast "$work/fast" "$build/bin/kestrova-batch" --jobs 1 --quality 90 \
            --fast "${ours_args[@]}" --target-folder "$work/fast" "${files[@]}"
        if [ $scenario = w800 ] && command -v vipsthumbnail >/dev/null; then
            run ${scenario}_vips "$work/vips" env VIPS_CONCURRENCY=1 vipsthumbnail --size 800x100000 \
                -o "$work/vips/%s.jpg[Q=90]" "${files[@]}"
        fi
        run ${scenario}_maxsize "$work/maxsize" "$build/bin/kestrova-batch" --jobs 1 --quality 90 \
            --max-size $size_limit "${ours_args[@]}" --target-folder "$work/maxsize" "${files[@]}"
        run ${scenario}_collection "$work/collection" "$build/bin/kestrova-batch" --jobs 2 \
            --keep-going --report "$work/report.jsonl" --quality 90 "${ours_args[@]}" \
            --target-folder "$work/collection" "${files[@]}" 2>/dev/null
    done
    echo "$title, quality 90: median time (spread), median ratio to the floor (spread)"
    report ${scenario}_floor "codec-floor"
    report ${scenario}_jobs1 "kestrova-batch --jobs 1"
    report ${scenario}_jobs2 "kestrova-batch --jobs 2"
    report ${scenario}_collection "  + keep-going, report"
    report ${scenario}_photos "--jobs 1 photos, turned"
    report ${scenario}_tagged "--jobs 1 Adobe RGB tagged"
    report ${scenario}_area "--jobs 1 --filter area"
    report ${scenario}_maxsize "--jobs 1 --max-size $size_limit"
    report ${scenario}_fast "--jobs 1 --fast"
    [ -f "$work/${scenario}_vips.times" ] && report ${scenario}_vips "vipsthumbnail"
    # What an option costs against plain --jobs 1 in the same round.
    cost() {
        paste -d' ' "$work/${scenario}_$1.times" "$work/${scenario}_jobs1.times" |
            awk '{print $1 / $3}' >"$work/${scenario}_$1.cost"
        echo "  $2, --jobs 1, same round: median $(median <"$work/${scenario}_$1.cost")" \
            "($(sort -g "$work/${scenario}_$1.cost" | head -1)-$(sort -g "$work/${scenario}_$1.cost" | tail -1))"
    }
    cost tagged "tagged / untagged"
    # The default (Lanczos) against the area average: the other way round from the others.
    paste -d' ' "$work/${scenario}_default.times" "$work/${scenario}_area.times" |
        awk '{print $1 / $3}' >"$work/${scenario}_lanczos.cost"
    echo "  default lanczos3 / --filter area, --jobs 1, back to back:" \
        "median $(median <"$work/${scenario}_lanczos.cost")" \
        "($(sort -g "$work/${scenario}_lanczos.cost" | head -1)-$(sort -g "$work/${scenario}_lanczos.cost" | tail -1))"
    if [ -f "$work/${scenario}_vips.times" ]; then
        paste -d' ' "$work/${scenario}_fast.times" "$work/${scenario}_vips.times" |
            awk '{print $1 / $3}' >"$work/${scenario}_vips.cost"
        echo "  --fast / vipsthumbnail, one thread, same round:" \
            "median $(median <"$work/${scenario}_vips.cost")"
    fi
    cost maxsize "--max-size $size_limit / plain"
    cost fast "--fast / plain"
    sizes=$(find "$work/maxsize" -name '*.jpg' -printf '%s\n' | sort -g)
    echo "  --max-size $size_limit outputs: $(echo "$sizes" | head -1) to $(echo "$sizes" | tail -1) bytes"
    if diff -r -q "$work/jobs1" "$work/jobs2" >/dev/null &&
        diff -r -q "$work/jobs1" "$work/collection" >/dev/null; then
        echo "  --jobs 1, --jobs 2 and collection options outputs: byte-identical"
    else
        echo "  --jobs 1 and --jobs 2 outputs: DIFFER" && exit 1
    fi
done

# The window against kestrova-batch --jobs 1, in alternating rounds.
config="$work/config"
bench_window_settings "$config" "$work/window"
bench_start_xvfb
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
: >"$work/window.ratio"
for round in $(seq "$rounds"); do
    rm -rf "$work/window" && mkdir -p "$work/window"
    window_seconds=$(DISPLAY=$display python3 "$root/bench/time-window-run.py" "$build/bin/kestrova" \
        "$config" "$work/window" "${files[@]}")
    run p50w_jobs1 "$work/jobs1" "$build/bin/kestrova-batch" --jobs 1 --quality 90 --percent \
        --percent-width 50 --proportional --target-folder "$work/jobs1" "${files[@]}"
    echo "$window_seconds $(tail -1 "$work/p50w_jobs1.times" | cut -d' ' -f1)" >>"$work/window.ratio"
    sleep 1
done
diff -r -q "$work/window" "$work/jobs1" >/dev/null && same=byte-identical || same=DIFFERENT
awk '{print $1 / $2}' "$work/window.ratio" >"$work/window.ratios"
printf 'window run / kestrova-batch --jobs 1 at 50 %%: median %.3f (%s-%s), window %.3f s, --jobs 1 %.3f s; outputs %s\n' \
    "$(median <"$work/window.ratios")" "$(sort -g "$work/window.ratios" | head -1)" \
    "$(sort -g "$work/window.ratios" | tail -1)" "$(cut -d' ' -f1 "$work/window.ratio" | median)" \
    "$(cut -d' ' -f2 "$work/window.ratio" | median)" "$same"

# Large photographs: 20000 x 10000, made once from a photograph of the corpus.
large="$corpus-large"
if [ ! -f "$large/.complete" ]; then
    mkdir -p "$large"
    tile="$corpus/eveningglow.jpg"
    [ -f "$tile" ] || tile=${files[0]}
    djpeg -ppm "$tile" >"$large/tile.ppm"
    python3 "$root/bench/make-large-photograph.py" "$large/tile.ppm" 20000 10000 "$large/large.ppm"
    cjpeg -quality 90 "$large/large.ppm" >"$large/baseline-20000x10000.jpg"
    cjpeg -quality 90 -progressive "$large/large.ppm" >"$large/progressive-20000x10000.jpg"
    rm "$large/tile.ppm" "$large/large.ppm"
    touch "$large/.complete"
fi
# timed LIMIT_KB COMMAND...: prints "seconds peak_MiB status"
timed() {
    local limit=$1
    shift
    local status=0
    (ulimit -v "$limit" && /usr/bin/time -f "%e %M" -o "$work/rss" "$@" >/dev/null 2>"$work/err") || status=$?
    echo "$(cut -d' ' -f1 "$work/rss" | tail -1) $(($(tail -1 "$work/rss" | cut -d' ' -f2) / 1024)) $status"
}
# The library's coefficient buffer for a 4:2:0 picture: six blocks of 128 bytes per 16 x 16.
coefficient_mib=$(((20000 + 15) / 16 * ((10000 + 15) / 16) * 6 * 128 / 1048576))
echo "20000 x 10000 photographs (peak resident memory; progressive: coefficient buffer $coefficient_mib MiB)"
for kind in baseline progressive; do
    photo="$large/$kind-20000x10000.jpg"
    for scenario in p50 w800; do
        if [ $scenario = p50 ]; then
            floor_args=(-p 50) ours_args=(--percent --percent-width 50 --proportional)
        else
            floor_args=(-w 800) ours_args=(--width 800 --proportional)
        fi
        rm -rf "$work/large" && mkdir -p "$work/large"
        read -r fs fm _ < <(timed unlimited "$work/codec-floor" -q 90 "${floor_args[@]}" -o "$work/large" "$photo")
        read -r os om ost < <(timed unlimited "$build/bin/kestrova-batch" --jobs 1 --quality 90 \
            "${ours_args[@]}" --target-folder "$work/large" "$photo")
        read -r ls lm lst < <(timed 1000000 "$build/bin/kestrova-batch" --jobs 1 --quality 90 \
            "${ours_args[@]}" --target-folder "$work/large" "$photo")
        printf '  %-11s %-4s  codec-floor %6.2f s %5d MiB   kestrova-batch %6.2f s %5d MiB (exit %d)   under ulimit -v 1000000: %s\n' \
            "$kind" "$scenario" "$fs" "$fm" "$os" "$om" "$ost" \
            "$([ "$lst" = 0 ] && echo "converts, $lm MiB" || echo "exit $lst: $(cat "$work/err")")"
    done
done

# A tiny file declaring a 60000 x 60000 frame (baseline and progressive).
for kind in baseline progressive; do
    python3 - "$work/bomb-$kind.jpg" "$kind" <<'PY'
import subprocess, sys
out, kind = sys.argv[1], sys.argv[2]
ppm = b'P6\n16 16\n255\n' + bytes(range(256)) * 3
args = ['cjpeg', '-quality', '75'] + (['-progressive'] if kind == 'progressive' else [])
stream = bytearray(subprocess.run(args, input=ppm, capture_output=True, check=True).stdout)
frame = stream.index(b'\xff\xc2' if kind == 'progressive' else b'\xff\xc0')
stream[frame + 5:frame + 9] = (60000).to_bytes(2, 'big') * 2
open(out, 'wb').write(stream)
PY
    rm -rf "$work/large" && mkdir -p "$work/large"
    read -r bs bm bst < <(timed 4000000 timeout -s KILL 300 "$build/bin/kestrova-batch" --jobs 1 --quality 90 \
        --percent --percent-width 50 --proportional --target-folder "$work/large" "$work/bomb-$kind.jpg")
    printf '60000 x 60000 frame in %d bytes, %s, 50 %% under ulimit -v 4000000: %.2f s, peak %d MiB, exit %d %s\n' \
        "$(stat -c %s "$work/bomb-$kind.jpg")" "$kind" "$bs" "$bm" "$bst" "$(cat "$work/err")"
done

if [ -n "${KESTROVA_REPEAT:-}" ]; then
    list="$work/repeated.txt"
    for _ in $(seq "$KESTROVA_REPEAT"); do printf '%s\n' "${files[@]}"; done >"$list"
    count=$(wc -l <"$list")
    for jobs in 1 2; do
        rm -rf "$work/long" && mkdir -p "$work/long"
        "$build/bin/kestrova-batch" --jobs $jobs --quality 90 --percent --percent-width 50 \
            --proportional --target-folder "$work/long" --list "$list" &
        pid=$!
        : >"$work/rss-samples"
        while kill -0 $pid 2>/dev/null; do
            awk '/VmRSS/ {print $2}' /proc/$pid/status 2>/dev/null >>"$work/rss-samples" || true
            sleep 0.5
        done
        wait $pid
        samples=$(wc -l <"$work/rss-samples")
        early=$(sed -n "$((samples / 10 + 1))p" "$work/rss-samples")
        last=$(grep . "$work/rss-samples" | tail -1)
        most=$(sort -g "$work/rss-samples" | tail -1)
        echo "$count files, --jobs $jobs: resident memory after a tenth of the run $((${early:-0} / 1024)) MiB, at the end $((${last:-0} / 1024)) MiB, at most $((${most:-0} / 1024)) MiB"
    done
fi
