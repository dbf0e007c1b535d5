#!/usr/bin/env python3
"""Key-to-screen latency of a terminal program, bare and under `lv --over`.

    over-keylatency.py LV DIR [KEYS]

The script is the terminal: it opens a pseudo-terminal of 80x25 and runs in it
an echo program (`stty raw -echo; exec cat`: every byte read is written back at
once), first alone, then as `lv --over` runs it. For each key it writes one
letter to the master and takes the time until that letter arrives in the text
the terminal would show (escape sequences left out). Keys are spaced 20-60 ms
apart, at random, so that they fall at every phase of lv's timer ticks and
screen frames; every 70 letters a carriage return (not timed) brings the cursor
back to column 0, so the screen never scrolls and each letter is a cell of its
own that changes (26 letters over 70 columns: a cell never gets its old letter).
Prints the median, 90th and 99th percentile, the worst and the keys that took
over 20 ms of both runs, and the differences.
"""
import os
import pty
import random
import select
import statistics
import struct
import sys
import termios
import fcntl
import time

ECHO = "stty raw -echo; echo ready; exec cat"
LETTERS = b"abcdefghijklmnopqrstuvwxyz"
ROW = 70


class Screen:
    """The text a terminal shows out of a byte stream: printable bytes outside
    escape sequences (CSI, OSC, two-byte ESC sequences)."""

    def __init__(self):
        self.state = "text"
        self.text = bytearray()

    def feed(self, data):
        for b in data:
            if self.state == "text":
                if b == 0x1B:
                    self.state = "esc"
                elif b >= 0x20:
                    self.text.append(b)
            elif self.state == "esc":
                self.state = {ord("["): "csi", ord("]"): "osc"}.get(b, "text")
                if self.state == "text" and 0x20 <= b <= 0x2F:
                    self.state = "esc"  # an intermediate: one more byte
            elif self.state == "csi":
                if 0x40 <= b <= 0x7E:
                    self.state = "text"
            elif self.state == "osc":
                if b == 0x07:
                    self.state = "text"
                elif b == 0x1B:
                    self.state = "esc"


def spawn(argv):
    pid, fd = pty.fork()
    if pid == 0:
        env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8")
        env.pop("LINES", None)
        env.pop("COLUMNS", None)
        os.execvpe(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd


def read_until(fd, screen, want, timeout):
    """Reads until `want` is in the shown text past its current end; the time it
    arrived, or None."""
    start = len(screen.text)
    end = time.monotonic() + timeout
    while True:
        if want in screen.text[max(0, start - len(want)):]:
            return time.perf_counter()
        left = end - time.monotonic()
        if left <= 0:
            return None
        r, _, _ = select.select([fd], [], [], left)
        if r:
            try:
                data = os.read(fd, 65536)
            except OSError:
                return None
            if not data:
                return None
            screen.feed(data)


def drain(fd, screen, quiet):
    """Reads until nothing came for `quiet` seconds."""
    while select.select([fd], [], [], quiet)[0]:
        try:
            data = os.read(fd, 65536)
        except OSError:
            return
        if not data:
            return
        screen.feed(data)


def measure(argv, keys, welcome):
    pid, fd = spawn(argv)
    screen = Screen()
    if welcome:
        # lv's Welcome screen waits for a key; typed ahead, it takes it
        os.write(fd, b" ")
    if read_until(fd, screen, b"ready", 20) is None:
        sys.exit("no echo program came up under: " + " ".join(argv))
    drain(fd, screen, 0.5)
    rng = random.Random(1)
    times = []
    for i in range(keys):
        if i and i % ROW == 0:
            os.write(fd, b"\r")
            drain(fd, screen, 0.1)
        letter = LETTERS[i % len(LETTERS):][:1]
        time.sleep(rng.uniform(0.02, 0.06))
        drain(fd, screen, 0)
        sent = time.perf_counter()
        os.write(fd, letter)
        got = read_until(fd, screen, letter, 5)
        if got is None:
            sys.exit("letter %r did not come back (key %d)" % (letter, i))
        times.append((got - sent) * 1000)
    os.close(fd)
    os.waitpid(pid, 0)
    return times


def figures(times):
    q = statistics.quantiles(times, n=100)
    return statistics.median(times), q[89], q[98], max(times), sum(t > 20 for t in times)


def main():
    lv, folder = sys.argv[1], sys.argv[2]
    keys = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    bare = figures(measure(["sh", "-c", ECHO], keys, False))
    over = figures(measure([lv, "--over", ECHO, "--dir", folder], keys, True))
    print("key to screen, %d keys (ms)    median     p90     p99   worst  over 20 ms" % keys)
    print("  bare pty                    %7.2f %7.2f %7.2f %7.2f  %5d" % bare)
    print("  lv --over                   %7.2f %7.2f %7.2f %7.2f  %5d" % over)
    print("  added by lv --over          %7.2f %7.2f %7.2f" % tuple(o - b for o, b in zip(over[:3], bare)))


if __name__ == "__main__":
    main()
