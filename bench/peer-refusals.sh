#!/usr/bin/env bash
# Every picture of the shared peer suites (../shared/peer-pictures) converted by kestrova-batch
# at width 200, then counted per extension: converted, converted with a warning or note, refused.
# Each refused file is offered to libvips (`vips copy`), ImageMagick (`convert`) and Pillow; the
# refusals that any of them reads are listed with our message, so each can be looked at.
#
# usage: bench/peer-refusals.sh
# environment: KESTROVA_SHARED  the shared folder (default: ../shared beside the repository)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
source "$root/bench/common.sh"
peers="$shared/peer-pictures"

kestrova_install_packages "${KESTROVA_BUILD_PACKAGES[@]}" libvips-tools imagemagick python3-pil
bench_build kestrova-batch
batch="$build/bin/kestrova-batch"
work=$(mktemp -d -t kestrova-peers.XXXXXX)
trap 'rm -rf "$work"' EXIT

find "$peers" -type f ! -name SOURCES.md -print0 >"$work/list"
"$batch" --null --list "$work/list" --jobs 2 --width 200 --on-clash number \
    --report "$work/report.jsonl" --target-folder "$work/out" >/dev/null 2>&1 || true

# Whether another library reads the file: prints the names of those that do.
others_reading() {
    local file=$1 readers=()
    timeout 60 vips copy "$file" "$work/probe.v" >/dev/null 2>&1 && readers+=(vips)
    timeout 60 /usr/bin/convert "$file[0]" "$work/probe.ppm" >/dev/null 2>&1 && readers+=(magick)
    timeout 60 /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).load()' \
        "$file" >/dev/null 2>&1 && readers+=(pillow)
    rm -f "$work"/probe.*
    echo "${readers[*]}"
}

/usr/bin/python3 - "$work/report.jsonl" >"$work/lines" <<'EOF'
import json, os, sys
for line in open(sys.argv[1]):
    entry = json.loads(line)
    ext = os.path.splitext(entry["input"])[1].lower().lstrip(".") or "(none)"
    warned = bool(entry.get("warnings"))
    print("\t".join([ext, entry["status"], "1" if warned else "0", entry["input"],
                     entry.get("message", "").replace("\t", " ")]))
EOF

echo "extension  converted  (with a warning or note)  refused"
awk -F'\t' '{ n[$1]++; if ($2 == "converted") { c[$1]++; if ($3 == 1) w[$1]++ } else r[$1]++ }
    END { for (e in n) printf "%-10s %9d  %24d  %7d\n", e, c[e], w[e], r[e] }' "$work/lines" |
    sort -k2 -nr

echo
echo "Refused here, read by another library:"
while IFS=$'\t' read -r ext status warned input message; do
    [ "$status" = failed ] || continue
    readers=$(others_reading "$input")
    [ -n "$readers" ] && printf '%s\t[%s]\t%s\n' "${input#"$peers"/}" "$readers" "$message"
done <"$work/lines"
