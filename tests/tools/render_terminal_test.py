#!/usr/bin/env python3
"""orlant-render as a person at a terminal sees it: the progress bar on long files, none on
short ones, and Ctrl-C in the middle of a render leaving the previous output alone; for a batch,
a line per file being rendered, redrawn in place, a line per finished file and the summary, and
Ctrl-C stopping the batch with nothing half written."""

import math
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

RATE = 48000


def write_wav(path, seconds):
    frames = int(RATE * seconds)
    samples = bytearray()
    for i in range(frames):
        value = int(12000 * math.sin(2 * math.pi * 220 * i / RATE))
        samples += struct.pack("<hh", value, -value)
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(samples))


class Render:
    """orlant-render with its stderr on a pseudo-terminal."""

    def __init__(self, program, args, cwd):
        self.master, slave = pty.openpty()
        self.process = subprocess.Popen([program] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        self.text = ""

    def read_until(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        while not predicate(self.text) and time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                self.text += chunk.decode(errors="replace")
        return predicate(self.text)

    def finish(self, timeout):
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError("orlant-render did not finish within %d s" % timeout)
        self.read_until(lambda _: False, 0.5)
        os.close(self.master)
        return code


failures = []


def check(condition, message):
    print(("ok   " if condition else "FAIL ") + message)
    if not condition:
        failures.append(message)


def batch(program, folder):
    for name in ("a.wav", "b.wav", "c.wav"):
        os.link(os.path.join(folder, "long.wav"), os.path.join(folder, name))

    run = Render(program, ["a.wav", "b.wav", "c.wav", "--out-dir", "out", "-j", "2", "--block", "8"], folder)
    code = run.finish(300)
    check(code == 0, "batch exits 0 (got %s: %r)" % (code, run.text[-300:]))
    for name in ("a.wav", "b.wav", "c.wav"):
        check("rendered '%s' -> 'out/%s' (32-bit float WAV, 12.0 s, " % (name, name) in run.text,
              "batch shows %s finished" % name)
    check("3 files: 3 rendered, 0 failed; 36.0 s of audio in " in run.text, "batch ends with its summary")
    check(sorted(os.listdir(os.path.join(folder, "out"))) == ["a.wav", "b.wav", "c.wav"], "batch wrote three files")

    # One sample per block: slow enough to see the files being rendered, each with its percentage
    # and speed on a line redrawn in place. Ctrl-C then stops every render; nothing half written
    # stays behind.
    run = Render(program, ["a.wav", "b.wav", "c.wav", "--out-dir", "stopped", "-j", "2", "--block", "1"], folder)
    started = run.read_until(lambda text: "%  " in text and "x real time\x1b[K" in text, 60)
    check(started, "slow batch shows its running files with percentage and speed (got %r)" % run.text[:300])
    run.process.send_signal(signal.SIGINT)
    code = run.finish(60)
    check(code == 130, "interrupted batch exits 130 (got %s)" % code)
    check("3 rendered" not in run.text and "(interrupted)" in run.text,
          "interrupted batch says so (got %r)" % run.text[-300:])
    check(os.listdir(os.path.join(folder, "stopped")) == [],
          "interrupted batch leaves nothing (folder: %s)" % os.listdir(os.path.join(folder, "stopped")))


def main():
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        write_wav(os.path.join(folder, "long.wav"), 12.0)
        write_wav(os.path.join(folder, "short.wav"), 2.0)

        run = Render(program, ["long.wav", "out.wav"], folder)
        code = run.finish(120)
        check(code == 0, "long render exits 0 (got %s: %r)" % (code, run.text[-200:]))
        check("rendering [" in run.text and "] 100%" in run.text, "long render shows a progress bar up to 100%")
        check(run.text.endswith("\n"), "progress bar ends its line")

        run = Render(program, ["short.wav", "short-out.wav"], folder)
        code = run.finish(60)
        check(code == 0 and run.text == "", "short render prints nothing (got %r)" % run.text)

        # Ctrl-C: one sample per block makes the render slow enough to stop half way.
        target = os.path.join(folder, "out.wav")
        with open(target, "rb") as f:
            previous = f.read()
        before = sorted(os.listdir(folder))
        run = Render(program, ["long.wav", "out.wav", "--block", "1"], folder)
        started = run.read_until(lambda text: "rendering [" in text, 60)
        check(started, "slow render shows its bar before being stopped")
        run.process.send_signal(signal.SIGINT)
        code = run.finish(60)
        check(code == 130, "interrupted render exits 130 (got %s)" % code)
        check("orlant-render: error: interrupted; nothing written" in run.text,
              "interrupted render says so (got %r)" % run.text[-120:])
        with open(target, "rb") as f:
            check(f.read() == previous, "previous output is untouched")
        check(sorted(os.listdir(folder)) == before,
              "no temporary file is left (folder: %s)" % sorted(os.listdir(folder)))

        batch(program, folder)

    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
