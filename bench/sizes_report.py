#!/usr/bin/env python3
"""Merges the figures orvane_bench_sizes wrote for each build (one TSV file) into one report,
report.md, and three plots drawn from the same numbers: scaling.svg (milliseconds per megapixel
against image size, over the series of one texture), parallel.svg (the parallel road's speed-up
over one thread against its threads, one line per large image, one panel per build that has the
road) and threads.svg (throughput against the number of loads at once on as many cores, with
automatic threads and with Threads = 1). Only the standard library.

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


def names_of(rows):
    names = []
    for name, _ in rows:
        if name not in names:
            names.append(name)
    return names


def thread_table(rows, builds):
    """One row per set and build: for each N, the MP/s of N loads at once with the build's own
    options (automatic threads), with Threads = 1, and the ratio of the two; libpng's MP/s last."""
    counts = sorted({int(x) for _, x in rows})
    head = ["set", "decoder"]
    for n in counts:
        loads = f"{n} load{'s' if n > 1 else ''}"
        head += [f"{loads} auto MP/s", f"{loads} Threads=1", f"{loads} auto / 1"]
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for name in names_of(rows):
        for series in builds + ["libpng"]:
            cells = [name, series]
            have = False
            for n in counts:
                row = rows.get((name, float(n)), {})
                auto = row.get(series)
                one = row.get(f"threads1@{series}")
                have = have or auto is not None
                cells += [f"{auto:.1f}" if auto is not None else "-",
                          f"{one:.1f}" if one is not None else "-", ratio(auto, one)]
            if have:
                out.append("| " + " | ".join(cells) + " |")
    return out


def parallel_table(rows, parts, cpu, megapixels, builds):
    """One row per large image and build with the road: the ms of the bitmap built with N threads
    on N cores, its speed-up over one thread, its CPU time over one thread's, the parts inflated
    where the road was taken, and the automatic choice (x = 0) last."""
    counts = sorted({int(x) for _, x in rows if x > 0})
    head = ["image", "MP", "build"] + [f"{n} thread{'s' if n > 1 else ''}" for n in counts] + ["automatic"]
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for name in names_of(rows):
        for build in builds:
            one = rows.get((name, 1.0), {}).get(build)
            one_cpu = cpu.get((name, 1.0), {}).get(build)
            if one is None:
                continue
            cells = [name, f"{megapixels.get(name, 0):.2f}", build]
            for n in counts + [0]:
                ms = rows.get((name, float(n)), {}).get(build)
                count = parts.get((name, float(n)), {}).get(build, 0)
                busy = cpu.get((name, float(n)), {}).get(build)
                cell = "-"
                if ms is not None:
                    cell = f"{ms:.1f} ms, {ratio(one, ms)}, cpu {ratio(busy, one_cpu)}"
                    cell += f" ({count:.0f} parts)" if count else ""
                cells.append(cell)
            out.append("| " + " | ".join(cells) + " |")
    return out


class Plot:
    """One panel of an SVG: axes, ticks, lines with markers and a legend."""

    def __init__(self, x0, y0, width, height, title, xlabel, ylabel, xlog):
        self.box = (x0, y0, width, height)
        self.title, self.xlabel, self.ylabel, self.xlog = title, xlabel, ylabel, xlog
        self.lines = []

    def add(self, label, points, dashed=False, colour=None):
        if points:
            self.lines.append((label, sorted(points), dashed, colour))

    def svg(self):
        x0, y0, w, h = self.box
        xs = [p[0] for _, pts, _, _ in self.lines for p in pts]
        ys = [p[1] for _, pts, _, _ in self.lines for p in pts]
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
        for i, (label, pts, dashed, colour) in enumerate(self.lines):
            colour = colour or COLOURS[i % len(COLOURS)]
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
    parallel = rows.get("parallel", {})
    parts = rows.get("parallel-parts", {})
    without = [b for b in builds if b in rows.get("parallel-none", {}).get(("-", 0.0), {})]
    megapixels = {name: mp for name, mp in sizes}

    report = ["# Sizes and shapes", "", "Milliseconds per megapixel (medians). The peers' columns "
              f"are from the run of {builds[0]}; each ratio is taken within one build's run.", ""]
    report += size_table(sizes, builds)
    if parallel or without:
        report += ["", "The parallel road's scaling with cores: each large image's bitmap built "
                   "from its stored chunks with LoadOptions::Threads = N on N cores (medians), "
                   "its speed-up over Threads = 1 (the single-stream road on the caller's "
                   "thread), its CPU time (the process's, every thread) over Threads = 1's and the parts "
                   "inflated; automatic: the load's own choice on all the "
                   "cores.", ""]
        report += parallel_table(parallel, parts, rows.get("parallel-cpu", {}), megapixels,
                                 builds) if parallel else []
        if without:
            report += ["", "No parallel road in: " + ", ".join(without) + "."]
    if threads:
        report += ["", "Throughput of N loads at once on N cores, each on its own thread and "
                   "objects (MP/s), with the build's automatic threads and with Threads = 1:", ""]
        report += thread_table(threads, builds)
    report += ["", "Plots: scaling.svg (ms/MP against size), parallel.svg (the parallel road's "
               "speed-up against threads), threads.svg (throughput against loads at once)."]
    (out / "report.md").write_text("\n".join(report) + "\n")

    scaling = Plot(80, 50, 620, 380, "ms per megapixel, one texture at every size",
                   "megapixels (log scale)", "ms per MP", True)
    for series in builds + PEERS:
        points = [(mp, row[series]) for (name, mp), row in sizes.items()
                  if name.startswith("series/") and series in row]
        scaling.add(series, points, dashed=series in PEERS)
    write_svg(out / "scaling.svg", [scaling], 900, 500)

    written = [out / "report.md", out / "scaling.svg"]
    road_panels = []
    for build in builds:
        panel = Plot(80, 50 + 460 * len(road_panels), 620, 360,
                     f"parallel road: speed-up over 1 thread, {build}", "threads, on as many cores",
                     "speed-up", False)
        for name in names_of(parallel):
            one = parallel.get((name, 1.0), {}).get(build)
            points = [(x, one / row[build]) for (s, x), row in parallel.items()
                      if s == name and x > 0 and build in row and one]
            panel.add(name, points)
        if panel.lines:
            road_panels.append(panel)
    if road_panels:
        write_svg(out / "parallel.svg", road_panels, 1000, 460 * len(road_panels) + 20)
        written.append(out / "parallel.svg")

    panels = []
    for i, name in enumerate(names_of(threads)):
        panel = Plot(80, 50 + 460 * i, 620, 360, f"throughput: {name}", "loads at once, on as many cores",
                     "MP/s", False)
        for k, series in enumerate(builds + ["libpng"]):
            colour = COLOURS[k % len(COLOURS)]
            points = [(x, row[series]) for (s, x), row in threads.items() if s == name and series in row]
            panel.add(series, points, dashed=series == "libpng", colour=colour)
            one = f"threads1@{series}"
            points = [(x, row[one]) for (s, x), row in threads.items() if s == name and one in row]
            panel.add(f"{series}, Threads=1", points, dashed=True, colour=colour)
        panels.append(panel)
    if panels:
        write_svg(out / "threads.svg", panels, 900, 460 * len(panels) + 20)
        written.append(out / "threads.svg")
    print("\n".join(report))
    print("\nwritten: " + ", ".join(str(w) for w in written))


if __name__ == "__main__":
    main()
