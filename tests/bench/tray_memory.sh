#!/usr/bin/env bash
# Resident memory of OwlTalk and of its tray host (owltalk-tray with the
# OTDeskbar.so replicant) side by side, with a profile of many contacts.
#
#   tests/bench/tray_memory.sh [BUILD_DIR] [CONTACTS]
#
# BUILD_DIR (default: build) is installed into a temporary prefix, as the
# tray host is found where the program is installed; CONTACTS (default
# 10000) generated contacts go into a profile that stays offline. Runs
# under Xvfb when there is no DISPLAY. Reports, for each process, VmRSS,
# its proportional share (Pss) and what it alone maps (Private); then the
# pair with every physical page counted once (from /proc/PID/pagemap; root
# only, the kernel hides the frame numbers from others); then where the
# tray host's resident memory goes, by mapping.
#
# VmRSS counts every page a process maps, the shared libraries both
# processes use (the C library, the C++ library ...) in each of them: the sum of
# the two VmRSS counts those twice. The pair counted once is what the two
# take from the machine.
set -euo pipefail

build=$(realpath "${1:-build}")
contacts=${2:-10000}

if [ -z "${DISPLAY:-}" ] && [ -z "${TRAY_MEMORY_UNDER_XVFB:-}" ]; then
  exec env TRAY_MEMORY_UNDER_XVFB=1 xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$build" "$contacts"
fi

work=$(mktemp -d /tmp/owltalk-tray-memory-XXXXXX)
owl=""
cleanup() {
  [ -n "$owl" ] && kill "$owl" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$work/prefix" > /dev/null
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
"$build/tools/makeprofile/owltalk-makeprofile" --settings "$work/config" --name Big \
  --contacts "$contacts" --status notavailable > /dev/null 2>&1

export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  XDG_DATA_DIRS="$work/prefix/share:/usr/share"
unset DBUS_SESSION_BUS_ADDRESS
"$work/prefix/bin/OwlTalk" > "$work/owltalk.log" 2>&1 &
owl=$!

# The tray host this OwlTalk started: the one with this runtime folder.
tray=""
for _ in $(seq 1 200); do
  for pid in $(pgrep -x owltalk-tray || true); do
    if (tr '\0' '\n' < "/proc/$pid/environ") 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$work/runtime"; then
      tray=$pid
    fi
  done
  [ -n "$tray" ] && break
  sleep 0.05
done
if [ -z "$tray" ]; then
  echo "no tray host started; OwlTalk said:" >&2
  tail -20 "$work/owltalk.log" >&2
  exit 1
fi

python3 - "$owl" "$tray" <<'PYTHON'
import collections, re, struct, sys, time

owl, tray = int(sys.argv[1]), int(sys.argv[2])

def rss(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0

# Both settled: neither resident size changed for two seconds (at most 30).
last, steady, start = None, 0.0, time.time()
while time.time() - start < 30 and steady < 2:
    now = (rss(owl), rss(tray))
    steady = steady + 0.25 if now == last else 0.0
    last = now
    time.sleep(0.25)

def rollup(pid):
    values = {}
    for line in open(f"/proc/{pid}/smaps_rollup"):
        parts = line.split()
        if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
            values[parts[0][:-1]] = int(parts[1])
    return values

def frames(pid):
    found = set()
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for line in maps:
            parts = line.split()
            low, high = (int(x, 16) for x in parts[0].split("-"))
            if parts[-1] == "[vsyscall]":
                continue
            pagemap.seek(low // 4096 * 8)
            for (entry,) in struct.iter_unpack("<Q", pagemap.read((high - low) // 4096 * 8)):
                if entry >> 63 & 1:
                    found.add(entry & ((1 << 55) - 1))
    return found

def mb(kb):
    return f"{kb / 1024:6.1f} MB"

for name, pid in (("OwlTalk", owl), ("owltalk-tray", tray)):
    r = rollup(pid)
    private = r.get("Private_Clean", 0) + r.get("Private_Dirty", 0)
    print(f"{name:13} VmRSS {mb(rss(pid))}   Pss {mb(r.get('Pss', 0))}   Private {mb(private)}")
print(f"{'sum of VmRSS':13}       {mb(rss(owl) + rss(tray))}")

owlFrames, trayFrames = frames(owl), frames(tray)
if any(owlFrames) or any(trayFrames - {0}):
    pair = len(owlFrames | trayFrames) * 4
    print(f"{'the pair':13}       {mb(pair)}   (every page counted once; the tray host adds "
        f"{mb(pair - len(owlFrames) * 4).strip()} to OwlTalk)")
else:
    print("the pair counted once: needs root (no frame numbers in /proc/PID/pagemap)")

print("\nowltalk-tray by mapping (Rss, of which Private):")
rss_by, private_by, name = collections.Counter(), collections.Counter(), None
for line in open(f"/proc/{tray}/smaps"):
    header = re.match(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$", line)
    if header:
        name = header.group(1) or "[anonymous]"
    elif line.startswith("Rss:"):
        rss_by[name] += int(line.split()[1])
    elif line.startswith(("Private_Clean:", "Private_Dirty:")):
        private_by[name] += int(line.split()[1])
for name, kb in rss_by.most_common(25):
    print(f"  {kb:6d} kB  {private_by[name]:6d} kB  {name}")
PYTHON
