#!/usr/bin/env python3
"""The preset bar, A/B and typed values in the real application: a private jackd (dummy driver),
a private Xvfb and a private HOME with presets of the user's own, clicks and keys made by the X
server (xdotool). Each run does a series of things a user does, closes the window, and checks the
state the application stored and the files in the user's folder; a preset saved in the
application is played through the built VST3 and CLAP.

usage: preset_bar_test.py --app ORLANT --tool orlant-e2e-tool
"""

import fcntl
import os
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

RATE = 48000
PERIOD = 1024
WINDOW_WAIT = 30.0
QUIT_WAIT = 20.0
SETTLE = 0.35  # seconds for the application to answer a click or a key

TestFailure = harness.Failure

# The editor's design size (extended view, scale 1); where it puts its controls the tool asks an
# editor of its own (editor-layout).
EDITOR_WIDTH, EDITOR_HEIGHT = 400, 545
PREVIOUS, NAME, NEXT, SLOTS, COPY, PROMPT_CONFIRM = "previousPreset", "presetName", "nextPreset", "abSlots", "abCopy", "promptConfirm"

# The menu as the editor's look lays it out: a border, "FACTORY" and its five characters, a
# separator, "YOURS" and the user's presets (or one line saying there are none), a separator,
# "Save as...", "Rename...", "Delete...".
MENU_BORDER, MENU_HEADER, MENU_ITEM, MENU_SEPARATOR = 2, 25, 20, 9

FS_IOC_GETFLAGS, FS_IOC_SETFLAGS, FS_IMMUTABLE_FL = 0x80086601, 0x40086602, 0x10


class ReadOnlyFolder:
    """A folder that refuses new and removed entries, to root too (immutable), while in use."""

    def __init__(self, path):
        self.path = path
        self.root = os.geteuid() == 0

    def __enter__(self):
        if not self.root:
            os.chmod(self.path, 0o555)
            return self
        fd = os.open(self.path, os.O_RDONLY)
        try:
            flags = struct.unpack("i", fcntl.ioctl(fd, FS_IOC_GETFLAGS, struct.pack("i", 0)))[0]
            fcntl.ioctl(fd, FS_IOC_SETFLAGS, struct.pack("i", flags | FS_IMMUTABLE_FL))
        finally:
            os.close(fd)
        return self

    def __exit__(self, *exc):
        if not self.root:
            os.chmod(self.path, 0o755)
            return
        fd = os.open(self.path, os.O_RDONLY)
        try:
            flags = struct.unpack("i", fcntl.ioctl(fd, FS_IOC_GETFLAGS, struct.pack("i", 0)))[0]
            fcntl.ioctl(fd, FS_IOC_SETFLAGS, struct.pack("i", flags & ~FS_IMMUTABLE_FL))
        finally:
            os.close(fd)


def parse_state(text):
    """What read-settings or read-state printed: params, and the session's memory."""
    state = {"params": {}, "memory": {}, "preset.values": {}, "other.sound": {}}
    for line in text.splitlines():
        kind, _, rest = line.partition(" ")
        if kind == "param":
            name, _, value = rest.partition(" ")
            state["params"][name] = float(value)
        elif kind in ("memory.preset.value", "memory.other.sound", "memory.other.preset.value"):
            name, _, value = rest.partition(" ")
            state.setdefault(kind[len("memory."):].replace(".value", ".values"), {})[name] = float(value)
        elif kind.startswith("memory."):
            state["memory"][kind[len("memory."):]] = rest
        elif kind == "state.root":
            state["root"] = rest
    return state


