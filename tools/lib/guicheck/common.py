"""What every check of gui_check shares: the list of failures and notes, and small helpers."""
from ucidriver import EngineError

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

failures = []
notes = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def note(message):
    notes.append(message)
    print("note: " + message, flush=True)


def log(message):
    print(message, flush=True)


def read_text(path):
    try:
        with open(path, errors="replace") as handle:
            return handle.read()
    except OSError:
        return ""


def lines_until(process, test, timeout):
    """The process's lines up to the first passing test; None on timeout or end of output."""
    try:
        return process.read_until(test, timeout)
    except EngineError:
        return None
