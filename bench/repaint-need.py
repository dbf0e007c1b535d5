#!/usr/bin/env python3
"""Replays a typescript of lv through a small VT parser and, for each step
(byte offsets on the command line), prints the bytes written against the bytes
the changed cells need.

Need: a cell is changed when its character or look differs after the step. For
the changed cells in reading order: each character in UTF-8, a cursor move
before a cell the cursor is not at (the shortest of CUP, CUU/CUD with CUF/CUB or
CR, or the cells in between written again when they have the pen in use), an
SGR sequence where the look changes (the shortest single sequence: only what
differs, or a reset and the new look), then the move to the final cursor cell
and 6 bytes for each change of the cursor's visibility.
  repaint-need.py TYPESCRIPT COLS ROWS NAME:START:END ...
It checks the replayed screen against tmux's (TYPESCRIPT.NAME.txt, when present)."""
import sys

def params(s):
    return [int(p) if p.isdigit() else 0 for p in s.split(';')] if s else []

class Term:
    def __init__(self, cols, rows):
        self.cols, self.rows = cols, rows
        self.pen = (39, 49, 0, 0, 0, 0, 0)  # fg bg bold ul blink rev invis
        self.grid = [[(' ', self.pen) for _ in range(cols)] for _ in range(rows)]
        self.r = self.c = 0
        self.wrap = False
        self.top, self.bot = 0, rows - 1
        self.visible = True
        self.toggles = 0
        self.buf = b''

    def blank(self):
        return (' ', (39, self.pen[1], 0, 0, 0, 0, 0))

    def sgr(self, ps):
        fg, bg, b, u, k, rv, iv = self.pen
        if not ps: ps = [0]
        i = 0
        while i < len(ps):
            p = ps[i]
            if p == 0: fg, bg, b, u, k, rv, iv = 39, 49, 0, 0, 0, 0, 0
            elif p == 1: b = 1
            elif p == 4: u = 1
            elif p == 5: k = 1
            elif p == 7: rv = 1
            elif p == 8: iv = 1
            elif p == 22: b = 0
            elif p == 24: u = 0
            elif p == 25: k = 0
            elif p == 27: rv = 0
            elif p == 28: iv = 0
            elif p in (38, 48) and i + 2 < len(ps) and ps[i + 1] == 5:
                n = ps[i + 2]
                code = (30 + n if n < 8 else 82 + n) if n < 16 else 1000 + n
                if p == 38: fg = code
                else: bg = code + 10 if n < 16 else 2000 + n
                i += 2
            elif 30 <= p <= 37 or p == 39 or 90 <= p <= 97: fg = p
            elif 40 <= p <= 47 or p == 49 or 100 <= p <= 107: bg = p
            i += 1
        self.pen = (fg, bg, b, u, k, rv, iv)

    def scroll(self, n, up=True):
        for _ in range(n):
            if up:
                del self.grid[self.top]
                self.grid.insert(self.bot, [self.blank()] * self.cols)
            else:
                del self.grid[self.bot]
                self.grid.insert(self.top, [self.blank()] * self.cols)

    def put(self, ch):
        if self.wrap:
            self.c = 0
            self.lf()
            self.wrap = False
        self.grid[self.r][self.c] = (ch, self.pen)
        if self.c == self.cols - 1: self.wrap = True
        else: self.c += 1

    def lf(self):
        if self.r == self.bot: self.scroll(1)
        elif self.r < self.rows - 1: self.r += 1

    def csi(self, priv, ps, f):
        n = (ps[0] if ps and ps[0] else 1)
        self.wrap = False if f not in 'm' else self.wrap
        if priv == '?':
            if 25 in ps and f in 'hl':
                v = f == 'h'
                if v != self.visible: self.toggles += 1
                self.visible = v
            return
        if priv: return
        if f in 'Hf':
            self.r = min(max((ps[0] if ps and ps[0] else 1) - 1, 0), self.rows - 1)
            self.c = min(max((ps[1] if len(ps) > 1 and ps[1] else 1) - 1, 0), self.cols - 1)
        elif f == 'A': self.r = max(self.r - n, 0)
        elif f == 'B': self.r = min(self.r + n, self.rows - 1)
        elif f == 'C': self.c = min(self.c + n, self.cols - 1)
        elif f == 'D': self.c = max(self.c - n, 0)
        elif f == 'G': self.c = min(n - 1, self.cols - 1)
        elif f == 'd': self.r = min(n - 1, self.rows - 1)
        elif f == 'J':
            m = ps[0] if ps else 0
            cells = [(r, c) for r in range(self.rows) for c in range(self.cols)
                     if m == 2 or (m == 0 and (r, c) >= (self.r, self.c)) or (m == 1 and (r, c) <= (self.r, self.c))]
            for r, c in cells: self.grid[r][c] = self.blank()
        elif f == 'K':
            m = ps[0] if ps else 0
            rng = range(self.c, self.cols) if m == 0 else range(0, self.c + 1) if m == 1 else range(self.cols)
            for c in rng: self.grid[self.r][c] = self.blank()
        elif f == 'X':
            for c in range(self.c, min(self.c + n, self.cols)): self.grid[self.r][c] = self.blank()
        elif f == 'b':
            last = self.grid[self.r][self.c - 1][0] if self.c else ' '
            for _ in range(n): self.put(last)
        elif f == '@':
            row = self.grid[self.r]
            self.grid[self.r] = (row[:self.c] + [self.blank()] * n + row[self.c:])[:self.cols]
        elif f == 'P':
            row = self.grid[self.r]
            self.grid[self.r] = row[:self.c] + row[self.c + n:] + [self.blank()] * min(n, self.cols - self.c)
        elif f in 'LM' and self.top <= self.r <= self.bot:
            top = self.top
            self.top = self.r
            self.scroll(n, up=(f == 'M'))
            self.top = top
        elif f == 'S': self.scroll(n)
        elif f == 'T': self.scroll(n, up=False)
        elif f == 'r':
            self.top = (ps[0] - 1) if ps and ps[0] else 0
            self.bot = (ps[1] - 1) if len(ps) > 1 and ps[1] else self.rows - 1
            self.r = self.c = 0
        elif f == 'm': self.sgr(ps)

    def feed(self, data):
        data = self.buf + data
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1b:
                if i + 1 >= len(data): break
                n = data[i + 1]
                if n == ord('['):
                    j = i + 2
                    while j < len(data) and not (0x40 <= data[j] <= 0x7e): j += 1
                    if j >= len(data): break
                    body = data[i + 2:j].decode('latin1')
                    priv = body[0] if body and body[0] in '?>=<' else ''
                    self.csi(priv, params(body.lstrip('?>=<')), chr(data[j]))
                    i = j + 1
                elif n == ord(']'):
                    j = data.find(b'\x07', i)
                    k = data.find(b'\x1b\\', i)
                    ends = [e for e in (j, k) if e >= 0]
                    if not ends: break
                    e = min(ends)
                    i = e + (1 if e == j else 2)
                elif n in b'()':
                    i += 3
                elif n == ord('M'):
                    if self.r == self.top: self.scroll(1, up=False)
                    elif self.r > 0: self.r -= 1
                    i += 2
                else:
                    i += 2
            elif b == 0x0d: self.c = 0; self.wrap = False; i += 1
            elif b == 0x0a: self.lf(); self.wrap = False; i += 1
            elif b == 0x08: self.c = max(self.c - 1, 0); i += 1
            elif b < 0x20: i += 1
            else:
                ln = 1 if b < 0x80 else 2 if b < 0xe0 else 3 if b < 0xf0 else 4
                if i + ln > len(data): break
                self.put(data[i:i + ln].decode('utf-8', 'replace'))
                i += ln
        self.buf = data[i:]

