#!/usr/bin/env bash
# Long lists of small files (64 x 48): what a run costs per file as the list grows, for the
# window (started under Xvfb with the files and stored settings, Enter pressed, until the last
# output appears) and for kestrova-batch with --jobs 1 and --jobs 2, converting and restarting
# with --skip-existing when every output is there; and the runs that end at the first failure:
# --stop-on-error (outputs named in groups, as the default's) and --as-window (each saved and
# told before the next, as the window does). All at 50 %, quality 90, in one run, in
# memory (on /dev/shm) where possible; the median of KESTROVA_ROUNDS rounds.
# KESTROVA_ON_DISK=1 puts the files on the disk instead (under TMPDIR), where each output's
# flush to the disk counts.
#
# usage: bench/long-lists.sh [COUNT...]        (default: 1000 10000 50000)
# environment: KESTROVA_SHARED  the shared folder (default: ../shared beside the repository)
#              KESTROVA_ROUNDS  rounds per count, the median printed (default 3)
#              KESTROVA_ON_DISK 1: on the disk, not in memory
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
source "$root/bench/common.sh"
counts=("$@")
rounds=${KESTROVA_ROUNDS:-3}
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000 50000)

kestrova_install_packages "${KESTROVA_BUILD_PACKAGES[@]}" "${KESTROVA_RUN_PACKAGES[@]}" xvfb xdotool

bench_build kestrova-batch kestrova
batch="$build/bin/kestrova-batch"
# In memory where there is a tmpfs: on a disk the file system's state (inodes deleted moments
# before by the previous run, the journal's flushes) moves times by a factor of two and more,
# which would drown the per-file costs measured here.
if [ -z "${KESTROVA_ON_DISK:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    work=$(mktemp -d -p /dev/shm kestrova-lists.XXXXXX)
else
    work=$(mktemp -d -t kestrova-lists.XXXXXX)
fi
bench_start_xvfb
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT

"$batch" --width 64 --height 48 --quality 90 --target-folder "$work/small" \
    "$shared/testdata/jpeg/baseline_420_227x149.jpg" >/dev/null
small="$work/small/baseline_420_227x149.jpg"

config="$work/config"
bench_window_settings "$config" "$work/window"

seconds() { local start=$(date +%s.%N); "$@" >/dev/null 2>&1; echo "$(date +%s.%N) $start" | awk '{print $1 - $2}'; }
per_file() { awk -v s="$1" -v n="$2" 'BEGIN {printf "%.3f", s * 1000 / n}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

printf '%8s  %-22s %9s %12s\n' files run seconds "ms per file"
first_window_per_file=""
for count in "${counts[@]}"; do
    in="$work/in-$count"
    mkdir -p "$in"
    for i in $(seq -f '%06g' 1 "$count"); do ln "$small" "$in/f$i.jpg"; done
    names=()
    for i in $(seq -f '%06g' 1 "$count"); do names+=("f$i.jpg"); done
    # The window's filter, so that the outputs can be compared with its own.
    options=(--percent --percent-width 50 --quality 90 --filter area)

    : >"$work/times"
    for round in $(seq "$rounds"); do
        rm -rf "$work/window" "$work/jobs1" "$work/jobs2" "$work/stop" "$work/aswindow" &&
            mkdir -p "$work/window" "$work/aswindow"
        window=$(cd "$in" && DISPLAY=$display python3 "$root/bench/time-window-run.py" \
            "$build/bin/kestrova" "$config" "$work/window" "${names[@]}")
        jobs1=$(cd "$in" && seconds "$batch" --jobs 1 "${options[@]}" --target-folder "$work/jobs1" "${names[@]}")
        jobs2=$(cd "$in" && seconds "$batch" --jobs 2 "${options[@]}" --target-folder "$work/jobs2" "${names[@]}")
        skip1=$(cd "$in" && seconds "$batch" --jobs 1 --skip-existing "${options[@]}" --target-folder "$work/jobs1" "${names[@]}")
        skip2=$(cd "$in" && seconds "$batch" --jobs 2 --skip-existing "${options[@]}" --target-folder "$work/jobs2" "${names[@]}")
        stop=$(cd "$in" && seconds "$batch" --jobs 1 --stop-on-error "${options[@]}" --target-folder "$work/stop" "${names[@]}")
        aswindow=$(cd "$in" && seconds "$batch" --jobs 1 --as-window --proportional "${options[@]}" --target-folder "$work/aswindow" "${names[@]}")
        echo "$window $jobs1 $jobs2 $skip1 $skip2 $stop $aswindow" >>"$work/times"
    done
    window=$(cut -d' ' -f1 "$work/times" | median)
    jobs1=$(cut -d' ' -f2 "$work/times" | median)
    jobs2=$(cut -d' ' -f3 "$work/times" | median)
    skip1=$(cut -d' ' -f4 "$work/times" | median)
    skip2=$(cut -d' ' -f5 "$work/times" | median)
    stop=$(cut -d' ' -f6 "$work/times" | median)
    aswindow=$(cut -d' ' -f7 "$work/times" | median)
    for run in window jobs1 jobs2 skip1 skip2 stop aswindow; do
        case $run in
            window) label="window" ;; jobs1) label="kestrova-batch --jobs 1" ;;
            jobs2) label="kestrova-batch --jobs 2" ;; skip1) label="restart, --jobs 1" ;;
            skip2) label="restart, --jobs 2" ;; stop) label="--jobs 1 --stop-on-error" ;;
            aswindow) label="--jobs 1 --as-window" ;;
        esac
        printf '%8d  %-22s %9.3f %12s\n' "$count" "$label" "${!run}" "$(per_file "${!run}" "$count")"
    done
    window_per_file=$(per_file "$window" "$count")
    [ -n "$first_window_per_file" ] || first_window_per_file=$window_per_file
    echo "          window / --jobs 1: $(ratio "$window" "$jobs1");" \
        "--jobs 1 / --jobs 2: $(ratio "$jobs1" "$jobs2");" \
        "restart --jobs 2 / --jobs 1: $(ratio "$skip2" "$skip1");" \
        "--stop-on-error / --jobs 1: $(ratio "$stop" "$jobs1");" \
        "--as-window / --jobs 1: $(ratio "$aswindow" "$jobs1");" \
        "window per file / at ${counts[0]}: $(ratio "$window_per_file" "$first_window_per_file")"
    diff -r -q "$work/window" "$work/jobs1" >/dev/null || echo "          window and --jobs 1 outputs DIFFER"
    rm -rf "$in" "$work/window" "$work/jobs1" "$work/jobs2" "$work/stop" "$work/aswindow"
done
