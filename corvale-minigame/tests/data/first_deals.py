#!/usr/bin/env python3
"""Writes first_deals.txt: the first deal of every mini-game kind after the host is built.

Each line is a key and the values it stands for. The deals are worked out here from the rules
alone (generator, shuffles, launches, the tile deal with its fallback swap), independently of the
engine's code, for the host's default 800 x 600 screen, 96 x 144 cards and 32 x 44 tiles.

    python3 first_deals.py > first_deals.txt
"""

import math

MASK = (1 << 64) - 1
W, H = 800, 600


class Rng:
    def __init__(self):
        self.state = 0x5EEDC0DE12345678

    def next(self):
        self.state = (self.state * 0x5851F42D4C957F2D + 0x14057B7EF767814F) & MASK
        return self.state >> 32

    def signed_mod(self, n):
        v = self.next()
        if v >= 1 << 31:
            v -= 1 << 32
        return v % n  # Python's remainder is already non-negative for n > 0


def deck(rng, n):
    d = list(range(n))
    if n <= 2:
        return d
    for i in range(n):
        j = (i + rng.next() % (n - 1)) % n
        d[i], d[j] = d[j], d[i]
    return d


def swap_puzzle(rng):
    b = list(range(16))
    for i in range(16):
        a = rng.next() % 4
        c = rng.next() % 4
        b[i], b[4 * c + a] = b[4 * c + a], b[i]
    return b


def lights_out(rng):
    g = [0] * 64
    for _ in range(12):
        col = rng.next() % 8
        row = rng.next() % 8
        for dr, dc in ((0, 0), (-1, 0), (1, 0), (0, -1), (0, 1)):
            r, c = row + dr, col + dc
            if 0 <= r < 8 and 0 <= c < 8:
                g[r * 8 + c] ^= 1
    return g


MOVES = [((0, 1), (1, 0)), ((0, 2), (1, 0)), ((3, 1), (-1, 0)), ((3, 2), (-1, 0)),
         ((1, 0), (0, 1)), ((2, 0), (0, 1)), ((1, 3), (0, -1)), ((2, 3), (0, -1))]


def cycle_puzzle(rng):
    b = list(range(16))
    for _ in range(13):
        (r0, c0), (dr, dc) = MOVES[rng.next() % 8]
        cells = [(r0 + k * dr) * 4 + (c0 + k * dc) for k in range(4)]
        vals = [b[p] for p in cells]
        vals = [vals[3]] + vals[:3]
        for p, v in zip(cells, vals):
            b[p] = v
    return b


