#!/usr/bin/python3
"""Orvane through AT-SPI, as a screen reader meets it (run by accessibility.sh).

    accessibility_check.py ORVANE SOURCE_DIR FOLDER

Starts ORVANE in FOLDER with a preset that names the demo sounds of SOURCE_DIR, then, through
the accessibility bus only:

- the setup dialog and the help window are dialogs, the panel a frame;
- the lamps are images, the lit one checked;
- a knob's Increase and Decrease actions turn it a step (the value, the display and the lamps
  follow), and a value a reader sets turns it to that value;
- Record tells that the render runs (its description changes, it is busy) and that it ended;
  Play tells that the sound plays.

Prints "FAIL: ..." for each fault and exits 1 if there was one.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

orvane, source, folder = sys.argv[1:4]
failures = []


def fail(text):
    print("FAIL: " + text, flush=True)
    failures.append(text)


def pump(seconds):
    """Lets the bus deliver events for a while."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


# How long anything that should happen may take before it counts as not happening. It only
# matters when something hangs: on a loaded machine with two processors (and under the
# sanitizers) a start or a render can take many times what it takes on a quiet one.
DEADLINE = 120


def wait_for(predicate, seconds=DEADLINE):
    """Waits for `predicate` to hold, while the program runs."""
    end = time.monotonic() + seconds
    while time.monotonic() < end and program.poll() is None:
        try:
            if predicate():
                return True
        except Exception:  # an object going away while it is asked
            pass
        pump(0.05)
    return False


def walk(accessible):
    yield accessible
    for child in accessible:
        if child is not None:
            yield from walk(child)


def find(root, name, role=None):
    for a in walk(root):
        if a.name == name and (role is None or a.getRoleName() == role):
            return a
    return None


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def has_state(accessible, state):
    return accessible.getState().contains(state)


def press(accessible):
    action = accessible.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            return action.doAction(i)
    fail(f"{accessible.name} has no Press action")
    return False


def act(accessible, name):
    action = accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if name not in names:
        fail(f"{accessible.name} has no {name} action (it has {names})")
        return False
    return action.doAction(names.index(name))


def value(accessible):
    return accessible.queryValue().currentValue


def window(app, name):
    for w in app:
        if w is not None and w.name == name and showing(w):
            return w
    return None


# ---- Start: a preset with the demo sounds, so that Record and Play have something to do.
preset = os.path.join(folder, "demo.ovp")
with open(preset, "w", newline="") as f:
    lines = [os.path.join(source, "assets", "samples", "voice.wav"),
             os.path.join(source, "assets", "samples", "synth.wav"),
             " 1024 ", " 124 ", " 32 ", " 800 ", " 384 ", " 384 ", " 405 ", " 195 ", " 195 ",
             " 1 ", "1024"]
    f.write("".join(line + "\r\n" for line in lines))
env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
program = subprocess.Popen([orvane, preset], cwd=folder, env=env)

descriptions = []  # (name, description) of every description change the bus told


def on_description(event):
    try:
        descriptions.append((event.source.name, event.source.description))
    except Exception:
        pass


pyatspi.Registry.registerEventListener(on_description,
                                       "object:property-change:accessible-description")


def the_app():
    for a in pyatspi.Registry.getDesktop(0):
        if a is not None and a.get_process_id() == program.pid:
            return a
    return None


