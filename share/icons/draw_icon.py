#!/usr/bin/env python3
"""Draws the program icon and renders its PNG sizes.

A paving as the paver makes it: boxes that lie wholly inside a band around a sine curve are kept
whole, boxes on the band's border are halved down to a smallest size, boxes outside are dropped;
the curve is drawn on top. Writes hicolor/scalable/apps/morvelle.svg, then renders the PNGs of
the hicolor sizes with rsvg-convert (librsvg2-bin). The results are committed, so the build
needs neither this script nor the renderer.
"""
import math
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SVG = os.path.join(HERE, "hicolor/scalable/apps/morvelle.svg")
SIZES = (16, 32, 48, 64, 128, 256)
BAND = 34  # half-height of the band around the curve, in pixels of the 256-pixel canvas
CELL = 56  # size of the first boxes; 4 of them span the canvas inside its margin
SMALLEST = 7


def curve(x):
    return 128 - 58 * math.sin((x - 24) / 208 * 2 * math.pi * 0.95 + 0.3)


def classify(x0, y0, size):
    """'inside' the band, 'outside' it, or 'border' (the curve sampled finely over the box)."""
    ys = [curve(x0 + size * i / 16) for i in range(17)]
    lo, hi = min(ys), max(ys)
    if y0 >= hi - BAND and y0 + size <= lo + BAND:
        return "inside"
    if y0 > hi + BAND or y0 + size < lo - BAND:
        return "outside"
    return "border"


def pave(x0, y0, size, boxes):
    kind = classify(x0, y0, size)
    if kind == "outside":
        return
    if kind == "inside" or size <= SMALLEST:
        boxes.append((x0, y0, size, kind))
        return
    half = size / 2
    for dx in (0, half):
        for dy in (0, half):
            pave(x0 + dx, y0 + dy, half, boxes)


def svg():
    boxes = []
    for x in range(16, 240, CELL):
        for y in range(16, 240, CELL):
            pave(x, y, CELL, boxes)
    lines = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        "  <title>Morvelle</title>",
        '  <rect x="8" y="8" width="240" height="240" rx="36" fill="#1d3557"/>',
        '  <g stroke="#1d3557" stroke-width="1.5">',
    ]
    for x, y, size, kind in boxes:
        fill = "#f1c453" if kind == "inside" else "#a8dadc"
        lines.append(f'    <rect x="{x:g}" y="{y:g}" width="{size:g}" height="{size:g}" '
                     f'fill="{fill}"/>')
    lines.append("  </g>")
    points = " ".join(f"{x},{curve(x):.1f}" for x in range(20, 237, 4))
    lines.append(f'  <polyline points="{points}" fill="none" stroke="#e63946" stroke-width="7" '
                 'stroke-linecap="round" stroke-linejoin="round"/>')
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def main():
    with open(SVG, "w", encoding="utf-8") as f:
        f.write(svg())
    for n in SIZES:
        folder = os.path.join(HERE, f"hicolor/{n}x{n}/apps")
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["rsvg-convert", "-w", str(n), "-h", str(n), SVG, "-o",
                        os.path.join(folder, "morvelle.png")], check=True)


if __name__ == "__main__":
    main()
