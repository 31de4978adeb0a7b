#!/usr/bin/env python3
"""Real servers for the tests that need them, started and stopped by the test itself.

As a module: Xvfb, Jackd and private_home() for the end-to-end tests.
As a program: `harness.py [--xvfb] [--timeout S] -- COMMAND...` runs COMMAND with a private
HOME (and a fresh X display with --xvfb) and returns its exit code.
"""

import contextlib
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time


class ServerError(RuntimeError):
    pass


def stop(process, name, grace=5.0):
    """SIGTERM, then SIGKILL after the grace time."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=grace)
        print("harness: %s ignored SIGTERM and was killed" % name, file=sys.stderr)


class Xvfb:
    """A virtual X server on a display number it picks itself (-displayfd), so parallel tests
    never collide."""

    def __init__(self, timeout=30.0, noreset=False):
        self.timeout = timeout
        self.noreset = noreset
        self.process = None
        self.display = None

    def __enter__(self):
        if shutil.which("Xvfb") is None:
            raise ServerError("Xvfb is not installed (Debian package xvfb)")
        read_end, write_end = os.pipe()
        # -noreset keeps atoms that clients interned after the last of them disconnects.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"]
            + (["-noreset"] if self.noreset else []),
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.close(write_end)
        deadline = time.monotonic() + self.timeout
        text = b""
        while not text.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.2)
            if ready:
                chunk = os.read(read_end, 64)
                if not chunk:
                    break
                text += chunk
            if self.process.poll() is not None:
                break
        os.close(read_end)
        if not text.strip().isdigit():
            stop(self.process, "Xvfb")
            error = self.process.stderr.read().decode(errors="replace")[-500:]
            raise ServerError("Xvfb did not start within %.0f s: %s" % (self.timeout, error))
        self.display = ":" + text.decode().strip()
        return self

    def __exit__(self, *exc):
        stop(self.process, "Xvfb")
        self.process.stderr.close()


class Jackd:
    """jackd with the dummy driver (no sound card) under a server name of its own."""

    def __init__(self, env, rate=48000, period=256, timeout=30.0):
        self.name = "orlant-test-%d-%d" % (os.getpid(), int(time.monotonic() * 1000) % 100000)
        self.env = dict(env, JACK_DEFAULT_SERVER=self.name, JACK_NO_AUDIO_RESERVATION="1",
                        JACK_NO_START_SERVER="1")
        self.rate = rate
        self.period = period
        self.timeout = timeout
        self.process = None
        self.log = None

    def __enter__(self):
        if shutil.which("jackd") is None:
            raise ServerError("jackd is not installed (Debian package jackd2)")
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            ["jackd", "--no-realtime", "-n", self.name, "-d", "dummy", "-r", str(self.rate),
             "-p", str(self.period), "-C", "2", "-P", "2"],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                break
            probe = subprocess.run(["jack_lsp"], env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, timeout=self.timeout)
            if probe.returncode == 0 and b"system:" in probe.stdout:
                return self
            time.sleep(0.2)
        stop(self.process, "jackd")
        self.log.seek(0)
        raise ServerError("jackd (dummy driver) did not start within %.0f s: %s"
                          % (self.timeout, self.log.read().decode(errors="replace")[-800:]))

    def log_text(self):
        """What jackd has printed so far."""
        self.log.flush()
        with open(self.log.fileno(), "rb", closefd=False) as log:
            log.seek(0)
            return log.read().decode(errors="replace")

    def __exit__(self, *exc):
        stop(self.process, "jackd")
        self.log.close()


@contextlib.contextmanager
def private_home():
    """An environment whose HOME and XDG folders live in a temporary folder, so no test reads or
    writes the real user's settings."""
    folder = tempfile.mkdtemp(prefix="orlant-home-")
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, ".config"),
               XDG_DATA_HOME=os.path.join(folder, ".local", "share"),
               XDG_CACHE_HOME=os.path.join(folder, ".cache"),
               XDG_RUNTIME_DIR=os.path.join(folder, "run"))
    for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
        os.makedirs(env[key], exist_ok=True)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    try:
        yield env
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main(argv):
    use_xvfb = False
    timeout = 300.0
    while argv and argv[0] != "--":
        option = argv.pop(0)
        if option == "--xvfb":
            use_xvfb = True
        elif option == "--timeout":
            timeout = float(argv.pop(0))
        else:
            print("harness: unknown option %s" % option, file=sys.stderr)
            return 2
    command = argv[1:]
    if not command:
        print("usage: harness.py [--xvfb] [--timeout S] -- COMMAND...", file=sys.stderr)
        return 2

    with private_home() as env, contextlib.ExitStack() as stack:
        if use_xvfb:
            env["DISPLAY"] = stack.enter_context(Xvfb()).display
        process = subprocess.Popen(command, env=env, start_new_session=True)
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            print("harness: %s did not finish within %.0f s" % (command[0], timeout), file=sys.stderr)
            return 1


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except ServerError as error:
        print("harness: %s" % error, file=sys.stderr)
        sys.exit(1)