try:
    app = None
    if not wait_for(lambda: the_app() is not None and window(the_app(), "Orvane v1.1")):
        fail("Orvane did not show its setup dialog on the accessibility bus")
        sys.exit(1)
    app = the_app()

    # ---- Windows: the setup dialog and the help window are dialogs, the panel a frame.
    setup = window(app, "Orvane v1.1")
    if setup.getRoleName() != "dialog":
        fail(f"the setup dialog's role is {setup.getRoleName()!r}, not 'dialog'")
    press(find(setup, "Help", "push button"))
    if wait_for(lambda: window(app, "Orvane: Readme.txt")):
        help_window = window(app, "Orvane: Readme.txt")
        if help_window.getRoleName() != "dialog":
            fail(f"the help window's role is {help_window.getRoleName()!r}, not 'dialog'")
        press(find(help_window, "OK", "push button"))
        if not wait_for(lambda: window(app, "Orvane: Readme.txt") is None):
            fail("the help window's OK did not close it")
    else:
        fail("Help showed no help window")
    press(find(setup, "OK", "push button"))
    if not wait_for(lambda: window(app, "Orvane")):
        fail("OK showed no panel")
        sys.exit(1)
    panel = window(app, "Orvane")
    if panel.getRoleName() != "frame":
        fail(f"the panel's role is {panel.getRoleName()!r}, not 'frame'")
    # The preset comes in once the panel is up.
    wait_for(lambda: "voice.wav" in find(panel, "Modulator file").queryText().getText(0, -1))

    # ---- Lamps: images, the lit one checked.
    lamps = {knob: find(panel, knob + " lamp") for knob in
             ("Chunk Length", "Chunk Overlap", "Band Count")}
    for knob, lamp in lamps.items():
        if lamp is None:
            fail(f"no {knob} lamp")
        elif lamp.getRoleName() != "image":
            fail(f"the {knob} lamp's role is {lamp.getRoleName()!r}, not 'image'")

    def lit():
        return [k for k, lamp in lamps.items() if has_state(lamp, pyatspi.STATE_CHECKED)]

    if lit() != ["Chunk Length"]:
        fail(f"the lamps lit at the start: {lit()}, not Chunk Length's")

    # ---- Knobs: Increase and Decrease turn them a step; a value set turns them to it.
    display = find(panel, "Display")

    def shown():
        return display.queryText().getText(0, -1)

    cases = [  # knob, action or value to set, the value after it
        ("Band Count", "Increase", 33),
        ("Band Count", "Increase", 34),
        ("Band Count", "Decrease", 33),
        ("Chunk Length", "Increase", 2048),
        ("Chunk Length", "Decrease", 1024),
        ("Chunk Length", "Decrease", 512),
        ("Chunk Overlap", 200, 200),
        ("Band Count", 128, 128),
        ("Band Count", 32, 32),
        ("Chunk Length", 1024, 1024),
        ("Chunk Overlap", 124, 124),
    ]
    for knob, what, expected in cases:
        dial = find(panel, knob, "dial")
        before = value(dial)
        if isinstance(what, str):
            reported = act(dial, what)
        else:
            dial.queryValue().currentValue = what
            reported = True
        if not wait_for(lambda: value(dial) == expected):
            fail(f"{knob} {what} from {before:g}: the value is {value(dial):g}, not {expected}"
                 f" (the action reported {reported})")
            continue
        if not wait_for(lambda: shown() == str(expected)):
            fail(f"{knob} {what}: the display shows {shown()!r}, not {expected}")
        if lit() != [knob]:
            fail(f"{knob} {what}: the lamps lit are {lit()}, not {knob}'s")

    # ---- Record: the render running is told, and its end.
    record = find(panel, "Record", "push button")
    descriptions.clear()
    press(record)
    if not wait_for(lambda: has_state(record, pyatspi.STATE_BUSY)):
        fail("Record is not busy while the engine renders")
    if not wait_for(lambda: any(n == "Record" for n, _ in descriptions)):
        fail("Record's press told nothing on the bus (no description change)")
    else:
        told = [d for n, d in descriptions if n == "Record"]
        if "render" not in told[0].lower():
            fail(f"Record told {told[0]!r} when the render started")
    if not wait_for(lambda: not has_state(record, pyatspi.STATE_BUSY)):
        fail("Record stayed busy after the render")
    elif not wait_for(lambda: len([n for n, _ in descriptions if n == "Record"]) >= 2):
        fail("the end of the render was not told")

    # ---- Play: the sound playing is told.
    play = find(panel, "Play", "push button")
    descriptions.clear()
    press(play)
    if not wait_for(lambda: has_state(play, pyatspi.STATE_BUSY)):
        fail("Play is not busy while the sound plays")
    if not wait_for(lambda: any(n == "Play" for n, _ in descriptions)):
        fail("Play told nothing on the bus (no description change)")
    else:
        told = [d for n, d in descriptions if n == "Play"]
        if "play" not in told[0].lower():
            fail(f"Play told {told[0]!r} when the sound started")
finally:
    program.terminate()
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()

if failures:
    sys.exit(1)
print("Orvane on the accessibility bus: every check passed.")
