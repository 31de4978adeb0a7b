#!/usr/bin/env python3
"""The standalone application end to end, with real parts: a private jackd on the dummy driver, a
private Xvfb and a private HOME. The test writes the settings file the application reads (JACK,
input unmuted, a non-default effect state), plays a sine into the application through JACK and
records what comes out, closes the window as a user does, checks what the application stored and
starts it again to hear that the stored state is back.

usage: standalone_test.py --app ORLANT --tool orlant-e2e-tool
"""

import array
import math
import operator
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

RATE = 48000
PERIOD = 1024          # long JACK periods ride out a busy machine
FREQUENCY = 1000.0
AMPLITUDE = 0.5        # -6 dBFS
WINDOW = RATE // 10    # 0.1 s, as the tool records: whole cycles of the tone and of every harmonic
HARMONICS = 7
SETTLE = 1.0           # seconds played before recording starts
SECONDS = 2.0          # seconds recorded
PORT_WAIT = 40.0       # seconds for the application to show its JACK ports
QUIT_WAIT = 20.0       # seconds for the application to quit after its window is closed

# Effect settings in the renderer's option syntax, and what the stored state must say of them.
SETTINGS = ["--saturation", "0.8", "--saturationMode", "HARD", "--mix", "1", "--analog", "0"]
GIVEN = {"saturation": 0.8, "saturationMode": 1.0, "mix": 1.0, "analog": 0.0}
NUM_PARAMETERS = 14

# Tolerances against the in-process render of the same state, on the median of the windows.
FUNDAMENTAL_TOLERANCE_DB = 0.5
HARMONIC_TOLERANCE_DB = 1.5
AUDIBLE_DB = -70.0            # harmonics of the reference below this count as absent ...
ABSENT_BELOW_FUNDAMENTAL_DB = 40.0   # ... and must stay this far below the output's fundamental
MIN_THIRD_HARMONIC_DBC = -30.0       # what a dry sine can never show


TestFailure = harness.Failure


def db(value):
    return 20.0 * math.log10(max(value, 1e-12))


class Session:
    """The tool and the application inside the private environment."""

    def __init__(self, app, tool, env):
        self.app = app
        self.tool = tool
        self.env = env
        self.folder = env["HOME"]

    def tool_output(self, *args, timeout=60.0):
        return self.tool.output(*args, timeout=timeout)

    def read_settings(self):
        """The settings file as the tool decodes it: keys, stored parameters, state root tag."""
        result = {"keys": {}, "params": {}}
        for line in self.tool_output("read-settings").splitlines():
            kind, _, rest = line.partition(" ")
            if kind == "key":
                key, _, value = rest.partition(" ")
                result["keys"][key] = value
            elif kind == "param":
                name, _, value = rest.partition(" ")
                result["params"][name] = value
            else:
                result[kind] = rest
        return result

    def render_reference(self, name):
        self.tool_output("render", str(FREQUENCY), str(AMPLITUDE), str(SETTLE + SECONDS), str(RATE), name)
        return measure(self.path(name), skip=int(SETTLE * RATE))

    def path(self, name):
        return os.path.join(self.folder, name)

    def run_application(self, label, recording, while_running=None):
        """Starts the application, records it through JACK, closes its window and waits for it to
        quit. Returns the measured recording."""
        with harness.Application(self.app, self.env, self.path("app-%s.log" % label)) as app:
            try:
                report = self.tool_output("play-record", "ORLANT", str(FREQUENCY), str(AMPLITUDE), str(SETTLE),
                                          str(SECONDS), str(PORT_WAIT), recording,
                                          timeout=PORT_WAIT + SETTLE + SECONDS * 20 + 60)
            except TestFailure as error:
                raise TestFailure("%s run: %s%s" % (label, error, app.status()))
            print("%s run: recorded %.1f s (%s)" % (label, SECONDS, report.strip().replace("\n", ", ")))

            if while_running is not None:
                while_running()

            try:
                app.quit(self.tool, QUIT_WAIT)
            except TestFailure as error:
                raise TestFailure("%s run: %s" % (label, error))
        return measure(self.path(recording))


def measure(path, skip=0):
    """Per channel: the median over 0.1 s windows of each harmonic's amplitude in dBFS (index 0
    is the fundamental). The tool keeps only windows that came back steady; medians make sure."""
    samples = array.array("f")
    with open(path, "rb") as raw:
        samples.frombytes(raw.read())
    channels = [samples[0::2][skip:], samples[1::2][skip:]]
    tables = []
    for k in range(1, HARMONICS + 1):
        step = 2.0 * math.pi * k * FREQUENCY / RATE
        tables.append(([math.cos(step * n) for n in range(WINDOW)], [math.sin(step * n) for n in range(WINDOW)]))
    result = []
    for channel in channels:
        windows = len(channel) // WINDOW
        if windows < 5:
            raise TestFailure("%s holds only %d samples per channel" % (os.path.basename(path), len(channel)))
        per_harmonic = [[] for _ in tables]
        for w in range(windows):
            segment = channel[w * WINDOW:(w + 1) * WINDOW]
            for index, (cosines, sines) in enumerate(tables):
                re = sum(map(operator.mul, segment, cosines))
                im = sum(map(operator.mul, segment, sines))
                per_harmonic[index].append(db(2.0 * math.hypot(re, im) / WINDOW))
        result.append([statistics.median(levels) for levels in per_harmonic])
    return result


