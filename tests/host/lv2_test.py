#!/usr/bin/env python3
"""The LV2 bundle as hosts outside JUCE see it.

bundle: lilv's own tools list it, the URI in the manifest is the one compiled into the binary,
        the parameters carry the right scale points, and lv2_validate finds nothing beyond the
        known quirks of JUCE's generated Turtle.
render: a test signal through the plugin in our lilv host agrees with orlant-render.
presets: lv2info and our lilv host list every factory preset of presets/factory.json; each one,
        applied through lilv's state API after the host has set the editor view, sets exactly its
        values and leaves the view, the plugin reports to the host what changed, and it sounds as
        orlant-render --preset does.
"""

import argparse
import array
import json
import math
import os
import random
import re
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

RATE = 48000
BLOCK = 512
SETTINGS = {"saturation": 0.7, "oddEvenMix": 0.35, "saturationMode": 3, "lowPassFreq": 9000,
            "hiPassFreq": 60, "mix": 0.8, "tone": 3.5, "width": 1.4, "analog": 0.6, "output": -2,
            "autoGain": 1, "channelMode": 1}
MODES = [(0.0, "SOFT"), (1.0, "HARD"), (2.0, "WARM"), (3.0, "TUBE"), (4.0, "BLOOM")]
CHANNELS = [(0.0, "Stereo"), (1.0, "Mid/Side"), (2.0, "Mid"), (3.0, "Side")]
CHOICES = {"saturationMode": MODES, "channelMode": CHANNELS}
SPANS = {"lowPassFreq": 19980.0, "hiPassFreq": 19980.0, "tone": 24.0, "output": 48.0, "width": 2.0, "saturationMode": 4.0,
         "channelMode": 3.0}
PRESET_VALUES = 12  # every parameter but the view and the quality

# What lv2_validate says about any JUCE 7 bundle; none of it changes what a host loads or shows.
# (subject ending, predicate ending, object ending) of each finding.
KNOWN_FINDINGS = {
    ("orlant", "doap#maintainer", ""),            # doap terms on the plugin itself
    ("orlant", "doap#release", ""),
    ("orlant:UI", "lv2core#extensionData", "ui#noUserResize"),   # a feature listed as extension data
    ("orlant:UI", "lv2core#optionalFeature", "options#interface"),
    ("orlant:moreControl", "lv2core#portProperty", "lv2core#enumeration"),  # port properties on parameters
    ("orlant:moreControl", "lv2core#portProperty", "lv2core#toggled"),
    ("orlant:saturationMode", "lv2core#portProperty", "lv2core#enumeration"),
    ("orlant:quality", "lv2core#portProperty", "lv2core#enumeration"),
    ("orlant:autoGain", "lv2core#portProperty", "lv2core#enumeration"),
    ("orlant:autoGain", "lv2core#portProperty", "lv2core#toggled"),
    ("orlant:channelMode", "lv2core#portProperty", "lv2core#enumeration"),
    ("", "orlant:Program", "0"),                  # the program number in the default preset's state
    ("", "orlant:StateString", ""),               # the state in each factory preset, under JUCE's key
}

failures = []


def check(condition, message):
    print(("ok   " if condition else "FAIL ") + message)
    if not condition:
        failures.append(message)
    return condition


def run(command, env, timeout=120):
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
    return result.returncode, result.stdout.decode(errors="replace")


def write_float_wav(path, channels, frames):
    data = array.array("f", [frames[i][c] for i in range(len(frames)) for c in range(channels)])
    payload = data.tobytes()
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + 8 + 16 + 8 + len(payload)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<IHHIIHH", 16, 3, channels, RATE, RATE * 4 * channels, 4 * channels, 32))
        out.write(b"data" + struct.pack("<I", len(payload)) + payload)


