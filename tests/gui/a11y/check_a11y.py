#!/usr/bin/env python3
"""Reads SarvoGUI's window from outside, over the AT-SPI bus, as a screen
reader does: the status line's words, each playlist row's description, the
event when the status line changes, and the progress bar's time left.

    check_a11y.py WINDOW_PROGRAM ENGINE

WINDOW_PROGRAM is sarvogui_a11y_window; it prints what the window shows as
one line of JSON once the disc's details are in. ENGINE is the stand-in
engine, scripted through SARVO_FAKE_SCRIPT. Ends 0 when everything the window
shows reached the bus, 1 (with what did not) otherwise.
"""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def spin(until, seconds):
    """Runs the bus's events until `until()` holds or the time is up."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        if until():
            return True
        time.sleep(0.02)
    return until()


def find(root, predicate):
    return pyatspi.findDescendant(root, predicate, True)


def main():
    program, engine = sys.argv[1], sys.argv[2]
    os.environ["SARVO_FAKE_SCRIPT"] = "\n".join(
        ["out Sarvo Start\\r\\n", "progress 100 1000", "sleep 1500", "progress 400 1000", "hang"])
    # A session of its own, so that the engine it starts ends with it, and a
    # temporary folder of its own, which is removed though the window is killed.
    work = tempfile.TemporaryDirectory(prefix="sarvo-a11y-")
    window = subprocess.Popen([program, engine], stdout=subprocess.PIPE, text=True, start_new_session=True,
                              env=dict(os.environ, TMPDIR=work.name))
    try:
        line = window.stdout.readline()
        if not line:
            print("the window printed nothing: it ended with", window.wait())
            return 1
        shown = json.loads(line)
        name = os.path.basename(program)
        app = None

        def found_app():
            nonlocal app
            desktop = pyatspi.Registry.getDesktop(0)
            app = next((a for a in desktop if a is not None and a.name == name), None)
            return app is not None

        if not spin(found_app, 20):
            print("the window's application is not on the accessibility bus")
            return 1

        status = find(app, lambda a: a.name == "Status" and a.getRole() == pyatspi.ROLE_LABEL)
        if not check(status is not None, "no label named Status"):
            return report()
        print("status line:", repr(status.description))
        check(status.description == shown["status"] and shown["status"],
              f"status line: the bus says {status.description!r}, the window {shown['status']!r}")

        playlists = find(app, lambda a: a.name == "Playlists")
        if check(playlists is not None, "no list named Playlists"):
            cells = {}
            for index in range(playlists.childCount):
                cell = playlists.getChildAtIndex(index)
                if cell is not None and cell.name in shown["playlists"]:
                    cells.setdefault(cell.name, cell.description)
            for playlist, description in shown["playlists"].items():
                check(cells.get(playlist) == description,
                      f"playlist {playlist}: the bus says {cells.get(playlist)!r}, the window {description!r}")
            for playlist in sorted(cells):
                print(f"playlist {playlist}: {cells[playlist]!r}")
            check(any(d.startswith("Main title") for d in cells.values()), f"no row says it is the main title: {cells}")

        # A change of the status line reaches the reader as an event.
        changes = []

        def on_change(event):
            if event.source is not None and event.source.name == "Status":
                changes.append(event.source.description)

        pyatspi.Registry.registerEventListener(on_change, "object:property-change:accessible-description")
        full = find(app, lambda a: a.getRole() == pyatspi.ROLE_CHECK_BOX and a.name.startswith("-F"))
        if check(full is not None, "no -F check box"):
            full.queryAction().doAction(0)
            if check(spin(lambda: changes, 10), "no event when the status line changed"):
                print("status line changed:", repr(changes[-1]))
                check(changes[-1] != shown["status"] and "to write" in changes[-1],
                      f"the event brought {changes[-1]!r}")

        # The progress bar's words, not only its number.
        start = find(app, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == "Start")
        bar = find(app, lambda a: a.getRole() == pyatspi.ROLE_PROGRESS_BAR)
        if check(start is not None and bar is not None, "no Start button or progress bar"):
            start.queryAction().doAction(0)
            said = re.compile(r"^\d+% - .+ left$")
            spin(lambda: said.match(bar.description or ""), 15)
            print("progress bar:", repr(bar.description))
            check(said.match(bar.description or ""), f"progress bar: {bar.description!r}, no time left")
            stop = find(app, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == "Stop")
            if stop is not None:
                stop.queryAction().doAction(0)
        return report()
    finally:
        try:
            os.killpg(window.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        window.wait()
        work.cleanup()


def report():
    for failure in failures:
        print("FAIL:", failure)
    print("accessibility over AT-SPI:", "failed" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
