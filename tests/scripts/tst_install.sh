#!/usr/bin/env bash
# cmake --install and the Debian package of a build: the programs, the menu
# entry and the icon land where a desktop finds them, and the package names
# what the programs need at run time.
#   tst_install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
for f in usr/bin/gastwerk usr/bin/gastwerk-cli; do
    [ -x "$work/root/$f" ] || fail "$f not installed as a program"
done
desktop="$work/root/usr/share/applications/gastwerk.desktop"
icon="$work/root/usr/share/icons/hicolor/scalable/apps/gastwerk.svg"
[ -f "$desktop" ] || fail "no menu entry"
[ -f "$icon" ] || fail "no icon in the hicolor theme"
grep -q '<svg' "$icon" || fail "icon is no SVG"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "menu entry invalid"
fi
grep -qx 'Exec=gastwerk' "$desktop" || fail "menu entry does not start the installed program"
grep -qx 'Icon=gastwerk' "$desktop" || fail "menu entry does not name the icon"
grep -qx 'Categories=Office;' "$desktop" || fail "menu entry not under Office"

cpack -B "$work/pkg" --config "$build/CPackConfig.cmake" >/dev/null
deb=$(ls "$work"/pkg/gastwerk_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6sql6-mysql libqt6svg6 mariadb-server-core mariadb-client libqt6widgets6 libsodium23; do
    [[ ", $depends," == *", $p"[\ ,]* ]] || fail "package does not depend on $p: $depends"
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/gastwerk ./usr/bin/gastwerk-cli ./usr/share/applications/gastwerk.desktop \
    ./usr/share/icons/hicolor/scalable/apps/gastwerk.svg; do
    grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
done
echo "install and package ok: $(basename "$deb")"
