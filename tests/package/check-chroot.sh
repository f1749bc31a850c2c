#!/bin/sh
# Installs the Debian package into a fresh Debian 12 system in a chroot, as a
# user would with apt, and tries it there:
#   - `apt-get install ./owltalk_*.deb` pulls in what the package depends on;
#   - the installed metainfo and desktop entry pass appstreamcli and
#     desktop-file-validate;
#   - `OwlTalk` started from /usr under Xvfb shows the profile wizard; after
#     the wizard is filled in from the keyboard, the main window opens and
#     the program starts its tray host from /usr, which loads its status
#     icon object;
#   - `apt-get remove owltalk` takes every file of the package away and leaves
#     the user's settings.
#
#   check-chroot.sh DEB [BASE]
# DEB is the package (cpack -G DEB). BASE is a Debian 12 tree made once with
#   debootstrap --variant=minbase bookworm BASE http://deb.debian.org/debian
# and copied for every run (default: made in a temporary folder, which
# downloads about 40 MB). Needs root, debootstrap and network access to
# Debian's mirror. It mounts /proc and /dev into the copy and takes them away
# again on the way out.
set -eu

deb=$(realpath "$1")
base=${2:-}
work=$(mktemp -d /tmp/owltalk-chroot.XXXXXX)
root=$work/root
failures=0
fail() {
	echo "FAIL: $*" >&2
	failures=$((failures + 1))
}
cleanup() {
	# Whatever the program left running in the chroot goes first, so that
	# the mounts can be taken away.
	for pid in $(ls /proc | grep '^[0-9]*$'); do
		[ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "$pid" 2>/dev/null
	done
	sleep 1
	umount "$root/dev/pts" 2>/dev/null || true
	umount "$root/dev" 2>/dev/null || true
	umount "$root/proc" 2>/dev/null || true
	rm -rf "$work"
}
trap cleanup EXIT
in_root() {
	chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
		DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"
}

if [ -z "$base" ]; then
	debootstrap --variant=minbase bookworm "$work/base" http://deb.debian.org/debian \
		>"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log" >&2; exit 1; }
	base=$work/base
fi
cp -a "$base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount --bind /proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts" 2>/dev/null || true
cp "$deb" "$root/tmp/"
name=$(basename "$deb")

echo "== apt-get install ./$name"
in_root apt-get update -qq >/dev/null
before=$work/before
in_root dpkg-query -W -f '${Package}\n' | sort >"$before"
in_root apt-get install -y -qq "./tmp/$name" >"$work/install.log" 2>&1 \
	|| { cat "$work/install.log" >&2; fail "apt-get install"; exit 1; }
echo "installed with: $(in_root dpkg-query -W -f '${Package}\n' | sort | comm -13 "$before" - | wc -l) packages"
in_root dpkg -s owltalk | grep -q '^Status: install ok installed$' || fail "owltalk not installed"
files=$work/files
in_root dpkg -L owltalk >"$files"

# The tools of the checks, installed after the package so that they do not
# stand in for a dependency it forgot.
in_root apt-get install -y -qq --no-install-recommends appstream desktop-file-utils \
	xvfb xauth xdotool procps x11-utils >"$work/tools.log" 2>&1 \
	|| { cat "$work/tools.log" >&2; fail "installing the checks' tools"; exit 1; }

echo "== validators"
in_root appstreamcli validate --no-net /usr/share/metainfo/org.owltalk.OwlTalk.metainfo.xml \
	|| fail "appstreamcli validate"
in_root desktop-file-validate /usr/share/applications/OwlTalk.desktop || fail "desktop-file-validate"

echo "== OwlTalk from /usr"
# A user of the system, with a home of their own.
in_root useradd -m owl
display=:$((200 + $$ % 500))
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
	Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
as_owl() {
	chroot --userspec=owl:owl "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/owl \
		LANG=C.UTF-8 DISPLAY="$display" "$@"
}
waited=0
until as_owl xdpyinfo >/dev/null 2>&1; do
	waited=$((waited + 1)); [ $waited -lt 100 ] || { fail "Xvfb did not start"; exit 1; }
	sleep 0.1
done
as_owl OwlTalk >"$work/owltalk.log" 2>&1 &
wait_window() {
	as_owl timeout 30 xdotool search --sync --onlyvisible --name "$1" >/dev/null 2>&1
}
key() {
	as_owl xdotool key --delay 150 "$@"
}
if wait_window "Profile Wizard"; then
	echo "the wizard is shown"
	wizard=$(as_owl xdotool search --onlyvisible --name "Profile Wizard" | head -1)
	as_owl xdotool windowactivate --sync "$wizard" 2>/dev/null || as_owl xdotool windowfocus --sync "$wizard"
	# Return is Next; the form opens on the profile name, then Tab to the
	# number and the password.
	key Return Return
	sleep 0.5
	key ctrl+a BackSpace
	as_owl xdotool type --delay 100 "Chroot"
	key Tab ctrl+a BackSpace
	as_owl xdotool type --delay 100 "1234567"
	key Tab ctrl+a BackSpace
	as_owl xdotool type --delay 100 "secret"
	key Return
	wait_window "^Chroot" || fail "no main window after the wizard"
else
	fail "the wizard is not shown"
fi
# Processes of the chroot running one of its programs.
pids_of() {
	for pid in $(ls /proc | grep '^[0-9]*$'); do
		if [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] \
			&& [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$root$1" ]; then
			echo "$pid"
		fi
	done
}
waited=0
until [ -n "$(pids_of /usr/bin/owltalk-tray)" ]; do
	waited=$((waited + 1))
	[ $waited -lt 100 ] || break
	sleep 0.2
done
if [ -n "$(pids_of /usr/bin/owltalk-tray)" ]; then
	echo "the tray host runs from /usr/bin/owltalk-tray"
	tray=$(pids_of /usr/bin/owltalk-tray | head -1)
	waited=0
	until grep -q '/owltalk/OTDeskbar.so$' "/proc/$tray/maps" 2>/dev/null; do
		waited=$((waited + 1))
		[ $waited -lt 100 ] || { fail "the tray host did not load its status icon object"; break; }
		sleep 0.2
	done
else
	fail "the tray host was not started"
	tail -30 "$work/owltalk.log" >&2
fi
for pid in $(pids_of /usr/bin/OwlTalk); do kill "$pid"; done
waited=0
while [ -n "$(pids_of /usr/bin/OwlTalk)" ] && [ $waited -lt 50 ]; do
	waited=$((waited + 1)); sleep 0.2
done
[ -d "$root/home/owl/.config/OwlTalk" ] || fail "no settings folder in the user's home"

echo "== apt-get remove owltalk"
in_root apt-get remove -y -qq owltalk >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "apt-get remove"; }
left=0
while read -r path; do
	if [ -f "$root$path" ] || [ -L "$root$path" ]; then
		echo "left behind: $path" >&2
		left=$((left + 1))
	fi
done <"$files"
[ $left -eq 0 ] || fail "$left files of the package left behind"
[ -d "$root/home/owl/.config/OwlTalk" ] || fail "the user's settings went with the package"
in_root dpkg-query -W -f '${Status}\n' owltalk 2>/dev/null | grep -q 'not-installed\|deinstall ok config-files' \
	|| [ -z "$(in_root dpkg-query -W -f '${Status}' owltalk 2>/dev/null)" ] || fail "owltalk still known to dpkg"

if [ $failures -ne 0 ]; then
	echo "$failures checks failed" >&2
	exit 1
fi
echo "the package installs, runs from /usr and goes away cleanly"
