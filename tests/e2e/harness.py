#!/usr/bin/env python3
"""Real servers for the tests that need them, started and stopped by the test itself.

As a module: Xvfb, Jackd and private_home() for the end-to-end tests, and for the standalone
application's tests and soak run: standalone_session(), Tool (the orlant-e2e-tool) and
Application.
As a program: `harness.py [--xvfb] [--timeout S] -- COMMAND...` runs COMMAND with a private
HOME (and a fresh X display with --xvfb) and returns its exit code.
"""

import argparse
import contextlib
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time


class ServerError(RuntimeError):
    pass


class Failure(Exception):
    """What the application or the tool did wrong, in one message."""


def stop(process, name, grace=5.0):
    """SIGTERM, then SIGKILL after the grace time. Returns whether it had to kill."""
    if process is None or process.poll() is not None:
        return False
    process.terminate()
    try:
        process.wait(timeout=grace)
        return False
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=grace)
        print("harness: %s ignored SIGTERM for %.0f s and was killed" % (name, grace), file=sys.stderr)
        return True


class Xvfb:
    """A virtual X server on a display number it picks itself (-displayfd), so parallel tests
    never collide; its screen holds an editor at twice its size."""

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
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1920x1440x24"]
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
        if not self.start():
            self.log.seek(0)
            raise ServerError("jackd (dummy driver) did not start within %.0f s: %s"
                              % (self.timeout, self.log.read().decode(errors="replace")[-800:]))
        return self

    def start(self):
        self.process = self.launch()
        if self.answers(self.process):
            return True
        self.stop()
        return False

    def launch(self):
        return subprocess.Popen(
            ["jackd", "--no-realtime", "-n", self.name, "-d", "dummy", "-r", str(self.rate),
             "-p", str(self.period), "-C", "2", "-P", "2"],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT)

    def answers(self, process):
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline and process.poll() is None:
            probe = subprocess.run(["jack_lsp"], env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, timeout=self.timeout)
            if probe.returncode == 0 and b"system:" in probe.stdout:
                return True
            time.sleep(0.2)
        return False

    def stop(self):
        """A server that has to be killed keeps its slot in JACK's registry of servers, which
        has room for eight and hands a dead server's slot only to a server of the same name:
        then the slot is taken back by starting and stopping the server once more."""
        if stop(self.process, "jackd", grace=30.0):
            again = self.launch()
            self.answers(again)
            stop(again, "jackd", grace=30.0)

    def log_text(self):
        """What jackd has printed so far."""
        self.log.flush()
        with open(self.log.fileno(), "rb", closefd=False) as log:
            log.seek(0)
            return log.read().decode(errors="replace")

    def __exit__(self, *exc):
        self.stop()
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


class Tool:
    """orlant-e2e-tool, run in the private environment with HOME as its working folder."""

    def __init__(self, path, env):
        self.path = path
        self.env = env

    def output(self, *args, timeout=60.0):
        try:
            done = subprocess.run([self.path] + list(args), env=self.env, cwd=self.env["HOME"], timeout=timeout,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        except subprocess.TimeoutExpired:
            raise Failure("orlant-e2e-tool %s did not finish within %.0f s" % (args[0], timeout))
        if done.returncode != 0:
            raise Failure("orlant-e2e-tool %s failed: %s" % (args[0], done.stderr.strip()))
        return done.stdout


@contextlib.contextmanager
def standalone_session(tool_path, rate, period):
    """A private HOME, Xvfb and jackd for the standalone application; yields (env, jackd, tool).
    The display knows the window manager's atoms, so the window can be closed as a user does."""
    with private_home() as home, Xvfb(noreset=True) as xvfb, Jackd(home, rate=rate, period=period) as jack:
        env = dict(jack.env, DISPLAY=xvfb.display)
        tool = Tool(tool_path, env)
        tool.output("wm-atoms")
        yield env, jack, tool


# What a checked or sanitizer build of the application says when something went wrong, even
# though it quit with code 0 (JUCE's other assertions are hints, and the state reader's
# case-insensitive tag check is one by design).
COMPLAINTS = re.compile(r"Leaked objects detected|JUCE Assertion failure in juce_LeakedObjectDetector|ERROR: \w+Sanitizer"
                        r"|WARNING: ThreadSanitizer|runtime error:")


class Application:
    """The standalone application, started in the private environment with its output in a log
    file; killed on leaving unless it was asked to quit."""

    def __init__(self, path, env, log_path):
        self.path = path
        self.env = env
        self.log_path = log_path
        self.process = None

    def __enter__(self):
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen([self.path], env=self.env, cwd=self.env["HOME"], stdout=log,
                                            stderr=subprocess.STDOUT, start_new_session=True)
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()

    def log(self):
        with open(self.log_path, "rb") as log:
            return log.read().decode(errors="replace")

    def status(self):
        """A line or two for a failure message."""
        state = "still running" if self.process.poll() is None else "exited with code %d" % self.process.returncode
        return "\n  application %s; its output: %s" % (state, self.log()[-600:].strip() or "(none)")

    def quit(self, tool, wait=20.0):
        """Closes the window as a user does; the application must quit cleanly and quietly."""
        try:
            tool.output("close-window", "ORLANT", "20", timeout=40)
        except Failure as error:
            raise Failure("%s%s" % (error, self.status()))
        try:
            code = self.process.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            raise Failure("the application did not quit within %.0f s of its window being closed" % wait)
        if code != 0:
            raise Failure("the application quit with code %d%s" % (code, self.status()))
        complaint = COMPLAINTS.search(self.log())
        if complaint:
            raise Failure("the application reported \"%s\"%s" % (complaint.group(0), self.status()))


def application_test(doc, run):
    """The main of a test of the application: takes --app and --tool, runs run(args), and prints
    one FAILED line or the count; returns the exit code."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()
    args.app = os.path.abspath(args.app)
    args.tool = os.path.abspath(args.tool)
    for path in (args.app, args.tool):
        if not os.access(path, os.X_OK):
            print("FAILED: %s is not an executable file" % path, file=sys.stderr)
            return 1
    try:
        run(args)
    except (Failure, ServerError) as error:
        print("FAILED: %s" % error, file=sys.stderr)
        return 1
    print("1 passed, 0 failed")
    return 0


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
