"""Loads the Python tools of tools/ for the tests here; exits 77 (skipped) when numpy and scipy
are missing."""
import importlib.machinery
import importlib.util
import os
import sys

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
sys.path.insert(0, TOOLS)
import match_jobs  # noqa: E402

try:
    match_jobs.need_numpy()
except SystemExit:
    sys.exit(77)


def load_script(name):
    """A tool without the .py ending, imported as a module."""
    loader = importlib.machinery.SourceFileLoader(name, os.path.join(TOOLS, name))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(name, loader))
    loader.exec_module(module)
    return module
