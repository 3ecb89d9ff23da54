#!/usr/bin/env bash
# Fails when a folder includes a header of a folder at its own level or above: data flows one
# way, from the fronts down to the helpers.
set -euo pipefail
cd "$1"
declare -A level=(
    [core]=0
    [picture]=1 [localisation]=1 [settings]=1
    [jpeg]=2
    [readers]=3 [writers]=3 [conversion/resample]=3 [conversion/colour]=3
    [conversion]=4
    [batch]=5
    [cli]=6 [frmMain]=6
    [app]=7
)
status=0
for folder in "${!level[@]}"; do
    while IFS=: read -r file _ include; do
        used=${include#*\"}
        used=${used%/*}  # the header's folder, a room of its own if the table names it
        [ -z "${level[$used]+set}" ] && used=${used%%/*}
        [ "$used" = "$folder" ] && continue
        if [ -z "${level[$used]+set}" ] || [ "${level[$used]}" -ge "${level[$folder]}" ]; then
            echo "$file includes $used/, which is not below $folder/"
            status=1
        fi
    done < <(grep -Hn '^#include "' "$folder"/*.h "$folder"/*.cpp 2>/dev/null || true)
done
[ $status -eq 0 ] && echo "layers: no folder includes one at its level or above"
exit $status
