"""The X side: a virtual display (Xvfb), XBoard started in its own process group, windows found
and keys pressed with xdotool, and screenshots with ImageMagick's import."""
import os
import signal
import subprocess
import time

from .common import note


class Display:
    def __init__(self, xvfb, width=1024, height=768):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen([xvfb, "-displayfd", str(write_end), "-screen", "0",
                                      f"{width}x{height}x24", "-nolisten", "tcp"],
                                     pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            self.proc.kill()
            raise RuntimeError("Xvfb did not report a display")
        self.name = ":" + number.decode().strip()

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def screenshot(tools, env, target, path, crop_to_windows=True):
    """Saves a PNG of a window (id) or of the screen's used part ("root")."""
    argv = [tools["import"], "-window", target]
    if target == "root" and crop_to_windows:
        argv += ["-trim", "+repage"]
    result = subprocess.run(argv + [path], env=env, capture_output=True, text=True)
    if result.returncode != 0 or not os.path.exists(path):
        note(f"screenshot {os.path.basename(path)} failed: {result.stderr.strip()[:200]}")
        return False
    return True


def xdotool(tools, env, *args):
    result = subprocess.run([tools["xdotool"], *args], env=env, capture_output=True, text=True)
    return result.stdout.strip().splitlines()


def wait_for_window(tools, env, pattern, timeout, exclude=()):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ids = [w for w in xdotool(tools, env, "search", "--name", pattern) if w not in exclude]
        if ids:
            return ids[-1]
        time.sleep(0.5)
    return None


def start_xboard(tools, env, argv, work, name):
    out = open(os.path.join(work, f"{name}.out"), "w")
    return subprocess.Popen([tools["xboard"], *argv], env=env, cwd=work, stdout=out,
                            stderr=subprocess.STDOUT, start_new_session=True), out


def stop_group(proc):
    """Ends XBoard and what it started (its own process group)."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    else:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except (ProcessLookupError, PermissionError):
            pass


def common_xboard_args(debug_file):
    # -egtFormats "": Debian's system settings point engines at tablebase folders that need not
    # exist. No settings are saved, no sounds are played.
    return ["-egtFormats", "", "-saveSettingsOnExit", "false", "-soundProgram", "",
            "-debug", "-nameOfDebugFile", debug_file, "-popupExitMessage", "false"]


def arrange_windows(tools, env):
    """Puts the engine output and move list beside the board (no window manager places them).

    True once the windows are placed."""
    board = xdotool(tools, env, "search", "--name", "^xboard: ")
    output = xdotool(tools, env, "search", "--name", "^Engine Output$")
    moves = xdotool(tools, env, "search", "--name", "^Move list$")
    if not (board and output and moves):
        return False
    xdotool(tools, env, "windowsize", output[0], "560", "300", "windowmove", output[0], "430", "0")
    xdotool(tools, env, "windowsize", moves[0], "560", "184", "windowmove", moves[0], "430", "306")
    return True