def describe(levels):
    return " ".join("H%d %.1f" % (k + 1, level) for k, level in enumerate(levels))


def check_reference(reference):
    for levels in reference:
        third = levels[2] - levels[0]
        if third < MIN_THIRD_HARMONIC_DBC:
            raise TestFailure("the chosen settings do not saturate the in-process render (H3 %.1f dBc): %s"
                              % (third, describe(levels)))


def check_processed(label, measured, reference):
    """The recording must be the effect's output for the stored settings: the same harmonic
    levels as the in-process render, and nothing like the dry sine."""
    problems = []
    for channel, (levels, expected) in enumerate(zip(measured, reference)):
        name = "%s run, channel %d" % (label, channel + 1)
        if levels[0] < -60.0:
            raise TestFailure("%s: the output is silent (fundamental %.1f dBFS): input muted or not connected"
                              % (name, levels[0]))
        third = levels[2] - levels[0]
        if third < MIN_THIRD_HARMONIC_DBC:
            problems.append("%s: 3rd harmonic only %.1f dBc, as from a dry signal (needs > %.0f dBc)"
                            % (name, third, MIN_THIRD_HARMONIC_DBC))
        for k, (got, want) in enumerate(zip(levels, expected)):
            if want < AUDIBLE_DB:
                limit = levels[0] - ABSENT_BELOW_FUNDAMENTAL_DB
                if got > limit:
                    problems.append("%s: H%d is %.1f dBFS where the effect makes none (limit %.1f)"
                                    % (name, k + 1, got, limit))
                continue
            tolerance = FUNDAMENTAL_TOLERANCE_DB if k == 0 else HARMONIC_TOLERANCE_DB
            if abs(got - want) > tolerance:
                problems.append("%s: H%d is %.2f dBFS, the in-process render gives %.2f (tolerance %.1f dB)"
                                % (name, k + 1, got, want, tolerance))
        print("%s: %s (reference %s)" % (name, describe(levels), describe(expected)))
    if problems:
        raise TestFailure("\n  ".join(problems))


def check_stored(stored, written):
    """Quitting stored the processor's own state: the canonical form, with the given values."""
    keys = stored["keys"]
    if keys.get("filterState") == written["keys"].get("filterState"):
        raise TestFailure("quitting did not store the state: \"filterState\" still holds the text the test wrote")
    if stored.get("state.root") != "ORLANT":
        raise TestFailure("the stored state's root is %r, not \"ORLANT\"" % stored.get("state.root"))
    if len(stored["params"]) != NUM_PARAMETERS:
        raise TestFailure("the stored state holds %d parameters, not %d: %s"
                          % (len(stored["params"]), NUM_PARAMETERS, sorted(stored["params"])))
    for name, value in GIVEN.items():
        text = stored["params"].get(name)
        if text is None or abs(float(text) - value) > 1e-6:
            raise TestFailure("the stored state has %s = %s, the test gave %g" % (name, text, value))
    if keys.get("shouldMuteInput") not in ("0", "false"):
        raise TestFailure("\"shouldMuteInput\" is %r after quitting, the test gave false" % keys.get("shouldMuteInput"))
    if stored.get("audio.deviceType") != "JACK":
        raise TestFailure("\"audioSetup\" names device type %r after quitting, not JACK" % stored.get("audio.deviceType"))


def run(args):
    started = time.monotonic()
    with harness.standalone_session(args.tool, RATE, PERIOD) as (env, jack, tool):
        session = Session(args.app, tool, env)
        try:
            check_application(session)
        except TestFailure as error:
            lines = jack.log_text().strip().splitlines()[-8:]
            raise TestFailure("%s\n  jackd's last words: %s" % (error, "\n    ".join(lines) or "(none)"))
    print("standalone end to end: done in %.1f s" % (time.monotonic() - started))


def check_application(session):
    """Writes the settings, runs the application twice and checks what it played and stored."""
    env = session.env
    settings_file = session.tool_output("write-settings", "--device", "system", "--rate", str(RATE),
                                        "--block", str(PERIOD), "--loose-state", *SETTINGS).strip()
    if not settings_file.startswith(env["HOME"] + os.sep):
        raise TestFailure("the settings file %s lies outside the private HOME" % settings_file)
    written = session.read_settings()
    if written.get("state.root") != "orlant":
        raise TestFailure("the test's own settings file did not come out as meant: %r" % written)
    print("settings file: %s" % settings_file)

    reference = session.render_reference("reference.raw")
    check_reference(reference)

    def unchanged_while_running():
        now = session.read_settings()["keys"].get("filterState")
        if now != written["keys"]["filterState"]:
            raise TestFailure("\"filterState\" changed while the application ran, before it was asked to quit")

    first = session.run_application("first", "first.raw", unchanged_while_running)
    check_processed("first", first, reference)

    stored = session.read_settings()
    check_stored(stored, written)
    print("stored on quit: %s" % " ".join("%s=%s" % item for item in sorted(stored["params"].items())))

    restored_reference = session.render_reference("restored-reference.raw")
    second = session.run_application("restart", "restart.raw")
    check_processed("restart", second, restored_reference)


def main():
    return harness.application_test(__doc__, run)


if __name__ == "__main__":
    sys.exit(main())
