#!/usr/bin/env python3
"""A long run of ORLANT, outside CI.

The standalone application runs on a private JACK server (dummy driver) and X display, as the
end-to-end test starts it, for MINUTES minutes (default 30) with its editor open while the view
and the theme are clicked in turn every few seconds; an outside JACK client plays noise into it
and measures what comes back. Reported: jackd's xruns, the application's resident memory after
warm-up and at the end (growth must stay under 1 MB), that the output stayed finite and never
fell silent, and the application's CPU share. Then the VST3 is driven through the same length
of audio at random rates, block sizes and automation (orlant-vst3-soak).

usage: soak.py [MINUTES] [--build DIR] [--period FRAMES] [--vst3-minutes M] [--no-standalone] [--no-vst3]
Run through `bash scripts/soak`, which builds what it needs first. Runs at nice 10; everything it
starts, it stops.
"""

import argparse
import os
import queue
import subprocess
import sys
import threading
import time

import harness

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

RATE = 48000
NOISE_AMPLITUDE = "0.25"
TOGGLE_EVERY = 3.0          # seconds between clicks (view and theme in turn)
SAMPLE_EVERY = 10.0         # seconds between memory and CPU samples
ALLOWED_GROWTH_KB = 1024
SIMPLE_VIEW_SHORTER_BY = 145
# A busy setting of the effect, in the renderer's option syntax.
SETTINGS = ["--saturation", "0.7", "--oddEvenMix", "0.4", "--tone", "2", "--analog", "0.5", "--width", "1.3"]


class Process:
    """Memory and CPU time of a running process, from /proc."""

    def __init__(self, pid):
        self.pid = pid
        self.tick = os.sysconf("SC_CLK_TCK")

    def resident_kb(self):
        with open("/proc/%d/status" % self.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise harness.Failure("no VmRSS for process %d" % self.pid)

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / self.tick


class Editor:
    """The application's window, driven with real clicks: the view button along the bottom of
    the saturation panel, the theme button at its top right."""

    def __init__(self, env):
        self.env = env
        found = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^ORLANT$", timeout=60).split()
        if not found:
            raise harness.Failure("no ORLANT window appeared")
        self.window = found[0]
        self.width, self.height = self.geometry()
        # The editor fills the window above its bottom frame, which is as thick as the side
        # frames; its top stays put when the view changes the window's height.
        self.left = (self.width - 400) // 2
        self.top = self.height - self.left - 545
        self.extended_height = self.height
        self.toggles = 0
        self.unconfirmed = []

    def xdotool(self, *args, timeout=20):
        done = subprocess.run(["xdotool"] + list(args), env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=timeout)
        if done.returncode != 0:
            raise harness.Failure("xdotool %s failed: %s" % (args[0], done.stderr.strip()))
        return done.stdout

    def geometry(self):
        values = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", self.window).split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, x, y):
        self.xdotool("mousemove", "--window", self.window, str(self.left + x), str(self.top + y), "click", "1")
        # Park the mouse on the title, away from every control.
        self.xdotool("mousemove", "--window", self.window, str(self.left + 20), str(self.top + 60))

    def is_light(self):
        """The editor's top-left pixel: the background's top colour."""
        picture = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.env, stdout=subprocess.PIPE, timeout=20).stdout
        mean = subprocess.run(["convert", "xwd:-", "-crop", "1x1+%d+%d" % (self.left + 2, self.top + 1), "-colorspace", "Gray",
                               "-format", "%[fx:mean]", "info:"], input=picture, stdout=subprocess.PIPE, timeout=20).stdout
        return float(mean) > 0.5

    def is_simple(self):
        return self.geometry()[1] == self.extended_height - SIMPLE_VIEW_SHORTER_BY

    def toggle(self, what):
        before = self.is_simple() if what == "view" else self.is_light()
        self.click(*((200, 385) if what == "view" else (360, 22)))
        self.toggles += 1
        deadline = time.monotonic() + 3.0
        while time.monotonic() < deadline:
            now = self.is_simple() if what == "view" else self.is_light()
            if now != before:
                return
            time.sleep(0.2)
        self.unconfirmed.append("%s at %.0f s" % (what, time.monotonic()))


