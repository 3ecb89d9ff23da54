#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the layout a desktop expects: both
# programs reachable from bin/, their language files beside their real paths, the desktop entry
# valid, the icon in the hicolor theme at every size, the manual pages, the completion and the
# software-centre metadata. Then builds the Debian package from a Release build of SOURCE_DIR
# and checks it as a distribution would: lintian clean, stripped, hardened.
# usage: check-install.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source_dir=$2
version=$3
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

check "kestrova-batch --version from bin/ is the project's version" \
    test "$("$prefix/bin/kestrova-batch" --version)" = "kestrova-batch $version"

# The messages come from the language files: the installed tool finds them.
set +e
english=$("$prefix/bin/kestrova-batch" --as-window --target-folder " " a.jpg 2>&1 >/dev/null)
russian=$("$prefix/bin/kestrova-batch" --as-window --language ru --target-folder " " a.jpg 2>&1 >/dev/null)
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

for page in kestrova kestrova-batch; do
    file="$prefix/share/man/man1/$page.1.gz"
    check "the manual page of $page renders" test -n "$(man -l "$file" 2>/dev/null)"
    check "the manual page of $page names version $version" grep -q "$version" <(zcat "$file")
done
batch_page=$(man -l "$prefix/share/man/man1/kestrova-batch.1.gz" 2>/dev/null)
for option in $("$prefix/bin/kestrova-batch" --help | grep -o -- '--[a-z-]*' | sort -u); do
    check "the manual page of kestrova-batch has $option" grep -q -- "$option" <<<"$batch_page"
done
for section in "EXIT STATUS" FILES ENVIRONMENT; do
    check "the manual page of kestrova-batch has $section" grep -q "^$section" <<<"$batch_page"
done

completion="$prefix/share/bash-completion/completions/kestrova-batch"
check "the bash completion is installed" test -f "$completion"
completed=$(PATH="$prefix/bin:$PATH" bash -c 'source "$1"
    COMP_WORDS=(kestrova-batch --language ""); COMP_CWORD=2; _kestrova_batch
    echo "${COMPREPLY[*]}"
    COMP_WORDS=(kestrova-batch --keep-metadata = exif,i); COMP_CWORD=3; _kestrova_batch
    echo "${COMPREPLY[*]}"
    COMP_WORDS=(kestrova-batch --keep-); COMP_CWORD=1; _kestrova_batch
    echo "${COMPREPLY[*]}"' _ "$completion")
check "the completion offers the language codes beside the program" \
    test "$(head -1 <<<"$completed")" = "en ru"
check "the completion offers the metadata kinds after --keep-metadata=" \
    test "$(sed -n 2p <<<"$completed")" = "exif,icc exif,iptc"
check "the completion offers the options" \
    test "$(tail -1 <<<"$completed")" = "--keep-dates --keep-going --keep-metadata --keep-metadata="

metainfo="$prefix/share/metainfo/org.kestrova.Kestrova.metainfo.xml"
check "the AppStream metadata is installed" test -f "$metainfo"
check "the AppStream metadata is valid" appstreamcli validate --no-net "$metainfo"
check "the AppStream release is version $version" grep -q "<release version=\"$version\"" "$metainfo"

# The Debian package, from a Release build of its own.
package_build="$build/package"
cmake -S "$source_dir" -B "$package_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKESTROVA_TESTS=OFF >/dev/null
cmake --build "$package_build" >/dev/null
rm -f "$package_build"/kestrova_*.deb
(cd "$package_build" && cpack -G DEB >/dev/null)
deb=$(ls "$package_build"/kestrova_"$version"_*.deb)
check "the package is named for version $version" test -f "$deb"
lintian_report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'root privileges' || true)
[ -z "$lintian_report" ] || echo "$lintian_report"
check "lintian finds no error and no warning" \
    test -z "$(grep -E '^(E|W): ' <<<"$lintian_report" || true)"
unpacked="$prefix/unpacked"
dpkg-deb -x "$deb" "$unpacked"
for program in kestrova kestrova-batch; do
    binary="$unpacked/usr/lib/kestrova/$program"
    check "$program is stripped" test -z "$(readelf -S "$binary" | grep -F .symtab || true)"
    check "$program is a position-independent executable" \
        grep -q 'DYN (Position-Independent Executable' <(readelf -h "$binary")
    check "$program has full RELRO" grep -q GNU_RELRO <(readelf -l "$binary")
    check "$program binds now" grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <(readelf -d "$binary")
    check "$program has the stack protector" grep -q __stack_chk_fail <(readelf -W --dyn-syms "$binary")
    check "$program uses fortified functions" grep -Eq '__[a-z]+_chk' <(readelf -W --dyn-syms "$binary")
done
check "the package holds the licence" grep -q '^License: Expat' "$unpacked/usr/share/doc/kestrova/copyright"

echo "install layout: $failures check(s) failed"
exit $((failures > 0))
