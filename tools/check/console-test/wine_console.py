#!/usr/bin/env python3
"""What the Windows checker shows in Wine's console on a pseudo-terminal: a plain report, with no
colour sequence spelled out as text. Wine's console takes virtual terminal processing yet prints
the sequences, so the checker must find that out and leave the colours off.

usage: wine_console.py WINE_RUN CHECKER WORK"""
import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import sys
import termios
import time

wine_run, checker, work = sys.argv[1:4]
os.makedirs(work, exist_ok=True)


def show(settings):
    """The screen of one run on these settings, once Wine's drawing is taken out, and the status."""
    with open(os.path.join(work, "Plumewake.ini"), "wb") as f:
        f.write(settings)

    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 100, 0, 0))
    child = subprocess.Popen([wine_run, checker], stdin=slave, stdout=slave, stderr=slave, cwd=work,
                             start_new_session=True)
    os.close(slave)
    shown = b""
    quiet_since = time.time()
    deadline = time.time() + 100
    while time.time() < deadline and child.poll() is None:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            shown += chunk
            quiet_since = time.time()
        elif shown and time.time() - quiet_since > 2:
            # The window is the checker's own, so it waits for Enter before it closes (and, on a
            # file it can repair, for the answer to its offer first).
            os.write(master, b"\r")
            quiet_since = time.time()
    if child.poll() is None:
        os.killpg(child.pid, 9)
        sys.exit("the checker did not finish in Wine's console:\n" + repr(shown))

    # Wine draws each space as "erase, then one column on", and hides the cursor around each character.
    screen = re.sub(rb"\x1b\[K\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or 1), shown)
    screen = re.sub(rb"\x1b\[\?25[lh]|\x1b\[K|\x1b\[\d*C|\r", b"", screen)
    return screen, child.returncode


screen, status = show(b"86\r\n255 0 0 1.5\r\n")
problems = []
if status != 0:
    problems.append("exit status %d, not 0" % status)
if b"[48;2;" in screen:
    problems.append("a colour sequence is on the screen as text")
if b"    exhaust  red 255, green 0, blue 0, scale 1.5\n" not in screen:
    problems.append("the colour line is not there as plain text")
# The player's own characters, as typed: the console shows UTF-8, not each byte as a character.
typed, _ = show("８６ 255 0 0 1.5\r\n".encode())
if 'at "８６"'.encode() not in typed:
    problems.append("the full-width digits are not shown as typed")
    screen += b"\n--- typed ---\n" + typed
if problems:
    sys.exit("\n".join(problems) + "\n--- screen ---\n" + screen.decode("utf-8", "replace"))
