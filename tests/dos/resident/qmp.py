#!/usr/bin/env python3
"""QEMU's machine protocol (QMP) for the FreeDOS tests: keys as real key events
through the emulated keyboard controller, and guest memory (the text screen, the
BIOS data area) read with the machine stopped.

  qmp.py SOCKET COMMAND ARG...   one command
  qmp.py SOCKET                  commands from standard input, one a line, the
                                 arguments separated by tabs; "ok [RESULT]" or
                                 "error WHY" a line for each (one connection for
                                 the whole test: Python takes long to start)
Commands:
  keys PAUSE KEY...      xdotool key names (shift+F1, Down, Next, a, ...), one
                         send-key per chord, PAUSE seconds after each
  type DELAY TEXT        the characters of TEXT (US layout)
  mem ADDR SIZE FILE     SIZE bytes of guest memory at ADDR into FILE
  screen FILE            the text page as SCRDUMP.EXE writes it
  watch KEY TEXT SECS    sends KEY, then reads the screen until TEXT is on it
                         (the machine running) or SECS of the guest's own time
                         have passed; RESULT: the seconds that took (ours)
  gone KEY TEXT SECS     the same, until TEXT has left the screen
  monitor FILE CMD       a command of QEMU's monitor (info pic, info
                         registers), its output into FILE
  quit                   ends QEMU
"""
import json
import os
import socket
import sys
import tempfile
import time

# xdotool's key names (lower-cased) as QEMU's qcodes; letters and digits are
# their own.
NAMES = {
    "return": "ret", "enter": "ret", "escape": "esc", "space": "spc", "tab": "tab",
    "backspace": "backspace", "delete": "delete", "insert": "insert",
    "up": "up", "down": "down", "left": "left", "right": "right",
    "home": "home", "end": "end", "next": "pgdn", "page_down": "pgdn",
    "prior": "pgup", "page_up": "pgup",
    "kp_add": "kp_add", "kp_subtract": "kp_subtract", "kp_enter": "kp_enter",
    "kp_multiply": "kp_multiply", "kp_divide": "kp_divide",
    "shift": "shift", "shift_l": "shift", "shift_r": "shift_r",
    "ctrl": "ctrl", "control": "ctrl", "control_l": "ctrl", "control_r": "ctrl_r",
    "alt": "alt", "alt_l": "alt", "alt_r": "alt_r",
    "period": "dot", "comma": "comma", "minus": "minus", "equal": "equal",
    "slash": "slash", "backslash": "backslash", "semicolon": "semicolon",
    "apostrophe": "apostrophe", "grave": "grave_accent",
    "bracketleft": "bracket_left", "bracketright": "bracket_right",
}
NAMES.update({"f%d" % i: "f%d" % i for i in range(1, 13)})

# Characters on a US keyboard: (qcode, with Shift).
PLAIN = {" ": "spc", ".": "dot", ",": "comma", "-": "minus", "=": "equal", "/": "slash",
         "\\": "backslash", ";": "semicolon", "'": "apostrophe", "`": "grave_accent",
         "[": "bracket_left", "]": "bracket_right", "\n": "ret"}
SHIFTED = {">": "dot", "<": "comma", "_": "minus", "+": "equal", "?": "slash", "|": "backslash",
           ":": "semicolon", '"': "apostrophe", "~": "grave_accent", "{": "bracket_left",
           "}": "bracket_right", "!": "1", "@": "2", "#": "3", "$": "4", "%": "5", "^": "6",
           "&": "7", "*": "8", "(": "9", ")": "0"}


def qcode(name):
    low = name.lower()
    if low in NAMES:
        return NAMES[low]
    if len(low) == 1 and (low.isdigit() or "a" <= low <= "z"):
        return low
    raise SystemExit("qmp.py: no key named %r" % name)


def chord(text):
    """shift+F1 -> ['shift', 'f1']; a capital letter alone is Shift with it."""
    names = text.split("+")
    if len(names) == 1 and len(text) == 1 and text.isupper():
        return ["shift", text.lower()]
    return [qcode(n) for n in names]


def char_keys(c):
    if c in PLAIN:
        return [PLAIN[c]]
    if c in SHIFTED:
        return ["shift", SHIFTED[c]]
    if "a" <= c <= "z" or c.isdigit():
        return [c]
    if "A" <= c <= "Z":
        return ["shift", c.lower()]
    raise SystemExit("qmp.py: cannot type %r" % c)


class Qmp:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(10)
        deadline = time.monotonic() + 10
        while True:
            try:
                self.sock.connect(path)
                break
            except (FileNotFoundError, ConnectionRefusedError):
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        self.file = self.sock.makefile("rb")
        self.reply()                       # the greeting
        self.run("qmp_capabilities")

    def reply(self):
        while True:
            line = self.file.readline()
            if not line:
                raise SystemExit("qmp.py: QEMU closed the connection")
            msg = json.loads(line)
            if "event" not in msg:
                return msg

    def run(self, command, **arguments):
        msg = {"execute": command}
        if arguments:
            msg["arguments"] = arguments
        self.sock.sendall(json.dumps(msg).encode() + b"\n")
        answer = self.reply()
        if "error" in answer:
            raise SystemExit("qmp.py: %s: %s" % (command, answer["error"].get("desc")))
        return answer.get("return")

    def send(self, keys):
        self.run("send-key", keys=[{"type": "qcode", "data": k} for k in keys])

    def memory(self, *ranges):
        """Guest memory, (address, size) each, read with the machine stopped so
        that all of it is one moment's."""
        paths = []
        try:
            for _ in ranges:
                fd, path = tempfile.mkstemp(prefix="lvqmp.")
                os.close(fd)
                paths.append(path)
            self.run("stop")
            try:
                for (addr, size), path in zip(ranges, paths):
                    self.run("pmemsave", val=addr, size=size, filename=path)
            finally:
                self.run("cont")
            blocks = []
            for path in paths:
                with open(path, "rb") as f:
                    blocks.append(f.read())
            return blocks
        finally:
            for path in paths:
                os.unlink(path)


