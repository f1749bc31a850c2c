#!/usr/bin/env bash
# Installs what is missing, builds OwlTalk and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target OwlTalk
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting OwlTalk on a virtual X display (Xvfb)." >&2
  exec xvfb-run -a -s '-screen 0 1280x1024x24' build/app/OwlTalk "$@"
fi
exec build/app/OwlTalk "$@"
