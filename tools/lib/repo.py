"""Where the scripts in tools/ find the engine, the test data and the programs they run beside it.

Paths given on a script's command line are taken from the repository root when relative, so a
script behaves the same from any current folder.
"""
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_ENGINE = os.path.join("build", "kestrune")
DATA = os.path.join("tests", "data")
BENCH_SOURCE = os.path.join("engine", "frontend", "bench.cpp")


def in_repo(path):
    """The path as given when absolute, else taken from the repository root."""
    return path if os.path.isabs(path) else os.path.join(ROOT, path)


def data_file(name):
    """A file of the test data (tests/data), relative to the repository root: the default that a
    script shows in its help text."""
    return os.path.join(DATA, name)


def input_file(given):
    """A file the script reads (relative paths from the repository root); exits when it is
    missing."""
    path = in_repo(given)
    if not os.path.isfile(path):
        sys.exit(f"no file at {path}" + (" (the repository's test data)"
                                         if given.startswith(DATA + os.sep) else ""))
    return path


def engine_path(given=DEFAULT_ENGINE):
    """The engine binary (relative paths from the repository root); exits when it is missing."""
    path = in_repo(given)
    if not os.access(path, os.X_OK):
        sys.exit(f"no engine at {path}: build it first (make build)")
    return path


def find_program(name, package=None):
    """A program on PATH, else in the games folder (where Debian puts engines and chess GUIs,
    which need not be on PATH), else among its Debian package's files; None when absent."""
    found = shutil.which(name, path=os.environ.get("PATH", "") + os.pathsep + "/usr/games")
    if found or not package:
        return found
    try:
        files = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True).stdout
    except OSError:
        return None
    for line in files.splitlines():
        if line.endswith("/" + name) and os.path.isfile(line) and os.access(line, os.X_OK):
            return line
    return None


def bench_positions():
    """The FENs of the ten bench positions, read from the engine's bench source."""
    with open(in_repo(BENCH_SOURCE)) as handle:
        text = handle.read()
    fens = re.findall(r'\{\s*"([^"]+)"\s*,\s*\d+\s*\}', text)
    if len(fens) != 10:
        sys.exit(f"expected 10 bench positions in {BENCH_SOURCE}, found {len(fens)}")
    return fens


def argument_parser(doc):
    """An argparse parser whose help shows the script's docstring: its first line as the
    description, the rest (from the usage line on) as the epilog."""
    import argparse
    lines = doc.split("\n")
    return argparse.ArgumentParser(description=lines[0], epilog="\n".join(lines[2:]),
                                   formatter_class=argparse.RawDescriptionHelpFormatter)
