#!/usr/bin/env bash
# Times scripts/demo on a bare Debian system: from its start to the menu's header line on the terminal.
# Needs root and debootstrap; the root comes from Debian's mirror as apt is set up here.
#
# usage: bench/demo_from_bare_system.sh WORKDIR [GIT-REVISION]
#   WORKDIR holds (or gets) a minbase bookworm root in WORKDIR/base; each run works on a fresh copy of it.
set -euo pipefail
work=$(realpath "$1")
revision=${2:-HEAD}
tree=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work"
if [ ! -d "$work/base" ]; then
  debootstrap --variant=minbase bookworm "$work/base" http://deb.debian.org/debian >"$work/debootstrap.log"
fi
root="$work/run-$$"
cleanup() {
  for m in dev/pts dev proc; do umount "$root/$m" 2>/dev/null || true; done
  rm -rf "$root"
}
trap cleanup EXIT
cp -a "$work/base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/src"
git -C "$tree" archive "$revision" | tar -x -C "$root/src"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
python3 - "$root" <<'PY'
import os, pty, select, sys, time
root = sys.argv[1]
start = time.monotonic()
pid, fd = pty.fork()
if pid == 0:
    os.execvp("chroot", ["chroot", root, "/usr/bin/env", "-i", "TERM=xterm", "HOME=/root",
                         "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "/bin/bash", "-c", "cd /src && scripts/demo"])
import re
seen = b""
menu_at = None
build_at = None
steps = 0
while True:
    ready, _, _ = select.select([fd], [], [], 600)
    if not ready:
        sys.exit("no output for 10 minutes")
    try:
        data = os.read(fd, 65536)
    except OSError:
        break
    if not data:
        break
    seen = (seen + data)[-4096:]
    for m in re.finditer(rb"\[\d+/(\d+)\]", data):
        steps = max(steps, int(m.group(1)))
        if build_at is None:
            build_at = time.monotonic()
            print(f"packages installed and build configured after {build_at - start:.1f} s", flush=True)
    if menu_at is None and b"Install Version 8.01" in seen:
        menu_at = time.monotonic()
        print(f"menu after {menu_at - start:.1f} s", flush=True)
        os.write(fd, b"\x1b[17~")  # F6
_, status = os.waitpid(pid, 0)
if menu_at is None:
    sys.exit(f"no menu; last output: {seen[-800:]!r}")
print(f"{steps} build steps")
print(f"demo ended with {os.waitstatus_to_exitcode(status)} after {time.monotonic() - start:.1f} s")
PY
count() { chroot "$1" dpkg-query -W -f='${Status}\n' | grep -c "install ok installed"; }
echo "$(($(count "$root") - $(count "$work/base"))) packages installed on the bare system"