def standalone(args):
    seconds = args.minutes * 60.0
    warm_up = min(60.0, seconds / 4)
    app_path = os.path.join(args.build, "orlant_core_artefacts", "Release", "Standalone", "ORLANT")
    tool_path = os.path.join(args.build, "tests", "e2e", "orlant-e2e-tool")
    figures = {}

    with harness.standalone_session(tool_path, RATE, args.period) as (env, jack, tool):
        tool.output("write-settings", "--device", "system", "--rate", str(RATE), "--block", str(args.period), *SETTINGS)
        with harness.Application(app_path, env, os.path.join(env["HOME"], "app.log")) as app:
            meter = subprocess.Popen([tool_path, "soak", "ORLANT", str(seconds), "60", NOISE_AMPLITUDE], env=env,
                                     cwd=env["HOME"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            lines = queue.Queue()
            reader = threading.Thread(target=lambda: [lines.put(line.rstrip()) for line in meter.stdout], daemon=True)
            reader.start()
            meter_lines = []
            try:
                editor = Editor(env)
                process = Process(app.process.pid)
                started = time.monotonic()
                samples = [(0.0, process.resident_kb(), process.cpu_seconds())]
                next_toggle = started + TOGGLE_EVERY
                next_sample = started + SAMPLE_EVERY
                toggle_view = True
                warm = None

                while meter.poll() is None:
                    now = time.monotonic()
                    if now >= next_sample:
                        samples.append((now - started, process.resident_kb(), process.cpu_seconds()))
                        if warm is None and now - started >= warm_up:
                            warm = samples[-1]
                        next_sample += SAMPLE_EVERY
                    if now >= next_toggle:
                        editor.toggle("view" if toggle_view else "theme")
                        toggle_view = not toggle_view
                        next_toggle += TOGGLE_EVERY
                    while not lines.empty():
                        line = lines.get()
                        meter_lines.append(line)
                        if line.startswith("progress"):
                            print("  %s, resident %d kB" % (line, samples[-1][1]), flush=True)
                    time.sleep(0.1)

                end = (time.monotonic() - started, process.resident_kb(), process.cpu_seconds())
            finally:
                if meter.poll() is None:
                    meter.kill()
                meter.wait()
                reader.join(timeout=10)
                while not lines.empty():
                    meter_lines.append(lines.get())

            app.quit(tool)

        report = dict(line.split(" ", 1) for line in meter_lines if line.split(" ", 1)[0] in
                      ("windows", "silent", "nonfinite", "quietest_db", "peak_db", "xruns", "drops", "restarts",
                       "stalls", "longest_gap_s"))
        log = jack.log_text()

    if meter.returncode != 0 or len(report) < 10:
        raise harness.Failure("the JACK meter failed:\n  " + "\n  ".join(meter_lines[-10:]))

    warm = warm or samples[0]
    figures["xruns (reported to clients)"] = report["xruns"]
    figures["jackd log: late clients / late cycles"] = "%d / %d" % (log.count("JackEngine::XRun"), log.count("Process error"))
    figures["resident after warm-up (%.0f s)" % warm[0]] = "%d kB" % warm[1]
    figures["resident at the end (%.0f s)" % end[0]] = "%d kB" % end[1]
    figures["resident at most"] = "%d kB" % max(s[1] for s in samples + [end])
    figures["growth after warm-up"] = "%d kB" % (end[1] - warm[1])
    figures["CPU share after warm-up"] = "%.1f %% of one core" % (100.0 * (end[2] - warm[2]) / (end[0] - warm[0]))
    figures["CPU share over the run"] = "%.1f %% of one core" % (100.0 * end[2] / end[0])
    figures["output windows of 0.1 s"] = report["windows"]
    figures["silent windows"] = report["silent"]
    figures["non-finite samples"] = report["nonfinite"]
    figures["quietest window / peak"] = "%s dBFS / %s dBFS" % (report["quietest_db"], report["peak_db"])
    figures["connection drops"] = report["drops"]
    figures["graph stalls (no window for 3 s)"] = "%s, longest gap %s s" % (report["stalls"], report["longest_gap_s"])
    figures["fresh starts of the meter's clients"] = report["restarts"]
    figures["editor clicks (view and theme in turn)"] = "%d, %d unconfirmed" % (editor.toggles, len(editor.unconfirmed))

    problems = []
    if end[1] - warm[1] >= ALLOWED_GROWTH_KB:
        problems.append("resident memory grew by %d kB after warm-up" % (end[1] - warm[1]))
    if editor.unconfirmed:
        problems.append("clicks without effect: %s" % ", ".join(editor.unconfirmed[:5]))
    return figures, problems


def vst3(args):
    program = os.path.join(args.build, "tests", "host", "orlant-vst3-soak")
    done = subprocess.run([program, str(args.vst3_minutes)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    figures = {"program": " ".join([os.path.basename(program), str(args.vst3_minutes)])}
    for line in done.stdout.splitlines():
        if line.startswith("vst3 soak: ") and not line.endswith(("PASS", "FAIL")):
            figures["%d" % len(figures)] = line[len("vst3 soak: "):]
    return figures, ([] if done.returncode == 0 else ["the VST3 session failed:\n  " + "\n  ".join(done.stdout.splitlines()[-12:])])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("minutes", nargs="?", type=float, default=30.0)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--period", type=int, default=1024, help="JACK period in frames (default 1024, as the end-to-end test)")
    parser.add_argument("--vst3-minutes", type=float, help="minutes of audio through the VST3 (default: MINUTES)")
    parser.add_argument("--no-standalone", action="store_true")
    parser.add_argument("--no-vst3", action="store_true")
    args = parser.parse_args()
    args.vst3_minutes = args.minutes if args.vst3_minutes is None else args.vst3_minutes
    os.nice(10)

    problems = []
    for name, part, skip in (("standalone", standalone, args.no_standalone), ("VST3", vst3, args.no_vst3)):
        if skip:
            continue
        started = time.monotonic()
        print("soak: %s for %.1f min" % (name, args.minutes if part is standalone else args.vst3_minutes), flush=True)
        try:
            figures, found = part(args)
        except (harness.Failure, harness.ServerError) as error:
            figures, found = {}, [str(error)]
        for key, value in figures.items():
            print("  %s" % value if key.isdigit() else "  %-42s %s" % (key, value))
        print("soak: %s %s in %.0f s" % (name, "FAILED" if found else "passed", time.monotonic() - started), flush=True)
        problems += ["%s: %s" % (name, problem) for problem in found]

    for problem in problems:
        print("FAILED: %s" % problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
