#!/usr/bin/env python3
"""Draws Talvera Phone's artwork: a white phone handset on a rounded blue-to-teal square.

One geometry feeds both outputs: the SVG files are written from it, and the bitmaps are
rendered from the same shapes as signed distance fields with one pixel of anti-aliasing.
Only the standard library is used, so the output is the same on every machine.

Writes ui/public/{favicon.svg,icons.svg,favicon.png,icon.png} and host/qt/resources/icon-32.rgba
(32 x 32 straight RGBA, 4096 bytes: the window and tray icon compiled into the host).
Run it from anywhere: python3 ui/artwork/make-artwork.py

With --hicolor DIR --name NAME it writes only the desktop icons instead, in the hicolor theme's
layout: DIR/<n>x<n>/apps/NAME.png at the usual sizes and DIR/scalable/apps/NAME.svg.
"""

import argparse
import math
import struct
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PUBLIC = ROOT / "ui" / "public"
HOST_RESOURCES = ROOT / "host" / "qt" / "resources"

SIZE = 512  # design grid
CORNER = 112
TOP_LEFT_COLOUR = (0x25, 0x63, 0xEB)  # calm blue
BOTTOM_RIGHT_COLOUR = (0x0D, 0x94, 0x88)  # teal
GLYPH_COLOUR = (0xFF, 0xFF, 0xFF)

# The handset: a thick arc (the handle) whose two ends carry cups facing the arc's centre.
ARC_CENTRE = (340.0, 172.0)
ARC_RADIUS = 206.0
ARC_FROM, ARC_TO = 106.0, 164.0  # degrees, y pointing down; the cups sit at both ends
HANDLE_WIDTH = 62.0
CUP_ALONG = 110.0  # cup size along the arc
CUP_DEPTH = 112.0  # cup size towards the centre
CUP_ROUNDING = 30.0


def polar(degrees, radius):
    a = math.radians(degrees)
    return ARC_CENTRE[0] + radius * math.cos(a), ARC_CENTRE[1] + radius * math.sin(a)


def cups():
    """Each cup as (centre x, centre y, rotation in degrees): long side pointing at the arc centre."""
    outer = ARC_RADIUS + HANDLE_WIDTH / 2
    middle = outer - CUP_DEPTH / 2
    result = []
    for degrees in (ARC_FROM, ARC_TO):
        x, y = polar(degrees, middle)
        result.append((x, y, degrees))
    return result


# ---------------------------------------------------------------- signed distances (design units)


def sd_rounded_box(px, py, cx, cy, half_w, half_h, radius):
    qx = abs(px - cx) - half_w + radius
    qy = abs(py - cy) - half_h + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def sd_handle(px, py):
    dx, dy = px - ARC_CENTRE[0], py - ARC_CENTRE[1]
    angle = math.degrees(math.atan2(dy, dx)) % 360.0
    if ARC_FROM <= angle <= ARC_TO:
        return abs(math.hypot(dx, dy) - ARC_RADIUS) - HANDLE_WIDTH / 2
    ends = (polar(ARC_FROM, ARC_RADIUS), polar(ARC_TO, ARC_RADIUS))
    return min(math.hypot(px - ex, py - ey) for ex, ey in ends) - HANDLE_WIDTH / 2


def sd_cup(px, py, cup):
    cx, cy, degrees = cup
    a = math.radians(degrees)
    # into the cup's own frame: u along the radius, v along the arc
    u = (px - cx) * math.cos(a) + (py - cy) * math.sin(a)
    v = -(px - cx) * math.sin(a) + (py - cy) * math.cos(a)
    return sd_rounded_box(u, v, 0.0, 0.0, CUP_DEPTH / 2, CUP_ALONG / 2, CUP_ROUNDING)


def sd_glyph(px, py, offset):
    px, py = px - offset[0], py - offset[1]
    return min([sd_handle(px, py)] + [sd_cup(px, py, cup) for cup in cups()])


def glyph_offset():
    """Moves the handset so its bounding box sits in the middle of the square."""
    xs, ys = [], []
    step = 2
    for y in range(0, SIZE, step):
        for x in range(0, SIZE, step):
            if sd_glyph(x, y, (0, 0)) <= 0:
                xs.append(x)
                ys.append(y)
    return (SIZE - max(xs) - min(xs)) / 2, (SIZE - max(ys) - min(ys)) / 2


# ---------------------------------------------------------------- rendering


def coverage(distance, pixel):
    return min(max(0.5 - distance / pixel, 0.0), 1.0)


