#!/usr/bin/python3
"""Samples a window while it runs, as a screen reader would ask it, through AT-SPI.

    atspi_sample.py APPLICATION_NAME WINDOW_TITLE OUTPUT_FILE COMMAND...

Until it gets SIGTERM, writes one line about every 50 ms, flushed as it comes:

    value=41 | off=Delete file,Open file | on=Options | status=File 1 of 2: a.bin - Pass 1 of 3 - 41%

value is the progress bar's current value (its Value interface), status the status bar's name,
and each COMMAND (a push button or a menu item, by its name) is listed under "off" when it is
not enabled and "on" when it is. Writes "ready" to OUTPUT_FILE once it has found them all.
"""
import signal
import sys
import time

import pyatspi


def find_window(application_name, title, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        for application in pyatspi.Registry.getDesktop(0):
            if application is None or application.name != application_name:
                continue
            for window in application:
                if window is not None and window.name == title:
                    return window
        time.sleep(0.2)
    return None


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


COMMAND_ROLES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU}


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    application, title, path, names = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    window = find_window(application, title)
    if window is None:
        print("no window titled %r" % title, file=sys.stderr)
        return 1
    bar = status = None
    commands = {}
    for node in walk(window):
        role = node.getRole()
        if role == pyatspi.ROLE_PROGRESS_BAR and bar is None:
            bar = node
        elif role == pyatspi.ROLE_STATUS_BAR and status is None:
            status = node
        elif role in COMMAND_ROLES and node.name in names and node.name not in commands:
            commands[node.name] = node
    missing = [name for name in names if name not in commands]
    if bar is None or status is None or missing:
        print("not found: %s" % ", ".join(
            (["progress bar"] if bar is None else []) + (["status bar"] if status is None else []) +
            missing), file=sys.stderr)
        return 1

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    out = open(path, "w", buffering=1)
    out.write("ready\n")
    value = bar.queryValue()
    while not stopping:
        try:
            states = {name: node.getState().contains(pyatspi.STATE_ENABLED)
                      for name, node in commands.items()}
            line = "value=%d | off=%s | on=%s | status=%s" % (
                round(value.currentValue),
                ",".join(name for name in names if not states[name]),
                ",".join(name for name in names if states[name]),
                status.name)
            out.write(line.replace("\n", " ") + "\n")
        except Exception as error:  # a busy program may answer late: note it, keep sampling
            out.write("error | %s\n" % error)
        time.sleep(0.05)
    return 0


if __name__ == "__main__":
    sys.exit(main())
