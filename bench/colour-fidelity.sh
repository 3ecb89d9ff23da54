#!/usr/bin/env bash
# How true the colours of tagged photographs stay: five photographs of the benchmark corpus made
# into copies in Display P3, Adobe RGB, ProPhoto and CMYK (YCCK-coded), each tagged with its
# profile, converted at 50 % with default options and with all metadata kept; prints the mean
# CIEDE2000 of each against its source, both as a colour-managed viewer shows them.
#
# usage: bench/colour-fidelity.sh [PHOTOS]        (default 5)
# environment: KESTROVA_SHARED, KESTROVA_CORPUS as for compare-with-floor.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/common.sh"
source "$root/bench/common.sh"
count=${1:-5}

# Adobe RGB from icc-profiles-free, a CMYK press profile from libgs-common.
kestrova_install_packages "${KESTROVA_BUILD_PACKAGES[@]}" icc-profiles-free libgs-common

bench_corpus "$corpus"
mapfile -t photos < <(ls "$corpus"/*.jpg | head -n "$count")

bench_build colour-fidelity
work=$(mktemp -d -t kestrova-colour.XXXXXX)
trap 'rm -rf "$work"' EXIT
echo "mean CIEDE2000 over ${#photos[@]} photographs at 50 %, quality 90:"
"$build/bin/colour-fidelity" /usr/share/color/icc/compatibleWithAdobeRGB1998.icc \
    /usr/share/color/icc/ghostscript/default_cmyk.icc "$work" "${photos[@]}"
