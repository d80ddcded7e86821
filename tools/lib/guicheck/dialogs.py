"""XBoard's settings dialogs for the engine beside the book, opened and photographed."""
import os
import re
import time

from .common import note, read_text
from .screen import common_xboard_args, screenshot, start_xboard, stop_group, wait_for_window, \
    xdotool
from .xboard_log import debug_features


def open_dialogs(tools, env, engine, work):
    """Opens Engine #1 Settings and Common Settings for the engine; returns the screenshot paths
    and the option features XBoard received (None when XBoard was not started)."""
    shots = []
    if not tools.get("xdotool"):
        note("xdotool is missing: the settings dialogs were not opened")
        return shots, None
    debug = os.path.join(work, "xboard-dialog-debug.log")
    argv = ["-fUCI", "-fcp", engine, "-fd", os.path.dirname(engine),
            "-ponderNextMove", "false", *common_xboard_args(debug)]
    proc, out = start_xboard(tools, env, argv, work, "xboard-dialog")
    try:
        main = wait_for_window(tools, env, "^xboard: ", 30)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not re.search(r"<first\s*: feature done=1",
                                                              read_text(debug)):
            time.sleep(0.5)
        if main is None:
            note("XBoard's main window did not appear: the dialogs were not opened")
            return shots, debug_features(debug)
        time.sleep(1)
        # Engine menu (mnemonic n), then past "Edit Engine List", "Load New 1st Engine" and
        # "Load New 2nd Engine" to "Engine #1 Settings...".
        menu_keys = [["alt+n"], ["Down", "Down", "Down", "Return"]]
        dialog = photograph_dialog(tools, env, main, menu_keys, "^Engine Settings$",
                                   "Engine #1 Settings",
                                   os.path.join(work, "xboard-engine-settings.png"), shots)
        if dialog:
            xdotool(tools, env, "windowfocus", dialog)
            xdotool(tools, env, "key", "Escape")
            time.sleep(1)
        photograph_dialog(tools, env, main, [["shift+alt+u"]], ".", "Common Settings",
                          os.path.join(work, "xboard-common-settings.png"), shots)
    finally:
        stop_group(proc)
        out.close()
    return shots, debug_features(debug)


def photograph_dialog(tools, env, main, key_presses, pattern, title, path, shots):
    """Presses the keys in XBoard's main window (a pause after each group), waits for a new
    window whose name matches the pattern and saves its picture at path (added to shots).
    Returns the window, None when it did not appear."""
    before = set(xdotool(tools, env, "search", "--name", "."))
    xdotool(tools, env, "windowfocus", main)
    for keys in key_presses:
        xdotool(tools, env, "key", *keys)
        time.sleep(1)
    window = wait_for_window(tools, env, pattern, 15, exclude=before)
    if window is None:
        note(f"the {title} dialog did not appear")
        return None
    time.sleep(1)
    if screenshot(tools, env, window, path):
        shots.append(path)
    return window
