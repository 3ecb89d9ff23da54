#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the layout a desktop expects: both
# programs reachable from bin/, their language files beside their real paths, the desktop entry
# valid, the icon in the hicolor theme at every size.
# usage: check-install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d -t kestrova-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
    local description=$1
    shift
    if "$@"; then echo "ok: $description"; else echo "FAILED: $description"; failures=$((failures + 1)); fi
}

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in kestrova kestrova-batch; do
    check "bin/$program is a link into lib/kestrova" \
        test "$(readlink -f "$prefix/bin/$program")" = "$(readlink -f "$prefix/lib/kestrova/$program")"
    check "the language files lie beside $program's real path" \
        test -f "$(dirname "$(readlink -f "$prefix/bin/$program")")/en.lng" -a \
             -f "$(dirname "$(readlink -f "$prefix/bin/$program")")/ru.lng"
done

version=$("$prefix/bin/kestrova-batch" --version)
check "kestrova-batch --version starts from bin/" test "${version%% *}" = "kestrova-batch"

# The messages come from the language files: the installed tool finds them.
set +e
english=$("$prefix/bin/kestrova-batch" --target-folder " " a.jpg 2>&1 >/dev/null)
russian=$("$prefix/bin/kestrova-batch" --language ru --target-folder " " a.jpg 2>&1 >/dev/null)
set -e
check "kestrova-batch reads en.lng" test "$english" = "Please choose a target folder for the converted pictures."
check "kestrova-batch reads ru.lng" test "$russian" = "Укажите папку для преобразованных изображений."

# The window program starts from bin/ and keeps running until it is closed.
set +e
XDG_CONFIG_HOME="$prefix/config" QT_QPA_PLATFORM=offscreen timeout 4 "$prefix/bin/kestrova" >/dev/null 2>&1
status=$?
set -e
check "kestrova starts from bin/ and runs its event loop" test $status -eq 124

desktop="$prefix/share/applications/kestrova.desktop"
check "the desktop entry is installed" test -f "$desktop"
check "the desktop entry is valid" desktop-file-validate "$desktop"
check "the desktop entry opens JPEG files" grep -qx 'MimeType=image/jpeg;' "$desktop"
check "the scalable icon is installed" test -f "$prefix/share/icons/hicolor/scalable/apps/kestrova.svg"
for size in 16 24 32 48 64 128 256; do
    check "the ${size}x${size} icon is installed" \
        test -f "$prefix/share/icons/hicolor/${size}x${size}/apps/kestrova.png"
done

echo "install layout: $failures check(s) failed"
exit $((failures > 0))
