#!/usr/bin/env python3
"""Merges the figures orvane_bench_sizes wrote for each build (one TSV file) into one table,
report.md, and two plots drawn from the same numbers: scaling.svg (milliseconds per megapixel
against image size, over the series of one texture) and threads.svg (throughput against the
number of threads loading at once). Only the standard library.

Usage: sizes_report.py RESULTS.tsv OUT_FOLDER
"""

import math
import sys
from collections import defaultdict
from pathlib import Path

PEERS = ["libpng", "isal-floor"]
COLOURS = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#7f7f7f", "#ff7f0e"]


def read(path):
    """{table: {(set, x): {series: value}}}, and the builds in order. A build's own figures are
    under its name, the peers' figures of its run under "PEER@BUILD", and the peers' figures of
    the first build's run under the peer's name alone: ratios are only ever taken within a run."""
    rows = defaultdict(lambda: defaultdict(dict))
    builds = []
    for line in Path(path).read_text().splitlines():
        table, build, name, x, who, value = line.split("\t")
        if build not in builds:
            builds.append(build)
        row = rows[table][(name, float(x))]
        if who == "orvane":
            row[build] = float(value)
        else:
            row[f"{who}@{build}"] = float(value)
            if build == builds[0]:
                row[who] = float(value)
    return rows, builds


def ratio(numerator, denominator):
    return f"{numerator / denominator:.2f}x" if numerator and denominator else "-"


def size_table(rows, builds):
    head = ["set / image", "MP"] + [f"{b} ms/MP" for b in builds] + [f"{p} ms/MP" for p in PEERS]
    head += [f"{b} / floor" for b in builds] + [f"libpng / {b}" for b in builds]
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for (name, mp), row in rows.items():
        cells = [name, f"{mp:.2f}"]
        cells += [f"{row[b]:.2f}" if b in row else "-" for b in builds + PEERS]
        cells += [ratio(row.get(b), row.get(f"isal-floor@{b}")) for b in builds]
        cells += [ratio(row.get(f"libpng@{b}"), row.get(b)) for b in builds]
        out.append("| " + " | ".join(cells) + " |")
    return out


def thread_table(rows, builds):
    counts = sorted({int(x) for _, x in rows})
    head = ["set", "decoder"] + [f"{n} threads MP/s" for n in counts]
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    sets = []
    for name, _ in rows:
        if name not in sets:
            sets.append(name)
    for name in sets:
        for series in builds + ["libpng"]:
            cells = [name, series]
            have = False
            for n in counts:
                value = rows.get((name, float(n)), {}).get(series)
                have = have or value is not None
                cells.append(f"{value:.1f}" if value is not None else "-")
            if have:
                out.append("| " + " | ".join(cells) + " |")
    return out