def sgr_cost(a, b):
    if a == b: return 0
    names_on = [1, 4, 5, 7, 8]
    names_off = [22, 24, 25, 27, 28]
    step, reset = [], ['0']
    for k in range(5):
        if a[2 + k] != b[2 + k]: step.append(names_on[k] if b[2 + k] else names_off[k])
        if b[2 + k]: reset.append(names_on[k])
    for k in range(2):
        if a[k] != b[k]: step.append(b[k])
        if b[k] not in (39, 49): reset.append(b[k])
    if reset == ['0']: reset = []
    length = lambda ps: len(';'.join(str(p) for p in ps))
    return 3 + min(length(step), length(reset))

def num(n): return 0 if n == 1 else len(str(n))

def move_cost(r0, c0, r, c, grid, pen):
    if (r0, c0) == (r, c): return 0
    best = 3 + (len(str(r + 1)) if r or c else 0) + (1 + len(str(c + 1)) if c else 0)
    if r0 is None: return best
    v = 0 if r == r0 else 3 + num(abs(r - r0))
    h = 0
    if c > c0:
        h = 3 + num(c - c0)
        if r == r0 and all(grid[r][k][1] == pen for k in range(c0, c)):
            h = min(h, sum(len(grid[r][k][0].encode()) for k in range(c0, c)))
    elif c < c0:
        h = min(3 + num(c0 - c), 1 + (3 + num(c) if c else 0))
    return min(best, v + h)

def need(before, after, cur, pen, final_cur, toggles):
    total = 0
    r0, c0 = cur
    for r in range(len(after)):
        for c in range(len(after[r])):
            if before[r][c] == after[r][c]: continue
            total += move_cost(r0, c0, r, c, after, pen)
            total += sgr_cost(pen, after[r][c][1])
            pen = after[r][c][1]
            total += len(after[r][c][0].encode())
            r0, c0 = r, c + 1
            if c0 >= len(after[r]): r0 = c0 = None
    if final_cur != (r0, c0):
        total += move_cost(r0, c0, final_cur[0], final_cur[1], after, pen)
    return total + 6 * toggles

def main():
    path, cols, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    data = open(path, 'rb').read()
    t = Term(cols, rows)
    pos = 0
    bad = 0
    for arg in sys.argv[4:]:
        name, start, end = arg.rsplit(':', 2)
        start, end = int(start), int(end)
        t.feed(data[pos:start])
        before = [row[:] for row in t.grid]
        cur = (None, None) if t.wrap else (t.r, t.c)
        pen, toggles = t.pen, t.toggles
        t.feed(data[start:end])
        pos = end
        n = need(before, t.grid, cur, pen, (t.r, t.c), t.toggles - toggles)
        wrote = end - start
        ratio = wrote / n if n else float('inf') if wrote else 1.0
        print(f"{name:<22} {wrote:6d} bytes written, {n:6d} needed, {ratio:5.2f}x")
        try:
            shown = open(f"{path}.{name}.txt", encoding='utf-8').read().split('\n')
        except OSError:
            continue
        mine = [''.join(ch for ch, _ in row).rstrip() for row in t.grid]
        for r in range(rows):
            if (shown[r] if r < len(shown) else '').rstrip() != mine[r]:
                print(f"  {name}: row {r} differs from tmux's screen:\n    tmux: {shown[r]!r}\n    here: {mine[r]!r}")
                bad += 1
                break
    sys.exit(1 if bad else 0)

main()
