#!/bin/sh
# Builds the Debian package from a build tree with cpack and looks inside:
# what it installs and where, who owns it, what it depends on, that its
# metainfo and desktop entry validate, that the tray host finds its status
# icon object where the package puts it, and that the program runs.
#   check-deb.sh BUILD_DIR REPLICANT_FOLDER
# REPLICANT_FOLDER is the tray host's object folder relative to its own, as
# the build compiles it in.
set -eu

build=$1
relative=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
	echo "FAIL: $*" >&2
	failures=$((failures + 1))
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
	cat "$work/cpack.log" >&2
	exit 1
fi
deb=$(ls "$work"/out/owltalk_*.deb)
echo "package: $(basename "$deb")"
dpkg-deb -I "$deb" >"$work/info"
dpkg-deb -c "$deb" >"$work/contents"
cat "$work/info"

# Fields, and dependencies from dpkg-shlibdeps.
for field in "Package: owltalk" "Section: net" "Architecture: $(dpkg --print-architecture)"; do
	grep -q "^ $field\$" "$work/info" || fail "no \"$field\""
done
depends=$(sed -n 's/^ Depends: //p' "$work/info")
for library in libc6 libgadu3 libqt6gui6 libqt6dbus6 libicu72 libsqlite3-0; do
	echo "$depends" | grep -q "\b$library\b" || fail "Depends lacks $library: $depends"
done

# What it installs: everything under /usr.
paths=$(awk '{ print $6 }' "$work/contents")
expect() {
	echo "$paths" | grep -qx "$1" || fail "not in the package: $1"
}
expect ./usr/bin/OwlTalk
expect ./usr/bin/owltalk-tray
expect ./usr/bin/owltalk-tray-qt
# /usr/lib/<multiarch>/owltalk in a build for /usr, /usr/lib/owltalk otherwise.
echo "$paths" | grep -qx '\./usr/lib/\([a-z0-9_-]*/\)\{0,1\}owltalk/OTDeskbar\.so' \
	|| fail "no status icon object under /usr/lib"
expect ./usr/share/applications/OwlTalk.desktop
expect ./usr/share/metainfo/org.owltalk.OwlTalk.metainfo.xml
expect ./usr/share/icons/hicolor/scalable/apps/owltalk.svg
for size in 16 22 24 32 48 64 128 256; do
	expect "./usr/share/icons/hicolor/${size}x${size}/apps/owltalk.png"
done
expect ./usr/share/man/man1/OwlTalk.1.gz
expect ./usr/share/man/man1/owltalk-tray.1.gz
expect ./usr/share/man/man1/owltalk-tray-qt.1.gz
expect ./usr/share/owltalk/applications/application%2Fx-vnd.OwlTalk
expect ./usr/share/owltalk/applications/application%2Fx-vnd.OwlTalk-Tray
echo "$paths" | grep -v '^\./usr/' | grep -vx '\./' && fail "something outside /usr"
echo "$paths" | grep -q 'ggserver' && fail "the developer's test server is in the package"

# Owned by root, writable by nobody else: every folder on the tray host's
# way to its object as well as the files (its trust checks ask that).
awk '$2 != "root/root" || substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w"' \
	"$work/contents" >"$work/unsafe"
[ -s "$work/unsafe" ] && fail "not root's or writable by others: $(cat "$work/unsafe")"

# The installed files themselves.
root="$work/root"
dpkg-deb -x "$deb" "$root"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.owltalk.OwlTalk.metainfo.xml" \
	|| fail "appstreamcli validate"
desktop-file-validate "$root/usr/share/applications/OwlTalk.desktop" || fail "desktop-file-validate"
grep -qx /usr/bin/OwlTalk "$root/usr/share/owltalk/applications/application%2Fx-vnd.OwlTalk" \
	|| fail "the program's signature record does not name /usr/bin/OwlTalk"
grep -qx /usr/bin/owltalk-tray "$root/usr/share/owltalk/applications/application%2Fx-vnd.OwlTalk-Tray" \
	|| fail "the tray host's signature record does not name /usr/bin/owltalk-tray"
zcat "$root/usr/share/man/man1/OwlTalk.1.gz" | grep -q 'OWLTALK_DEBUG' || fail "the manual page lacks OWLTALK_DEBUG"

# The tray host looks for its object at a path relative to its own folder,
# compiled in; under /usr that path must lead to the packaged object.
[ -f "$root/usr/bin/$relative/OTDeskbar.so" ] \
	|| fail "the tray host looks in /usr/bin/$relative, the object is elsewhere"

# The pictures stay in the stripped program; the program runs.
readelf -W -S "$root/usr/bin/OwlTalk" | grep -q '\.owltalk\.resources' \
	|| fail "the program lost its resources section"
status=0
"$root/usr/bin/OwlTalk" --no-such-option 2>"$work/run" || status=$?
[ "$status" = 2 ] || fail "the packaged program: status $status, $(cat "$work/run")"

if [ "$failures" -ne 0 ]; then
	echo "$failures failures" >&2
	exit 1
fi
echo "package OK"