class Plot:
    """One panel of an SVG: axes, ticks, lines with markers and a legend."""

    def __init__(self, x0, y0, width, height, title, xlabel, ylabel, xlog):
        self.box = (x0, y0, width, height)
        self.title, self.xlabel, self.ylabel, self.xlog = title, xlabel, ylabel, xlog
        self.lines = []

    def add(self, label, points, dashed=False):
        if points:
            self.lines.append((label, sorted(points), dashed))

    def svg(self):
        x0, y0, w, h = self.box
        xs = [p[0] for _, pts, _ in self.lines for p in pts]
        ys = [p[1] for _, pts, _ in self.lines for p in pts]
        if not xs:
            return []
        fx = (lambda v: math.log10(v)) if self.xlog else (lambda v: v)
        lo, hi = fx(min(xs)), fx(max(xs))
        if hi == lo:
            hi = lo + 1
        top = max(ys) * 1.1
        px = lambda v: x0 + (fx(v) - lo) / (hi - lo) * w
        py = lambda v: y0 + h - v / top * h
        parts = [
            f'<text x="{x0 + w / 2}" y="{y0 - 12}" text-anchor="middle" font-size="15">{self.title}</text>',
            f'<rect x="{x0}" y="{y0}" width="{w}" height="{h}" fill="none" stroke="#444"/>',
            f'<text x="{x0 + w / 2}" y="{y0 + h + 40}" text-anchor="middle">{self.xlabel}</text>',
            f'<text transform="translate({x0 - 48},{y0 + h / 2}) rotate(-90)" text-anchor="middle">{self.ylabel}</text>',
        ]
        for v in sorted(set(xs)):
            parts.append(f'<line x1="{px(v):.1f}" y1="{y0 + h}" x2="{px(v):.1f}" y2="{y0 + h + 5}" stroke="#444"/>')
            parts.append(f'<text x="{px(v):.1f}" y="{y0 + h + 20}" text-anchor="middle" font-size="11">{v:g}</text>')
        step = 10 ** math.floor(math.log10(top / 5)) if top > 0 else 1
        for m in (1, 2, 5):
            if top / (step * m) <= 8:
                step *= m
                break
        v = 0.0
        while v <= top:
            parts.append(f'<line x1="{x0}" y1="{py(v):.1f}" x2="{x0 + w}" y2="{py(v):.1f}" stroke="#ddd"/>')
            parts.append(f'<text x="{x0 - 6}" y="{py(v) + 4:.1f}" text-anchor="end" font-size="11">{v:g}</text>')
            v += step
        for i, (label, pts, dashed) in enumerate(self.lines):
            colour = COLOURS[i % len(COLOURS)]
            path = " ".join(f"{px(x):.1f},{py(y):.1f}" for x, y in pts)
            dash = ' stroke-dasharray="6,4"' if dashed else ""
            parts.append(f'<polyline points="{path}" fill="none" stroke="{colour}" stroke-width="2"{dash}/>')
            for x, y in pts:
                parts.append(f'<circle cx="{px(x):.1f}" cy="{py(y):.1f}" r="3" fill="{colour}"/>')
            ly = y0 + 16 + 18 * i
            parts.append(f'<line x1="{x0 + w + 16}" y1="{ly}" x2="{x0 + w + 40}" y2="{ly}" stroke="{colour}" stroke-width="2"{dash}/>')
            parts.append(f'<text x="{x0 + w + 46}" y="{ly + 4}" font-size="12">{label}</text>')
        return parts


def write_svg(path, panels, width, height):
    body = [p for panel in panels for p in panel.svg()]
    path.write_text(
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'font-family="sans-serif" font-size="13">\n<rect width="100%" height="100%" fill="white"/>\n'
        + "\n".join(body) + "\n</svg>\n")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rows, builds = read(sys.argv[1])
    out = Path(sys.argv[2])
    sizes = rows.get("size", {})
    threads = rows.get("threads", {})

    report = ["# Sizes and shapes", "", "Milliseconds per megapixel (medians). The peers' columns "
              f"are from the run of {builds[0]}; each ratio is taken within one build's run.", ""]
    report += size_table(sizes, builds)
    if threads:
        report += ["", "Throughput of N threads, each loading on its own objects (MP/s):", ""]
        report += thread_table(threads, builds)
    report += ["", "Plots: scaling.svg (ms/MP against size), threads.svg (throughput against threads)."]
    (out / "report.md").write_text("\n".join(report) + "\n")

    scaling = Plot(80, 50, 620, 380, "ms per megapixel, one texture at every size",
                   "megapixels (log scale)", "ms per MP", True)
    for series in builds + PEERS:
        points = [(mp, row[series]) for (name, mp), row in sizes.items()
                  if name.startswith("series/") and series in row]
        scaling.add(series, points, dashed=series in PEERS)
    write_svg(out / "scaling.svg", [scaling], 900, 500)

    sets = []
    for name, _ in threads:
        if name not in sets:
            sets.append(name)
    panels = []
    for i, name in enumerate(sets):
        panel = Plot(80, 50 + 460 * i, 620, 360, f"throughput: {name}", "threads loading at once",
                     "MP/s", False)
        for series in builds + ["libpng"]:
            points = [(x, row[series]) for (s, x), row in threads.items() if s == name and series in row]
            panel.add(series, points, dashed=series == "libpng")
        panels.append(panel)
    if panels:
        write_svg(out / "threads.svg", panels, 900, 460 * len(panels) + 20)
    print("\n".join(report))
    print(f"\nwritten: {out / 'report.md'}, {out / 'scaling.svg'}" +
          (f", {out / 'threads.svg'}" if panels else ""))


if __name__ == "__main__":
    main()