def read_float_wav(path):
    with open(path, "rb") as f:
        content = f.read()
    position = 12
    channels = fmt = None
    while position + 8 <= len(content):
        tag, size = content[position:position + 4], struct.unpack("<I", content[position + 4:position + 8])[0]
        body = content[position + 8:position + 8 + size]
        if tag == b"fmt ":
            fmt, channels = struct.unpack("<HH", body[:4])
            bits = struct.unpack("<H", body[14:16])[0]
            if fmt == 0xFFFE:
                fmt = struct.unpack("<H", body[24:26])[0]
            if fmt != 3 or bits != 32:
                raise ValueError("%s is not 32-bit float WAV" % path)
        elif tag == b"data":
            samples = array.array("f")
            samples.frombytes(body)
            return channels, samples
        position += 8 + size + (size & 1)
    raise ValueError("no data in %s" % path)


def bundle_check(args, env):
    code, listing = run(["lv2ls"], env)
    check(code == 0 and args.uri in listing.split(), "lv2ls lists %s" % args.uri)

    code, info = run(["lv2info", args.uri], env)
    binary_match = re.search(r"Binary:\s+file://(\S+)", info)
    binary = binary_match.group(1) if binary_match else ""
    check(code == 0 and os.path.isfile(binary), "lv2info names an existing binary (%s)" % binary)
    check("Has latency:       yes" in info, "lv2info sees the latency port")

    with open(binary, "rb") as f:
        check((args.uri + "\0").encode() in f.read(), "the binary carries the manifest's URI")

    code, described = run([args.host, "describe", args.uri], env)
    check(code == 0, "lilv host reads the bundle (%s)" % described.strip()[-200:])
    params = {}
    scales = {}
    for line in described.splitlines():
        kind, _, rest = line.partition(" ")
        fields = rest.split("|")
        if kind == "param":
            params[fields[0]] = fields[1:]
        elif kind == "scale":
            scales.setdefault(fields[0], []).append((float(fields[1]), fields[2]))
    check(len(params) == 14, "fourteen parameters (%s)" % sorted(params))
    check(params.get("saturationMode", [None])[0] == "Saturation Mode"
          and [float(v) for v in params["saturationMode"][1:3]] == [0.0, 4.0],
          "saturationMode is labelled and ranges 0 to 4 (%s)" % params.get("saturationMode"))
    check(sorted(scales.get("saturationMode", [])) == MODES,
          "saturationMode scale points are SOFT..BLOOM at 0..4 (%s)" % sorted(scales.get("saturationMode", [])))
    check(sorted(scales.get("channelMode", [])) == CHANNELS,
          "channelMode scale points are Stereo..Side at 0..3 (%s)" % sorted(scales.get("channelMode", [])))
    check(sorted(scales.get("moreControl", [])) == [(0.0, "0"), (1.0, "1")] or
          [v for v, _ in sorted(scales.get("moreControl", []))] == [0.0, 1.0],
          "moreControl scale points are 0 and 1")

    ttl_files = sorted(os.path.join(binary and os.path.dirname(binary), name)
                       for name in os.listdir(os.path.dirname(binary)) if name.endswith(".ttl"))
    code, report = run(["lv2_validate"] + ttl_files, env)
    findings = set()
    for block in re.findall(r"^error: .*?\n((?:\s+\S.*\n?)+)", report, re.M):
        parts = block.split()
        subject, predicate, obj = (parts + ["", "", ""])[:3]
        if re.match(r"^b\d+$", subject):
            subject = ""
        findings.add((subject, predicate, obj))
    unknown = [f for f in findings
               if not any(f[0].endswith(s) and f[1].endswith(p) and f[2].endswith(o) for s, p, o in KNOWN_FINDINGS)]
    check(re.search(r"Found \d+ errors? among", report) is not None or code == 0,
          "lv2_validate ran (%s)" % report.strip()[-200:])
    check(not unknown, "lv2_validate finds nothing new (%s)" % unknown)