class Running:
    """The application with its window found; clicks in the editor's design coordinates."""

    def __init__(self, session, label):
        self.session = session
        self.label = label
        self.app = harness.Application(session.app, session.env, session.path("app-%s.log" % label))

    def __enter__(self):
        self.app.__enter__()
        try:
            found = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^ORLANT$", timeout=WINDOW_WAIT)
        except TestFailure as error:
            raise TestFailure("%s run: no ORLANT window: %s%s" % (self.label, error, self.app.status()))
        self.window = found.split()[0]
        time.sleep(1.5)  # the editor paints and settles
        geometry = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", self.window).split())
        x, y, width, height = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        # The editor fills the window above its bottom frame, as thick as the side frames.
        frame = (width - EDITOR_WIDTH) // 2
        self.origin = (x + frame, y + height - frame - EDITOR_HEIGHT)
        return self

    def __exit__(self, *exc):
        self.app.__exit__(*exc)

    def xdotool(self, *args, timeout=20.0):
        try:
            done = subprocess.run(["xdotool"] + list(args), env=self.session.env, timeout=timeout,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        except subprocess.TimeoutExpired:
            raise TestFailure("xdotool %s did not finish within %.0f s" % (args[0], timeout))
        if done.returncode != 0:
            raise TestFailure("xdotool %s failed: %s" % (" ".join(args), done.stderr.strip()))
        return done.stdout

    def at(self, control):
        """A control by its ID (a button's or a parameter's), or a point of the design."""
        point = self.session.layout[control] if isinstance(control, str) else control
        return str(self.origin[0] + point[0]), str(self.origin[1] + point[1])

    def click(self, control, button=1):
        self.xdotool("mousemove", "--sync", *self.at(control))
        self.xdotool("click", str(button))
        time.sleep(SETTLE)

    def double_click(self, control):
        self.xdotool("mousemove", "--sync", *self.at(control))
        self.xdotool("click", "--repeat", "2", "--delay", "60", "1")
        time.sleep(SETTLE)

    def park(self):
        """The mouse off every control."""
        self.xdotool("mousemove", "--sync", *self.at((5, 75)))

    def type(self, text):
        self.xdotool("type", "--delay", "40", "--", text)
        time.sleep(SETTLE)

    def key(self, name):
        self.xdotool("key", name)
        time.sleep(SETTLE)

    def type_value(self, knob, text):
        """A right-click on the knob, the text, Return."""
        self.click(knob, button=3)
        self.type(text)
        self.key("Return")

    def open_menu(self, users):
        """Clicks the name; the menu, found on the screen, must have the rows the look gives it."""
        self.click(NAME)
        line = self.session.tool.output("menu-geometry", "10").split()
        self.menu = tuple(int(v) for v in line)
        expected = 2 * MENU_BORDER + 2 * MENU_HEADER + 5 * MENU_ITEM + 2 * MENU_SEPARATOR + MENU_ITEM * max(users, 1) + 3 * MENU_ITEM
        if self.menu[3] != expected:
            raise TestFailure("%s run: the menu is %d pixels high, the look lays out %d with %d presets of the user's"
                              % (self.label, self.menu[3], expected, users))
        self.users = users

    def menu_row(self, top):
        self.xdotool("mousemove", "--sync", str(self.menu[0] + 40), str(self.menu[1] + top + MENU_ITEM // 2))
        time.sleep(0.15)
        self.xdotool("click", "1")
        time.sleep(SETTLE)

    def choose_user_preset(self, index):
        self.menu_row(MENU_BORDER + 2 * MENU_HEADER + 5 * MENU_ITEM + MENU_SEPARATOR + index * MENU_ITEM)

    def choose_action(self, index):
        """0 Save as..., 1 Rename..., 2 Delete..."""
        users_top = MENU_BORDER + 2 * MENU_HEADER + 5 * MENU_ITEM + MENU_SEPARATOR
        self.menu_row(users_top + max(self.users, 1) * MENU_ITEM + MENU_SEPARATOR + index * MENU_ITEM)

    def quit(self):
        try:
            self.app.quit(self.session.tool, QUIT_WAIT)
        except TestFailure as error:
            raise TestFailure("%s run: %s" % (self.label, error))
        return parse_state(self.session.tool_output("read-settings"))


class Session:
    def __init__(self, app, tool, env):
        self.app = app
        self.tool = tool
        self.env = env
        self.presets = os.path.join(env["XDG_DATA_HOME"], "orlant", "presets")
        self.layout = {}
        for line in tool.output("editor-layout").splitlines():
            _, control, x, y = line.split()
            self.layout[control] = (int(x), int(y))

    def path(self, name):
        return os.path.join(self.env["HOME"], name)

    def preset(self, name):
        return os.path.join(self.presets, name + ".orlant")

    def tool_output(self, *args, timeout=60.0):
        return self.tool.output(*args, timeout=timeout)

    def write_settings(self):
        self.tool_output("write-settings", "--device", "system", "--rate", str(RATE), "--block", str(PERIOD))

    def files(self):
        contents = {}
        for name in sorted(os.listdir(self.presets)):
            with open(os.path.join(self.presets, name), "rb") as data:
                contents[name] = data.read()
        return contents

    def read_preset(self, name):
        return parse_state(self.tool_output("read-state", self.preset(name)))

    def wait_for(self, condition, what, seconds=5.0):
        end = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > end:
                raise TestFailure("%s did not happen within %.0f s (the folder holds %s)" % (what, seconds, sorted(self.files())))
            time.sleep(0.1)


def expect(condition, message):
    if not condition:
        raise TestFailure(message)


def expect_value(state, name, value, where="the stored state"):
    got = state["params"].get(name)
    expect(got is not None and abs(got - value) < 1e-4, "%s has %s = %s, expected %g" % (where, name, got, value))


def prepare_user_presets(session):
    os.makedirs(session.presets, exist_ok=True)
    session.tool_output("write-state", session.preset("Alpha"), "--saturation", "0.2", "--mix", "0.3")
    with open(session.preset("Alpha"), "rb") as good:
        whole = good.read()
    with open(session.preset("Broken"), "wb") as broken:
        broken.write(whole[:40])  # cut short: its header promises more
    with open(session.preset("Foreign"), "w") as foreign:
        foreign.write("<?xml version=\"1.0\"?>\n<SOMETHING_ELSE/>\n")


def stepping_typing_and_slots(session):
    """Next and previous through the factory presets and the user's, typed values good and bad, a
    reset, A/B and a copy; the stored state says where it all ended."""
    session.write_settings()
    with Running(session, "stepping") as app:
        app.click(NEXT)        # the first factory preset
        app.click(PREVIOUS)    # round the start: the last loadable preset of the user's
        app.click(PREVIOUS)    # the last factory preset
        app.click(NEXT)        # the user's again
        app.type_value("output", "-3")
        app.type_value("tone", "abc")   # does not read: nothing changes, the field stays open
        app.key("Escape")
        app.double_click("mix")   # back to its default
        app.click(SLOTS)       # B, a copy of A
        app.type_value("output", "+6")
        app.click(SLOTS)       # A again
        app.click(COPY)        # A to B
        app.click(SLOTS)       # B, now A's
        app.park()
        state = app.quit()

    print("stepping run stored: %s; memory %s" % (state["params"], state["memory"]))
    expect(state["memory"].get("preset") == "Alpha", "the preset loaded is %r, not \"Alpha\" (steps: next, previous round the "
           "start, previous, next)" % state["memory"].get("preset"))
    expect_value(state, "saturation", 0.2)
    expect_value(state, "output", -3.0)
    expect_value(state, "tone", 0.0)
    expect_value(state, "mix", 1.0)
    expect(state["memory"].get("slot") == "B", "B is not in use after the last switch: %s" % state["memory"])
    expect(abs(state["other.sound"].get("output", 99) + 3.0) < 1e-4, "the copy A to B did not reach B: A's output "
           "is %s" % state["other.sound"].get("output"))
    expect(state["memory"].get("other.preset") == "Alpha", "the slot not in use names %r" % state["memory"].get("other.preset"))
    # Edited since loaded: the preset's own values are kept beside the settings.
    expect(abs(state["preset.values"].get("mix", 0) - 0.3) < 1e-4 and abs(state["preset.values"].get("output", 99)) < 1e-4,
           "the preset's values as loaded are not kept: %s" % state["preset.values"])


def files_and_failures(session):
    """Save as, rename, save over, delete, and the failures that must lose nothing; a preset
    saved here played through the VST3 and the CLAP."""
    for name in ("Alpha",):
        os.remove(session.preset(name))
    untouched = session.files()
    session.write_settings()

    with Running(session, "files") as app:
        app.click(NEXT)  # the first factory preset
        app.open_menu(users=2)
        app.choose_action(0)
        app.type("My Bus")
        app.key("Return")
        session.wait_for(lambda: os.path.exists(session.preset("My Bus")), "saving \"My Bus\"")
        played = session.tool_output("render-preset", session.preset("My Bus"), timeout=120)
        print("\"My Bus\" as the VST3 and the CLAP play it, largest difference from the processor:",
              played.strip().replace("\n", ", "))
        saved = session.read_preset("My Bus")
        expect(not saved["memory"], "a saved preset's file holds session memory: %s" % saved["memory"])
        bytes_saved = session.files()["My Bus.orlant"]

        app.open_menu(users=3)
        app.choose_action(1)   # Rename..., the name chosen in the field
        app.type("Drum Bus")
        app.key("Return")
        session.wait_for(lambda: os.path.exists(session.preset("Drum Bus")), "renaming to \"Drum Bus\"")
        expect(not os.path.exists(session.preset("My Bus")), "the renamed preset's old file stays")
        expect(session.files()["Drum Bus.orlant"] == bytes_saved, "renaming changed the preset's bytes")

        app.open_menu(users=3)
        app.choose_action(0)
        app.type("a/b")
        app.key("Return")      # refused: the prompt stays with the name
        app.key("Escape")
        expect(sorted(session.files()) == ["Broken.orlant", "Drum Bus.orlant", "Foreign.orlant"],
               "a name with a slash made files: %s" % sorted(session.files()))

        before = session.files()
        with ReadOnlyFolder(session.presets):
            app.open_menu(users=3)
            app.choose_action(0)
            app.type("Locked")
            app.key("Return")  # the folder refuses: one line, the prompt stays
            app.key("Escape")
        expect(session.files() == before, "a save into an unwritable folder changed its files")

        app.open_menu(users=3)
        app.choose_user_preset(0)  # "Broken (cannot be loaded)": one line, nothing changes

        app.type_value("output", "-6")
        app.open_menu(users=3)
        app.choose_action(0)
        app.type("Drum Bus")
        app.key("Return")      # the name exists: asked first
        app.key("Return")      # replace it
        session.wait_for(lambda: session.files()["Drum Bus.orlant"] != bytes_saved, "saving over \"Drum Bus\"")
        expect_value(session.read_preset("Drum Bus"), "output", -6.0, "\"Drum Bus\" saved over")

        app.open_menu(users=3)
        app.choose_action(2)   # Delete...
        app.click(PROMPT_CONFIRM)
        session.wait_for(lambda: not os.path.exists(session.preset("Drum Bus")), "deleting \"Drum Bus\"")

        app.open_menu(users=2)
        app.choose_action(0)
        app.type("Last One")
        app.key("Return")
        session.wait_for(lambda: os.path.exists(session.preset("Last One")), "saving \"Last One\"")
        app.open_menu(users=3)
        os.remove(session.preset("Last One"))   # gone while the menu lists it
        app.choose_user_preset(2)
        app.park()
        state = app.quit()

    print("files run stored: %s; memory %s" % (state["params"], state["memory"]))
    expect(session.files() == untouched, "the damaged and the foreign file did not stay as they were: %s" % sorted(session.files()))
    expect(state["memory"].get("preset") == "Last One", "the preset remembered is %r, not \"Last One\"" % state["memory"].get("preset"))
    expect_value(state, "output", -6.0)


def run(args):
    started = time.monotonic()
    for tool in ("xdotool",):
        if shutil.which(tool) is None:
            raise TestFailure("%s is not installed" % tool)
    with harness.standalone_session(args.tool, RATE, PERIOD) as (env, jack, tool):
        session = Session(args.app, tool, env)
        prepare_user_presets(session)
        stepping_typing_and_slots(session)
        files_and_failures(session)
    print("preset bar end to end: done in %.1f s" % (time.monotonic() - started))


def main():
    return harness.application_test(__doc__, run)


if __name__ == "__main__":
    sys.exit(main())