def render(size, offset):
    """Straight (not premultiplied) RGBA rows of the icon at size x size pixels."""
    scale = SIZE / size
    rows = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            x, y = (i + 0.5) * scale, (j + 0.5) * scale
            t = min(max((x + y) / (2 * SIZE), 0.0), 1.0)
            background = [a + (b - a) * t for a, b in zip(TOP_LEFT_COLOUR, BOTTOM_RIGHT_COLOUR)]
            half = SIZE / 2
            alpha = coverage(sd_rounded_box(x, y, half, half, half, half, CORNER), scale)
            g = coverage(sd_glyph(x, y, offset), scale)
            colour = [bg + (fg - bg) * g for bg, fg in zip(background, GLYPH_COLOUR)]
            row += bytes(round(c) for c in colour) + bytes([round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


# ---------------------------------------------------------------- SVG


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


def f(value):
    return ("%.1f" % value).rstrip("0").rstrip(".")


def svg_glyph(offset, fill):
    x0, y0 = polar(ARC_FROM, ARC_RADIUS)
    x1, y1 = polar(ARC_TO, ARC_RADIUS)
    parts = [
        f'<g transform="translate({f(offset[0])} {f(offset[1])})" fill="{fill}">',
        f'<path d="M{f(x0)} {f(y0)}A{f(ARC_RADIUS)} {f(ARC_RADIUS)} 0 0 1 {f(x1)} {f(y1)}" '
        f'fill="none" stroke="{fill}" stroke-width="{f(HANDLE_WIDTH)}" stroke-linecap="round"/>',
    ]
    for cx, cy, degrees in cups():
        parts.append(
            f'<rect x="{f(cx - CUP_DEPTH / 2)}" y="{f(cy - CUP_ALONG / 2)}" '
            f'width="{f(CUP_DEPTH)}" height="{f(CUP_ALONG)}" rx="{f(CUP_ROUNDING)}" '
            f'transform="rotate({f(degrees)} {f(cx)} {f(cy)})"/>'
        )
    parts.append("</g>")
    return "".join(parts)


def svg_background(gradient_id):
    return (
        f'<defs><linearGradient id="{gradient_id}" x1="0" y1="0" x2="1" y2="1">'
        f'<stop offset="0" stop-color="{hex_colour(TOP_LEFT_COLOUR)}"/>'
        f'<stop offset="1" stop-color="{hex_colour(BOTTOM_RIGHT_COLOUR)}"/>'
        f"</linearGradient></defs>"
        f'<rect width="{SIZE}" height="{SIZE}" rx="{CORNER}" fill="url(#{gradient_id})"/>'
    )


def svg_waves(offset):
    """Two short arcs beside the handset's earpiece: the ringing sign."""
    cx, cy = ARC_CENTRE[0] + offset[0] - 20, ARC_CENTRE[1] + offset[1] + 20
    arcs = []
    for radius in (70, 130):
        a0, a1 = math.radians(-80), math.radians(-10)
        x0, y0 = cx + radius * math.cos(a0), cy + radius * math.sin(a0)
        x1, y1 = cx + radius * math.cos(a1), cy + radius * math.sin(a1)
        arcs.append(
            f'<path d="M{f(x0)} {f(y0)}A{radius} {radius} 0 0 1 {f(x1)} {f(y1)}" fill="none" '
            f'stroke="currentColor" stroke-width="34" stroke-linecap="round"/>'
        )
    return "".join(arcs)


def favicon_svg(offset):
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
        f'viewBox="0 0 {SIZE} {SIZE}">'
        + svg_background("talvera-bg")
        + svg_glyph(offset, hex_colour(GLYPH_COLOUR))
        + "</svg>\n"
    )


def sprite_svg(offset):
    """Symbols: the full logo, the bare handset and the ringing handset (currentColor)."""
    box = f'viewBox="0 0 {SIZE} {SIZE}"'
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" style="display:none">\n'
        f'<symbol id="logo" {box}>{svg_background("logo-bg")}'
        f"{svg_glyph(offset, hex_colour(GLYPH_COLOUR))}</symbol>\n"
        f'<symbol id="handset" {box}>{svg_glyph(offset, "currentColor")}</symbol>\n'
        f'<symbol id="ringing" {box}>{svg_glyph(offset, "currentColor")}{svg_waves(offset)}</symbol>\n'
        "</svg>\n"
    )


HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)


def write_hicolor(folder, name, offset):
    for size in HICOLOR_SIZES:
        apps = folder / f"{size}x{size}" / "apps"
        apps.mkdir(parents=True, exist_ok=True)
        (apps / f"{name}.png").write_bytes(png(render(size, offset), size))
    scalable = folder / "scalable" / "apps"
    scalable.mkdir(parents=True, exist_ok=True)
    (scalable / f"{name}.svg").write_text(favicon_svg(offset))


def main():
    parser = argparse.ArgumentParser(description="Draws Talvera Phone's artwork.")
    parser.add_argument("--hicolor", type=Path, help="write the desktop icons into this folder")
    parser.add_argument("--name", default="com.talvera.phone", help="the icons' file name")
    options = parser.parse_args()
    offset = glyph_offset()
    if options.hicolor:
        write_hicolor(options.hicolor, options.name, offset)
        return
    PUBLIC.mkdir(parents=True, exist_ok=True)
    HOST_RESOURCES.mkdir(parents=True, exist_ok=True)
    (PUBLIC / "favicon.svg").write_text(favicon_svg(offset))
    (PUBLIC / "icons.svg").write_text(sprite_svg(offset))
    (PUBLIC / "favicon.png").write_bytes(png(render(32, offset), 32))
    (PUBLIC / "icon.png").write_bytes(png(render(512, offset), 512))
    rgba = b"".join(render(32, offset))
    assert len(rgba) == 32 * 32 * 4
    (HOST_RESOURCES / "icon-32.rgba").write_bytes(rgba)


if __name__ == "__main__":
    main()