def screen_text(bda, video):
    """SCRDUMP's layout: 25 rows of characters, the cursor line, the video
    BIOS's bytes of the BIOS data area, 25 rows of attributes in hex (CR LF
    lines)."""
    cols = bda[0x4A] | bda[0x4B] << 8 or 80
    start = bda[0x4E] | bda[0x4F] << 8
    out = bytearray()
    cells = [video[start + (r * cols + c) * 2: start + (r * cols + c) * 2 + 2]
             for r in range(25) for c in range(80)]
    for r in range(25):
        row = bytes(c[0] for c in cells[r * 80:(r + 1) * 80]).rstrip(b" ")
        out += bytes(b" "[0] if ch in (0, 10, 13) else ch for ch in row) + b"\r\n"
    page = bda[0x62]
    pos = bda[0x50 + page * 2] | bda[0x51 + page * 2] << 8
    shape = bda[0x60] | bda[0x61] << 8
    out += b"cursor %d %d %04X\r\n" % (pos >> 8, pos & 0xFF, shape)
    out += b"bios 40:49 " + b" ".join(b"%02X" % b for b in bda[0x49:0x67])
    out += b" 40:84 " + b" ".join(b"%02X" % b for b in bda[0x84:0x8B]) + b"\r\n"
    for r in range(25):
        out += b"".join(b"%02X" % c[1] for c in cells[r * 80:(r + 1) * 80]) + b"\r\n"
    return bytes(out)


def run(q, what, args):
    """One command; returns its result text."""
    if what == "keys":
        pause = float(args[0])
        for k in args[1:]:
            q.send(chord(k))
            time.sleep(pause)
    elif what == "type":
        delay = float(args[0])
        for c in args[1]:
            q.send(char_keys(c))
            time.sleep(delay)
    elif what == "mem":
        with open(args[2], "wb") as f:
            f.write(q.memory((int(args[0], 0), int(args[1], 0)))[0])
    elif what == "screen":
        # one stop for both, so that the cursor belongs to the screen
        bda, video = q.memory((0x400, 0x100), (0xB8000, 0x8000))
        with open(args[0], "wb") as f:
            f.write(screen_text(bda, video))
    elif what in ("watch", "gone"):
        return "%.3f" % watch(q, chord(args[0]), args[1].encode(), float(args[2]),
                              what == "gone")
    elif what == "monitor":
        out = q.run("human-monitor-command", **{"command-line": args[1]})
        with open(args[0], "w") as f:
            f.write(out or "")
    elif what == "quit":
        try:
            q.run("quit")
        except SystemExit:
            pass                           # the connection ends with QEMU
    else:
        raise SystemExit("qmp.py: no command %r" % what)
    return ""


# The BIOS's tick count, 18.2 a second.
TICKS = 0x46C
TICKS_PER_SEC = 1193182 / 65536
# Our own limit for a guest whose clock hardly moves (QEMU starved of the CPU).
HOST_LIMIT = 60


def watch(q, keys, text, secs, gone=False):
    """Seconds from the key to TEXT on the screen (or off it, gone). The page is
    read without stopping the machine, so that the reads do not slow what they
    time; a torn read only finds it one read later. The limit is the guest's
    time, read from its tick count: on a loaded host QEMU's guest runs slower
    than our clock, and what a test waits for is the engine's few ticks. A pause
    between the reads leaves the virtual CPU its share of QEMU's lock."""
    fd, path = tempfile.mkstemp(prefix="lvqmp.")
    os.close(fd)

    def guest_ticks():
        q.run("pmemsave", val=TICKS, size=4, filename=path)
        with open(path, "rb") as f:
            return int.from_bytes(f.read(), "little")

    try:
        start = guest_ticks()
        t0 = time.monotonic()
        q.send(keys)
        while True:
            q.run("pmemsave", val=0xB8000, size=4000, filename=path)
            with open(path, "rb") as f:
                if (text in f.read()[0::2]) != gone:
                    return time.monotonic() - t0
            # the count wraps at midnight: a smaller one is a new day
            elapsed = (guest_ticks() - start) % 0x1800B0
            if elapsed > secs * TICKS_PER_SEC or time.monotonic() - t0 > HOST_LIMIT:
                break
            time.sleep(0.01)
        raise SystemExit("qmp.py: %r %s the screen after %g s" %
                         (text.decode(), "still on" if gone else "not on", secs))
    finally:
        os.unlink(path)


def serve(q):
    for line in sys.stdin:
        fields = line.rstrip("\n").split("\t")
        try:
            result = run(q, fields[0], fields[1:])
            print(("ok " + result).rstrip(), flush=True)
        except (SystemExit, OSError, ValueError, IndexError) as e:
            print("error %s" % (e.code if isinstance(e, SystemExit) else e), flush=True)


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    q = Qmp(argv[1])
    if len(argv) == 2:
        serve(q)
    else:
        result = run(q, argv[2], argv[3:])
        if result:
            print(result)


if __name__ == "__main__":
    main(sys.argv)
