#!/usr/bin/env python3
"""Draws the pictures of the five characters and writes the README's preset and auto gain tables,
from the built program (orlant-measure, which runs the product library): scripts/figures runs it.

  characters-curves.png    each character's curve at saturation 0, 0.25, 0.5, 0.75 and 1
  characters-spectra.png   a 1 kHz sine at -12 dBFS through each character at saturation 0.5,
                           at 44.1 kHz: harmonics, and what folds back between them
  README.md                the preset table and the auto gain table, each between its two
                           marker lines
"""

import argparse
import csv
import io
import json
import os
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy  # noqa: E402

SPECTRUM_RATE = 44100  # 1 kHz does not divide it, so what folds back lands between the harmonics
SPECTRUM_SATURATION = 0.5
TABLE_START = "<!-- preset table: made by scripts/figures from presets/factory.json and the build -->"
TABLE_END = "<!-- end of preset table -->"
AUTO_GAIN_START = "<!-- auto gain table: made by scripts/figures from the build -->"
AUTO_GAIN_END = "<!-- end of auto gain table -->"

# Figures that come out the same, byte for byte, from the same build.
STYLE = {"font.family": "DejaVu Sans", "font.size": 9, "axes.grid": True, "grid.alpha": 0.3,
         "svg.hashsalt": "orlant", "savefig.dpi": 110}


def measure(tool, *args):
    return subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout


def save(figure, path):
    figure.savefig(path, metadata={"Software": None})
    plt.close(figure)
    print("wrote", path)


def characters(tool):
    """Each character's name and the colour the editor's light theme gives it, in choice order."""
    rows = csv.DictReader(io.StringIO(measure(tool, "modes")), delimiter="\t")
    return {r["mode"]: r["colour"] for r in rows}


def draw_curves(tool, path):
    colours = characters(tool)
    rows = list(csv.DictReader(io.StringIO(measure(tool, "curves")), delimiter="\t"))
    figure, axes = plt.subplots(1, len(colours), figsize=(2.6 * len(colours), 3.0), sharey=True)
    for axis, mode in zip(axes, colours):
        for saturation in ["0", "0.25", "0.5", "0.75", "1"]:
            points = [(float(r["input"]), float(r["output"])) for r in rows
                      if r["mode"] == mode and r["saturation"] == saturation]
            x, y = zip(*points)
            shade = 0.35 + 0.65 * float(saturation)
            axis.plot(x, y, color=colours[mode], alpha=shade, linewidth=1.4, label=saturation)
        axis.set_title(mode, color=colours[mode], fontweight="bold")
        axis.set_xlim(-1.5, 1.5)
        axis.set_ylim(-1.1, 1.1)
        axis.set_xticks([-1, 0, 1])
        axis.set_xlabel("input")
        axis.set_aspect("equal")
    axes[0].set_ylabel("output")
    axes[-1].legend(title="saturation", fontsize=7, title_fontsize=7, loc="lower right")
    figure.suptitle("The characters' curves (odd/even 0), darker as the saturation rises", fontsize=10)
    figure.tight_layout()
    save(figure, path)


def draw_spectra(tool, path):
    colours = characters(tool)
    figure, axes = plt.subplots(1, len(colours), figsize=(2.6 * len(colours), 3.0), sharey=True)
    with tempfile.TemporaryDirectory() as folder:
        for axis, mode in zip(axes, colours):
            raw = os.path.join(folder, mode + ".f32")
            measure(tool, "sine", mode, str(SPECTRUM_SATURATION), str(SPECTRUM_RATE), raw)
            samples = numpy.fromfile(raw, dtype=numpy.float32).astype(numpy.float64)
            # One second: every component, harmonic or folded back, sits exactly on a 1 Hz bin.
            level = numpy.abs(numpy.fft.rfft(samples)) * 2.0 / len(samples)
            db = 20.0 * numpy.log10(numpy.maximum(level, 1e-12))
            frequency = numpy.arange(len(db)) * SPECTRUM_RATE / len(samples)
            harmonic = (numpy.arange(len(db)) % 1000 == 0) & (frequency > 0)
            other = ~harmonic & (db > -150.0) & (frequency > 20)
            axis.vlines(frequency[harmonic] / 1000, -160, db[harmonic], color=colours[mode], linewidth=1.6, label="harmonics")
            axis.vlines(frequency[other] / 1000, -160, db[other], color="#555555", linewidth=0.8, label="folded back")
            axis.set_title(mode, color=colours[mode], fontweight="bold")
            axis.set_xlim(0, SPECTRUM_RATE / 2000)
            axis.set_xticks([0, 5, 10, 15, 20])
            axis.set_ylim(-160, 5)
            axis.set_xlabel("kHz")
    axes[0].set_ylabel("dBFS")
    axes[-1].legend(fontsize=7, loc="upper right")
    figure.suptitle("A 1 kHz sine at -12 dBFS through each character, saturation %g, glue off, at %.1f kHz"
                    % (SPECTRUM_SATURATION, SPECTRUM_RATE / 1000), fontsize=10)
    figure.tight_layout()
    save(figure, path)


def preset_table(tool, source):
    with open(source) as f:
        bank = json.load(f)["presets"]
    figures = {r["name"]: r for r in csv.DictReader(io.StringIO(measure(tool, "presets")), delimiter="\t")}
    lines = ["| Preset | Character | What it is for | Loudness change, pink noise | Loudness change, drums | THD+N, 1 kHz at -18 dBFS |",
             "|---|---|---|---|---|---|"]
    for preset in bank:
        f = figures[preset["name"]]
        lines.append("| %s | %s | %s | %+.1f LU | %+.1f LU | %s %% |" % (
            preset["name"], preset["saturationMode"], preset["description"],
            float(f["pink LU"]), float(f["drums LU"]), f["THD+N %"]))
    return "\n".join(lines)


def auto_gain_table(tool):
    rows = list(csv.DictReader(io.StringIO(measure(tool, "autogain")), delimiter="\t"))
    saturations = list(dict.fromkeys(r["saturation"] for r in rows))
    lines = ["| mode | " + " | ".join(saturations) + " |", "|---|" + "---|" * len(saturations)]
    for mode in dict.fromkeys(r["mode"] for r in rows):
        cells = ["±%.1f" % float(r["worst LU"]) for r in rows if r["mode"] == mode]
        lines.append("| %s | %s |" % (mode, " | ".join(cells)))
    return "\n".join(lines)


def write_table(readme, table, start_marker, end_marker, name):
    with open(readme) as f:
        text = f.read()
    start, end = text.find(start_marker), text.find(end_marker)
    if start < 0 or end < start:
        sys.exit("figures: %s has no %s markers" % (readme, name))
    updated = text[:start] + start_marker + "\n\n" + table + "\n\n" + text[end:]
    if updated != text:
        with open(readme, "w") as f:
            f.write(updated)
        print("updated the %s in" % name, readme)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--measure", required=True, help="the built orlant-measure")
    parser.add_argument("--root", required=True, help="the repository")
    args = parser.parse_args()

    plt.rcParams.update(STYLE)
    docs = os.path.join(args.root, "docs")
    draw_curves(args.measure, os.path.join(docs, "characters-curves.png"))
    draw_spectra(args.measure, os.path.join(docs, "characters-spectra.png"))
    readme = os.path.join(args.root, "README.md")
    write_table(readme, preset_table(args.measure, os.path.join(args.root, "presets", "factory.json")),
                TABLE_START, TABLE_END, "preset table")
    write_table(readme, auto_gain_table(args.measure), AUTO_GAIN_START, AUTO_GAIN_END, "auto gain table")


if __name__ == "__main__":
    main()
