#!/usr/bin/env python3
"""Draws the file kinds' icons, 16 by 16 RGBA PNG files, into resources/interfaces/fileicons.

Each kind's icon is "<kind>_icon.png"; "bogus_icon.png" stands for a file of no kind. Documents
share one page outline and differ by the mark drawn on the page, so a list of mixed files reads
as one family. Run it again after changing a shape or adding a kind:
    python3 scripts/make_fileicons.py
"""

import os
import struct
import sys
import zlib

SIZE = 16

INK = (74, 80, 88, 255)  # outlines
PAPER = (255, 255, 255, 255)
FOLD = (214, 219, 225, 255)


class Icon:
    def __init__(self):
        self.px = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]

    def dot(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        self.hline(x0, x1, y0, c)
        self.hline(x0, x1, y1, c)
        self.vline(x0, y0, y1, c)
        self.vline(x1, y0, y1, c)

    def box(self, x0, y0, x1, y1, inside, edge=INK):
        self.fill(x0, y0, x1, y1, inside)
        self.frame(x0, y0, x1, y1, edge)

    def hline(self, x0, x1, y, c):
        for x in range(x0, x1 + 1):
            self.dot(x, y, c)

    def vline(self, x, y0, y1, c):
        for y in range(y0, y1 + 1):
            self.dot(x, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.dot(x0, y0, c)
            if (x0, y0) == (x1, y1):
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, c):
        for y in range(SIZE):
            for x in range(SIZE):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.dot(x, y, c)

    def png(self):
        raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def rgb(r, g, b):
    return (r, g, b, 255)


def page(edge=INK):
    """A sheet with its top right corner folded: x 2..13, y 0..15."""
    i = Icon()
    i.box(2, 0, 13, 15, PAPER, edge)
    for k in range(4):  # the fold: cut the corner, then draw its flap
        i.hline(13 - 3 + k, 13, k, (0, 0, 0, 0))
    i.line(10, 0, 13, 3, edge)
    i.fill(10, 1, 10, 3, FOLD)
    i.fill(11, 2, 11, 3, FOLD)
    i.dot(12, 3, FOLD)
    i.vline(10, 0, 3, edge)
    i.hline(10, 13, 3, edge)
    return i


def lines(i, colour, rows=(5, 7, 9, 11, 13), x1=11):
    for y in rows:
        i.hline(4, x1 if y > 4 else 8, y, colour)
    return i


def patcher_mark(i, accent):
    i.box(4, 5, 8, 7, accent)
    i.box(7, 11, 11, 13, accent)
    i.line(5, 8, 8, 10, INK)
    return i


def braces(i, colour):
    for x, d in ((5, 1), (10, -1)):
        i.vline(x, 6, 8, colour)
        i.vline(x, 10, 12, colour)
        i.dot(x + d, 5, colour)
        i.dot(x + d, 13, colour)
        i.dot(x - d, 9, colour)
    return i


def textfile():
    return lines(page(), rgb(120, 128, 138))


def plainfile():
    return page()


def patcher():
    return patcher_mark(page(), rgb(96, 150, 214))


def helpfile():
    i = page()
    q = rgb(52, 150, 82)
    i.hline(6, 9, 5, q)
    i.dot(5, 6, q)
    i.vline(10, 6, 7, q)
    i.dot(9, 8, q)
    i.vline(8, 9, 10, q)
    i.fill(8, 12, 8, 13, q)
    return i


def object_box(inside):
    """A box of the patcher with two inlets on top and an outlet below."""
    i = Icon()
    i.box(1, 4, 14, 11, inside)
    i.fill(2, 3, 4, 3, INK)
    i.fill(11, 3, 13, 3, INK)
    i.fill(2, 12, 4, 12, INK)
    i.hline(4, 10, 7, INK)
    i.hline(4, 8, 9, rgb(120, 128, 138))
    return i


def obj():
    return object_box(rgb(226, 232, 240))


def prototype():
    i = object_box(rgb(222, 240, 222))
    star = rgb(236, 170, 40)
    i.fill(12, 0, 12, 4, star)
    i.fill(10, 2, 14, 2, star)
    return i


def application():
    i = Icon()
    i.box(0, 2, 15, 13, rgb(238, 241, 245))
    i.fill(1, 3, 14, 5, rgb(70, 120, 190))
    i.hline(1, 14, 6, INK)
    i.box(3, 8, 7, 11, rgb(250, 250, 250))
    i.hline(9, 12, 9, rgb(120, 128, 138))
    i.hline(9, 12, 11, rgb(120, 128, 138))
    return i


def collective():
    i = Icon()
    back = rgb(182, 160, 214)
    i.box(5, 0, 15, 11, back)
    i.box(3, 2, 13, 13, rgb(210, 196, 232))
    i.box(1, 4, 11, 15, PAPER)
    return patcher_mark_small(i, rgb(140, 100, 196))


def patcher_mark_small(i, accent):
    i.box(3, 6, 6, 8, accent)
    i.box(6, 11, 9, 13, accent)
    i.line(4, 9, 7, 10, INK)
    return i


def case(stripe):
    """A case with a handle: the project and, with a zipper stripe, its archive."""
    i = Icon()
    i.frame(5, 1, 10, 3, INK)
    i.box(0, 3, 15, 14, rgb(232, 160, 72))
    i.hline(1, 14, 7, rgb(190, 112, 40))
    i.fill(7, 6, 8, 8, INK)
    if stripe:
        for y in range(4, 14, 2):
            i.hline(7, 8, y, rgb(250, 236, 200))
    return i


def project():
    return case(False)


def projectarchive():
    return case(True)


def folder():
    i = Icon()
    tab = rgb(230, 190, 90)
    i.box(0, 2, 6, 4, tab)
    i.box(0, 4, 15, 14, rgb(246, 208, 110))
    i.hline(1, 14, 5, rgb(252, 230, 160))
    return i


def bogus():
    i = page(rgb(160, 160, 160))
    x = rgb(206, 52, 52)
    for k in range(6):
        i.dot(5 + k, 6 + k, x)
        i.dot(6 + k, 6 + k, x)
        i.dot(10 - k, 6 + k, x)
        i.dot(11 - k, 6 + k, x)
    return i


def clipping():
    i = patcher_mark(page(), rgb(150, 170, 196))
    cut = rgb(220, 120, 40)
    for x in range(3, 13, 3):
        i.hline(x, x + 1, 9, cut)
    return i


def audiofile():
    i = page()
    w = rgb(30, 150, 160)
    for x, h in zip(range(4, 12), (1, 3, 5, 2, 4, 5, 2, 1)):
        i.vline(x, 9 - h, 9 + h, w)
    return i


def moviefile():
    i = page()
    i.fill(4, 4, 11, 13, rgb(60, 64, 72))
    for y in range(5, 13, 2):
        i.dot(4, y, PAPER)
        i.dot(11, y, PAPER)
    i.fill(6, 6, 9, 11, rgb(120, 170, 230))
    return i


def imagefile():
    i = page()
    i.fill(4, 5, 11, 13, rgb(190, 224, 250))
    i.disc(9.5, 7.5, 1.5, rgb(246, 200, 40))
    hill = rgb(70, 160, 80)
    for k in range(4):
        i.hline(6 - k, 6 + k, 10 + k, hill)
    i.hline(4, 11, 13, hill)
    return i


def vectorimagefile():
    i = page()
    pen = rgb(196, 60, 160)
    i.line(4, 13, 7, 5, pen)
    i.line(7, 5, 11, 13, pen)
    i.line(5, 10, 10, 10, pen)
    i.box(6, 4, 8, 6, PAPER, pen)
    return i


def material():
    i = page()
    i.disc(8, 9.5, 3.5, rgb(96, 130, 200))
    i.disc(7, 8.5, 1.5, rgb(200, 220, 250))
    return i


def model():
    i = page()
    edge = rgb(70, 110, 170)
    i.frame(4, 7, 9, 12, edge)
    i.frame(6, 5, 11, 10, edge)
    for dx, dy in ((4, 7), (9, 7), (4, 12), (9, 12)):
        i.line(dx, dy, dx + 2, dy - 2, edge)
    return i


def xmlfile():
    i = page()
    c = rgb(220, 110, 40)
    for k in range(3):
        i.dot(6 - k, 9 - k, c)
        i.dot(6 - k, 9 + k, c)
        i.dot(9 + k, 9 - k, c)
        i.dot(9 + k, 9 + k, c)
    return i


def lua():
    i = page()
    i.disc(8, 9.5, 3.5, rgb(40, 60, 140))
    i.disc(9.5, 8, 1.3, PAPER)
    return i


def shader():
    i = page()
    for y in range(5, 14):
        for x in range(4, 12):
            i.dot(x, y, (60 + 20 * (x - 4), 90 + 16 * (y - 5), 200 - 10 * (x - 4), 255))
    return i


def audioplugin():
    i = Icon()
    body = rgb(30, 150, 160)
    i.box(3, 5, 12, 13, body)
    i.fill(5, 1, 6, 4, INK)
    i.fill(9, 1, 10, 4, INK)
    i.vline(7, 14, 15, INK)
    i.vline(8, 14, 15, INK)
    return i


KINDS = {
    # the kinds the file-type table maps suffixes to
    "textfile": textfile,
    "object": obj,
    "application": application,
    "patcher": patcher,
    "collective": collective,
    "helpfile": helpfile,
    "project": project,
    "projectarchive": projectarchive,
    # the kinds a file without a mapping takes, and the icon of no kind at all
    "file": plainfile,
    "folder": folder,
    "bogus": bogus,
    # the roles lists and drags show, and the kinds projects file under their categories
    "prototype": prototype,
    "clipping": clipping,
    "audiofile": audiofile,
    "moviefile": moviefile,
    "imagefile": imagefile,
    "vectorimagefile": vectorimagefile,
    "audioplugin": audioplugin,
    "javascript": lambda: braces(page(), rgb(210, 160, 20)),
    "java": lambda: braces(page(), rgb(170, 80, 50)),
    "json": lambda: braces(page(), rgb(60, 140, 90)),
    "lua": lua,
    "shader": shader,
    "zifdsp": lambda: patcher_mark(page(), rgb(236, 140, 60)),
    "zifqom": lambda: patcher_mark(page(), rgb(150, 100, 200)),
    "xmlfile": xmlfile,
    "material": material,
    "model": model,
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "resources", "interfaces", "fileicons")
    os.makedirs(out, exist_ok=True)
    for kind, draw in KINDS.items():
        with open(os.path.join(out, kind + "_icon.png"), "wb") as f:
            f.write(draw().png())
    return 0


if __name__ == "__main__":
    sys.exit(main())