def render_check(args, env):
    rng = random.Random(7)
    pre_roll = RATE  # parameters reach an LV2 plugin after it is prepared: let them settle
    frames = []
    for i in range(pre_roll + 2 * RATE):
        if i < pre_roll:
            frames.append((0.0, 0.0))
            continue
        t = (i - pre_roll) / RATE
        envelope = min(1.0, t / 0.01)
        left = envelope * (0.6 * math.sin(2 * math.pi * 110 * t) + 0.1 * (rng.random() - 0.5))
        right = envelope * (0.5 * math.sin(2 * math.pi * 165 * t + 0.3) + 0.2 * math.sin(2 * math.pi * 2500 * t))
        frames.append((left, right))

    with tempfile.TemporaryDirectory() as folder:
        wav_in = os.path.join(folder, "in.wav")
        raw_in = os.path.join(folder, "in.raw")
        write_float_wav(wav_in, 2, frames)
        array.array("f", [s for frame in frames for s in frame]).tofile(open(raw_in, "wb"))

        options = []
        for key, value in SETTINGS.items():
            options += ["--" + key, str(value)]
        code, text = run([args.render, wav_in, os.path.join(folder, "render.wav"), "--block", str(BLOCK)] + options, env)
        check(code == 0, "orlant-render renders (%s)" % text.strip())

        code, text = run([args.host, "render", args.uri, raw_in, os.path.join(folder, "lv2.raw"), str(RATE), "2",
                          str(BLOCK)] + ["%s=%s" % item for item in SETTINGS.items()], env)
        check(code == 0, "lilv host renders (%s)" % text.strip()[-300:])
        latency = re.search(r"latency (\d+)", text)
        latency = int(latency.group(1)) if latency else -1
        check(latency == 4, "the plugin reports 4 samples of latency (got %d)" % latency)
        if failures:
            return

        _, rendered = read_float_wav(os.path.join(folder, "render.wav"))
        hosted = array.array("f")
        hosted.frombytes(open(os.path.join(folder, "lv2.raw"), "rb").read())
        check(len(rendered) == len(hosted) == 2 * len(frames), "both outputs have the input's length")

        worst = 0.0
        change = 0.0
        start = pre_roll * 2
        for index in range(start, len(rendered) - 2 * latency):
            worst = max(worst, abs(rendered[index] - hosted[index + 2 * latency]))
            change = max(change, abs(rendered[index] - frames[index // 2][index % 2]))
        print("largest difference after alignment: %.3g" % worst)
        check(worst <= 1e-5, "lilv host and orlant-render agree within 1e-5 (%.3g)" % worst)
        check(change > 0.05, "the effect changed the signal (%.3g)" % change)


def juce_base64_decode(text):
    """JUCE's own Base64 form of a block: "<size>.", then six bits a character, low bits first."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size, _, encoded = text.partition(".")
    value = 0
    for i, c in enumerate(encoded):
        value |= table.index(c) << (6 * i)
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def state_values(block):
    """The PARAM values of a state block (JUCE's binary XML: magic, length, text)."""
    magic, length = struct.unpack("<II", block[:8])
    if magic != 0x21324356:
        raise ValueError("not a state block")
    text = block[8:8 + length].decode()
    return {m.group(1): float(m.group(2)) for m in re.finditer(r'<PARAM id="(\w+)" value="([^"]+)"/>', text)}


def as_float32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def presets_check(args, env):
    with open(args.presets) as f:
        bank = json.load(f)["presets"]
    names = [p["name"] for p in bank]

    code, info = run(["lv2info", args.uri], env)
    listed = re.search(r"\n\tPresets: *\n((?:\t\t.*\n)+)", info.replace("\t         ", "\t\t"))
    labels = {line.strip() for line in listed.group(1).splitlines()} if listed else set()
    check(code == 0 and set(names) <= labels, "lv2info lists the %d factory presets (%s)" % (len(names), sorted(set(names) - labels)))

    code, described = run([args.host, "describe", args.uri], env)
    uris = {}
    defaults = {}
    for line in described.splitlines():
        if line.startswith("preset "):
            uri, _, label = line[7:].partition("|")
            uris[label] = uri
        elif line.startswith("param "):
            fields = line[6:].split("|")
            defaults[fields[0]] = float(fields[4])
    check(set(names) <= set(uris), "the lilv host finds each preset by its label")

    rng = random.Random(11)
    pre_roll = RATE // 4  # the preset arrives while the plugin runs: its ramps settle in silence
    frames = [(0.0, 0.0)] * pre_roll
    for i in range(RATE):
        t = i / RATE
        frames.append((0.5 * math.sin(2 * math.pi * 220 * t) + 0.1 * (rng.random() - 0.5),
                       0.4 * math.sin(2 * math.pi * 330 * t + 0.5) + 0.1 * (rng.random() - 0.5)))

    with tempfile.TemporaryDirectory() as folder:
        wav_in = os.path.join(folder, "in.wav")
        raw_in = os.path.join(folder, "in.raw")
        write_float_wav(wav_in, 2, frames)
        array.array("f", [s for frame in frames for s in frame]).tofile(open(raw_in, "wb"))

        for index, preset in enumerate(bank):
            name = preset["name"]
            if name not in uris:
                continue
            view = index % 2  # the editor view the host had set; the preset must leave it
            code, text = run([args.host, "preset", args.uri, uris[name], raw_in, os.path.join(folder, "lv2.raw"),
                              str(RATE), "2", str(BLOCK), "moreControl=%d" % view], env)
            state = re.search(r"^state \S+:StateString (\S+)$", text, re.M)
            applied = code == 0 and state is not None
            if not check(applied, "%s: applied through lilv%s" % (name, "" if applied else " (%s)" % text.strip()[-300:])):
                continue

            values = state_values(juce_base64_decode(state.group(1)))
            expected = {key: ([n for _, n in CHOICES[key]].index(value) if key in CHOICES else value)
                        for key, value in preset.items() if key not in ("name", "description")}
            # Exact to a millionth of the parameter's span: what a float parameter can hold of it.
            wrong = {key: (values.get(key), value) for key, value in expected.items()
                     if key not in values or abs(values[key] - as_float32(value)) > 1e-6 * SPANS.get(key, 1.0)}
            check(not wrong and len(expected) == PRESET_VALUES, "%s: the plugin holds exactly the preset's %d values %s" % (name, PRESET_VALUES, wrong))
            check(values.get("moreControl") == view, "%s: the editor view stays %d (%s)" % (name, view, values.get("moreControl")))

            # What the host shows: the values it knew (the defaults, and the view it set), updated
            # by each value the plugin reported after the preset.
            shown = dict(defaults, moreControl=view)
            for line in text.splitlines():
                if line.startswith("reported "):
                    _, uri, value = line.split(" ")
                    shown[uri.rpartition(":")[2]] = float(value)
            expected["moreControl"] = view
            unshown = {key: (shown.get(key), value) for key, value in expected.items()
                       if abs(shown.get(key, math.inf) - as_float32(value)) > 1e-6 * SPANS.get(key, 1.0)}
            check(not unshown, "%s: the host shows the preset's values and the view %s" % (name, unshown))

            # The renderer takes the name in any letter case.
            code, text = run([args.render, wav_in, os.path.join(folder, "render.wav"), "--block", str(BLOCK),
                              "--preset", name.lower()], env)
            if not check(code == 0, "%s: orlant-render --preset renders (%s)" % (name, text.strip())):
                continue
            _, rendered = read_float_wav(os.path.join(folder, "render.wav"))
            hosted = array.array("f")
            hosted.frombytes(open(os.path.join(folder, "lv2.raw"), "rb").read())
            latency = 4
            worst = max(abs(rendered[i] - hosted[i + 2 * latency])
                        for i in range(2 * pre_roll, len(rendered) - 2 * latency))
            check(worst <= 1e-6, "%s: lilv host and orlant-render --preset agree within 1e-6 (%.3g)" % (name, worst))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=["bundle", "render", "presets"])
    parser.add_argument("--host", required=True)
    parser.add_argument("--render", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--uri", required=True)
    parser.add_argument("--presets", help="the factory presets' source, presets/factory.json")
    args = parser.parse_args()

    with harness.private_home() as env:
        env["LV2_PATH"] = args.folder
        {"bundle": bundle_check, "render": render_check, "presets": presets_check}[args.check](args, env)

    print("%d failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
