#!/usr/bin/env python3
"""`cmake --install` puts the factory presets where hosts look, beside what users keep there:
for the user (HOME) the VST3 presets in ~/.vst3/presets/Zelk Audio/ORLANT and the state files in
~/.local/share/orlant/presets; under a prefix in share/vst3/presets/Zelk Audio/ORLANT and
share/orlant/presets; the LV2 bundle carries its presets either way."""

import argparse
import json
import os
import subprocess
import sys
import tempfile

failures = []


def check(condition, message):
    print(("ok   " if condition else "FAIL ") + message)
    if not condition:
        failures.append(message)


def files(folder, extension):
    return sorted(name for name in os.listdir(folder) if name.endswith(extension)) if os.path.isdir(folder) else []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--presets", required=True, help="presets/factory.json")
    args = parser.parse_args()

    with open(args.presets) as f:
        names = sorted(p["name"] for p in json.load(f)["presets"])

    with tempfile.TemporaryDirectory() as temp:
        home = os.path.join(temp, "home")
        vst3 = os.path.join(home, ".vst3", "presets", "Zelk Audio", "ORLANT")
        states = os.path.join(home, ".local", "share", "orlant", "presets")
        for folder, own in ((vst3, "My Own.vstpreset"), (states, "My Own.orlant")):
            os.makedirs(folder)
            open(os.path.join(folder, own), "w").write("kept")

        env = dict(os.environ, HOME=home)
        result = subprocess.run(["cmake", "--install", args.build], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        check(result.returncode == 0, "cmake --install for the user (%s)" % result.stdout.decode()[-300:])
        check(files(vst3, ".vstpreset") == sorted([n + ".vstpreset" for n in names] + ["My Own.vstpreset"]),
              "~/.vst3/presets/Zelk Audio/ORLANT: the %d presets beside the user's own" % len(names))
        check(files(states, ".orlant") == sorted([n + ".orlant" for n in names] + ["My Own.orlant"]),
              "~/.local/share/orlant/presets: the %d state files beside the user's own" % len(names))
        check(os.path.isfile(os.path.join(home, ".lv2", "ORLANT.lv2", "presets.ttl")), "~/.lv2/ORLANT.lv2 holds its presets")

        prefix = os.path.join(temp, "usr")
        result = subprocess.run(["cmake", "--install", args.build, "--prefix", prefix], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        check(result.returncode == 0, "cmake --install --prefix (%s)" % result.stdout.decode()[-300:])
        check(files(os.path.join(prefix, "share", "vst3", "presets", "Zelk Audio", "ORLANT"), ".vstpreset")
              == [n + ".vstpreset" for n in names], "<prefix>/share/vst3/presets/Zelk Audio/ORLANT holds the presets")
        check(files(os.path.join(prefix, "share", "orlant", "presets"), ".orlant") == [n + ".orlant" for n in names],
              "<prefix>/share/orlant/presets holds the state files")
        check(os.path.isfile(os.path.join(prefix, "lib", "lv2", "ORLANT.lv2", "presets.ttl")), "<prefix>/lib/lv2/ORLANT.lv2 holds its presets")

    print("%d failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