def piece_puzzle(rng):
    cw, ch = max(W // 8, 1), max(H // 8, 1)
    pieces = []

    def launch(target):
        if target < 0:
            rng.next()
            rng.next()
        side = rng.next() % 4
        x = cw + rng.signed_mod(W + 2 * cw) if W + 2 * cw >= 2 else cw
        y = ch + rng.signed_mod(H + 2 * ch) if H + 2 * ch >= 2 else ch
        sx = 1 if rng.next() & 1 else -1
        vx = sx * (3 + rng.signed_mod(7))
        sy = 1 if rng.next() & 1 else -1
        vy = sy * (3 + rng.signed_mod(7))
        if side == 0:
            y, vy = -ch, abs(vy)
        elif side == 1:
            y, vy = H + ch, -abs(vy)
        elif side == 2:
            x, vx = -cw, abs(vx)
        else:
            x, vx = W + cw, -abs(vx)
        return [target, x, y, vx, vy]

    for i in range(18):
        pieces += launch(i if i < 9 else -1)
    return pieces


def scratch_brush(rng):
    out = []
    for i in range(64):
        for j in range(64):
            d = int(math.sqrt(1.5 * ((i - 32) ** 2 + (j - 32) ** 2)))
            out.append(50 - d + rng.signed_mod(5) if d <= 47 else 0)
    return out


def pair_patience(rng):
    d = deck(rng, 52)
    return [d[51 - k] for k in range(24)], d[:28]


def pyramid_patience(rng):
    d = deck(rng, 52)
    return [d[51 - k] for k in range(28)], d[:24]


def golf(rng):
    return deck(rng, 54)


# ---- tiles ------------------------------------------------------------------------------------

def tile_shuffle(rng):
    lst = list(range(1, 145))
    for i in range(144):
        j = rng.next() % 144
        lst[i], lst[j] = lst[j], lst[i]
    cells = [0] * 200
    for r in range(1, 9):
        for c in range(1, 19):
            cells[r * 20 + c] = lst[(r - 1) * 18 + (c - 1)]
    return cells


def match(a, b):
    return 1 <= a <= 144 and 1 <= b <= 144 and ((a - 1) ^ (b - 1)) <= 3


def connect(cells, a, b):
    if a == b or not match(cells[a], cells[b]):
        return False
    ra, ca, rb, cb = a // 20, a % 20, b // 20, b % 20
    empty = lambda r, c: cells[r * 20 + c] <= 0

    def col_between(c, r0, r1):
        return all(empty(r, c) for r in range(min(r0, r1) + 1, max(r0, r1)))

    def row_between(r, c0, c1):
        return all(empty(r, c) for c in range(min(c0, c1) + 1, max(c0, c1)))

    if ca == cb and col_between(ca, ra, rb):
        return True
    if ra == rb and row_between(ra, ca, cb):
        return True
    if empty(rb, ca) and col_between(ca, ra, rb) and row_between(rb, ca, cb):
        return True
    if empty(ra, cb) and row_between(ra, ca, cb) and col_between(cb, ra, rb):
        return True
    if ra != rb:
        for x in range(20):
            if x in (ca, cb):
                continue
            if empty(ra, x) and empty(rb, x) and row_between(ra, ca, x) and row_between(rb, cb, x) \
                    and col_between(x, ra, rb):
                return True
    if ca != cb:
        for y in range(10):
            if y in (ra, rb):
                continue
            if empty(y, ca) and empty(y, cb) and col_between(ca, ra, y) and col_between(cb, rb, y) \
                    and row_between(y, ca, cb):
                return True
    return False


def line(cells, a, b):
    if a == b or not match(cells[a], cells[b]):
        return False
    ra, ca, rb, cb = a // 20, a % 20, b // 20, b % 20
    if ra != rb and ca != cb and (abs(ca - cb) > 1 or abs(ra - rb) > 1):
        return False
    sgn = lambda v: (v > 0) - (v < 0)
    step = sgn(cb - ca) + 20 * sgn(rb - ra)
    n = (abs(cb - ca) if ca != cb else abs(rb - ra)) + 1
    return all(cells[a + i * step] > 0 for i in range(n))


def tile_deal(rng, test, fallback):
    cells = tile_shuffle(rng)
    area = [r * 20 + c for r in range(1, 9) for c in range(1, 19)]
    if not any(test(cells, a, b) for a in area for b in area):
        kind = (cells[21] - 1) // 4
        for at in area[1:]:
            if (cells[at] - 1) // 4 == kind:
                cells[at], cells[fallback] = cells[fallback], cells[at]
                break
    return [cells[at] for at in area]


def main():
    def out(key, values):
        print(key, " ".join(str(v) for v in values))

    out("piece", piece_puzzle(Rng()))
    out("swap", swap_puzzle(Rng()))
    out("scratch", scratch_brush(Rng()))
    out("lights", lights_out(Rng()))
    out("cycle", cycle_puzzle(Rng()))
    grid, stock = pair_patience(Rng())
    out("pair.grid", grid)
    out("pair.stock", stock)
    pyramid, stock = pyramid_patience(Rng())
    out("pyramid.cards", pyramid)
    out("pyramid.stock", stock)
    out("golf.deck", golf(Rng()))
    out("connect", tile_deal(Rng(), connect, 1 * 20 + 2))
    out("line", tile_deal(Rng(), line, 1 * 20 + 18))
    rng = Rng()
    board = cycle_puzzle(rng)
    out("cardcycle.board", board)
    out("cardcycle.card", [rng.signed_mod(52)])


if __name__ == "__main__":
    main()
