#!/usr/bin/env bash
# Installs what is missing, builds OwlTalk and starts it.
#
#   scripts/run.sh          OwlTalk on your own account and settings
#   scripts/run.sh --demo   OwlTalk on a demo account, against a demo Gadu-Gadu
#                           server started on a free loopback port; its
#                           settings live in a folder of their own
#                           (${XDG_STATE_HOME:-~/.local/state}/owltalk-demo),
#                           never in yours. Quitting OwlTalk stops the server;
#                           Ctrl-C stops both.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=0
arguments=()
for argument in "$@"; do
  case $argument in
    --demo) demo=1 ;;
    *) arguments+=("$argument") ;;
  esac
done

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# What the install puts in place (owltalk_installable: the program, the tray
# host and its status icon, manual pages and icons); the demo also needs the
# profile writer.
targets=(owltalk_installable)
if [ $demo -eq 1 ]; then
  targets+=(owltalk-makeprofile)
fi
cmake --build build --target "${targets[@]}"

# Without a display OwlTalk gets a virtual one (Xvfb).
launcher=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting OwlTalk on a virtual X display (Xvfb)." >&2
  launcher=(xvfb-run -a -s '-screen 0 1280x1024x24')
fi

if [ $demo -eq 0 ]; then
  # OwlTalk runs as it is installed, from a prefix in the build tree, so
  # that it finds its tray host and status icon; your settings are your own
  # (~/.config/OwlTalk).
  prefix=$PWD/build/prefix
  cmake --install build --prefix "$prefix" >/dev/null
  XDG_DATA_DIRS=$prefix/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share} \
    exec "${launcher[@]}" "$prefix/bin/OwlTalk" "${arguments[@]}"
fi

# --- the demo ---------------------------------------------------------------
state=${XDG_STATE_HOME:-$HOME/.local/state}/owltalk-demo
mkdir -p "$state"
chmod 700 "$state"
# A fresh demo each time: the profile points at this run's server port.
# The runtime folder holds the application sockets, whose paths must stay
# short: it goes where the system keeps such things.
runtime=${XDG_RUNTIME_DIR:-/tmp}/owltalk-demo-$(id -u)
rm -rf "$state/settings" "$runtime"
mkdir -m 700 "$state/settings" "$runtime"
# The demo runs OwlTalk as it is installed, from a prefix of its own, so
# that the program finds its tray host and status icon the way it does on a
# user's machine.
prefix=$state/prefix
cmake --install build --prefix "$prefix" >/dev/null
server_out=$state/server.out
server_log=$state/server.log

server_pid=
owltalk_pid=
stop_all() {
  trap - EXIT INT TERM HUP
  if [ -n "$owltalk_pid" ] && kill -0 "$owltalk_pid" 2>/dev/null; then
    kill -TERM "$owltalk_pid" 2>/dev/null || true
    wait "$owltalk_pid" 2>/dev/null || true
  fi
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    echo "Demo server stopped." >&2
  fi
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Port 0: the server picks a free port and prints it.
"$prefix/bin/owltalk-ggserver" --demo --listen 127.0.0.1:0 >"$server_out" 2>"$server_log" &
server_pid=$!
port=
for _ in $(seq 100); do
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "The demo server did not start:" >&2
    cat "$server_log" >&2
    exit 1
  fi
  port=$(sed -n 's/^owltalk-ggserver: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$server_out")
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "The demo server did not say where it listens (see $server_log)." >&2
  exit 1
fi

build/tools/makeprofile/owltalk-makeprofile --settings "$state/settings" --name Demo \
  --uin 1000001 --password demo --status available --server "127.0.0.1:$port" \
  --demo-contacts >/dev/null 2>"$state/makeprofile.log" || {
  echo "The demo profile could not be written:" >&2
  cat "$state/makeprofile.log" >&2
  exit 1
}

echo "Demo server on 127.0.0.1:$port (its log: $server_log)." >&2
echo "OwlTalk logs in as 1000001; write to one of the four contacts and they answer." >&2

# The settings and runtime folders are OwlTalk's only: a running OwlTalk of
# your own is neither used nor disturbed.
XDG_CONFIG_HOME=$state/settings XDG_RUNTIME_DIR=$runtime \
  XDG_DATA_DIRS=$prefix/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share} \
  "${launcher[@]}" "$prefix/bin/OwlTalk" "${arguments[@]}" &
owltalk_pid=$!
status=0
wait "$owltalk_pid" || status=$?
owltalk_pid=
exit $status
