#!/usr/bin/env bash
# What `cmake --install` and `cpack -G DEB` put in place: the two programs, a
# desktop entry that desktop-file-validate accepts and that starts the window
# beside the sample garden, the icon, and manual pages that list every option
# the programs' --help lists.
#
#   install_test.sh BUILD_FOLDER
set -euo pipefail

build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The text of manual page $1, without roff's escapes.
page_text() {
    sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$1"
}

# Every option that program $1's --help names appears in manual page $2.
options_in_page() {
    local options
    options=$("$1" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
    [ -n "$options" ] || fail "$1 --help names no option"
    # The page's text once: grep -q ends at its first match, and a sed still
    # writing into the pipe would then fail the pipeline.
    local text
    text=$(page_text "$2")
    for option in $options; do
        grep -q -- "$option" <<<"$text" || fail "$option of $1 missing from $2"
    done
}

echo "== cmake --install"
prefix="$work/prefix with space"
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/verdano bin/verdano-batch share/verdano/area2.bmp \
    share/icons/hicolor/scalable/apps/verdano.svg share/applications/verdano.desktop \
    share/man/man1/verdano.1 share/man/man1/verdano-batch.1; do
    [ -f "$prefix/$file" ] || fail "$file not installed"
done
[ -x "$prefix/bin/verdano" ] && [ -x "$prefix/bin/verdano-batch" ] || fail "programs not executable"
desktop=$prefix/share/applications/verdano.desktop
desktop-file-validate "$desktop" || fail "the desktop entry is not valid"
grep -qx "Path=$prefix/share/verdano" "$desktop" || fail "the entry does not start beside the sample garden"
grep -qx 'Exec=verdano %f' "$desktop" || fail "the entry does not pass the file it opens"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/verdano.svg" || fail "the icon is no SVG"
for program in verdano verdano-batch; do
    options_in_page "$prefix/bin/$program" "$prefix/share/man/man1/$program.1"
    version=$("$prefix/bin/$program" --version)
    text=$(page_text "$prefix/share/man/man1/$program.1")
    grep -q -- "$version" <<<"$text" || fail "$program's page is not of $version"
done

echo "== cpack -G DEB"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/verdano_*.deb)
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/verdano ./usr/bin/verdano-batch ./usr/share/applications/verdano.desktop \
    ./usr/share/man/man1/verdano.1 ./usr/share/icons/hicolor/scalable/apps/verdano.svg; do
    grep -q " $file\$" <<<"$contents" || fail "$file not in the package"
done
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/verdano.desktop |
    grep -qx 'Path=/usr/share/verdano' || fail "the packaged entry does not point at /usr/share/verdano"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "the package does not depend on Qt"

echo "PASS"
