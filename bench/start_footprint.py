#!/usr/bin/env python3
"""What a program holds once its first screen is up on an 80 x 25 pseudo terminal: the shared objects
mapped and the resident memory. Usage: start_footprint.py PROGRAM [SECONDS] [NAME=VALUE ...]
The program runs in a fresh folder with TERM=xterm-256color and LANG=C.UTF-8 plus the given
variables; it is read after SECONDS (default 0.5) and ended by its process id."""
import fcntl, os, pty, select, signal, struct, sys, tempfile, termios, time

program = os.path.abspath(sys.argv[1])
wait = float(sys.argv[2]) if len(sys.argv) > 2 else 0.5
extra = dict(v.split("=", 1) for v in sys.argv[3:])
folder = tempfile.mkdtemp(prefix="footprint-")
env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin", "HOME": folder, **extra}
pid, master = pty.fork()
if pid == 0:
    os.chdir(folder)
    os.execve(program, [program], env)
fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
end = time.monotonic() + wait
while (left := end - time.monotonic()) > 0:
    if select.select([master], [], [], left)[0]:
        try:
            os.read(master, 65536)
        except OSError:
            break
with open(f"/proc/{pid}/maps") as maps:
    objects = {line.split()[-1] for line in maps if ".so" in line.split()[-1]}
with open(f"/proc/{pid}/status") as status:
    rss = next(line.split()[1] for line in status if line.startswith("VmRSS:"))
os.kill(pid, signal.SIGKILL)
os.waitpid(pid, 0)
os.rmdir(folder)
print(f"{os.path.basename(program)}: {len(objects)} shared objects mapped, VmRSS {int(rss) / 1024:.1f} MB")
for name in sorted(objects):
    print("  " + name)
