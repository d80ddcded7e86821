"""One UCI engine (or any line-speaking program) run as a child process, for the scripts in tools/.

A reader thread queues every output line with the time it arrived, so that a read can wait with a
timeout and a script can tell when an answer came. Writes go out in one piece: several commands
sent together reach the engine in one write, as a GUI that types ahead would send them.

    engine = UciEngine("build/kestrune", name="Kestrune")
    engine.handshake(["setoption name Hash value 16"])     # uci/uciok, the options, isready/readyok
    engine.new_game()                                       # ucinewgame, isready/readyok
    engine.send("position startpos")
    result = engine.go("go nodes 10000")                    # waits for "bestmove"
    result.move, result.ponder, result.last_info("nodes", "time")
    engine.close()

A failure raises EngineError (the process ended, or no answer within the timeout); its text names
the program and what was awaited, ready for sys.exit().
"""
import collections
import os
import queue
import re
import subprocess
import sys
import threading
import time

PERFT_MOVE = re.compile(r"^([a-h][1-8][a-h][1-8][nbrq]?): ([\d,]+)")


class EngineError(Exception):
    """The process ended or did not answer in time."""


class EngineExited(EngineError):
    pass


class EngineTimeout(EngineError):
    pass


def info_fields(line):
    """{keyword: value} of an "info" line's numeric fields ("depth", "nodes", "time", ...)."""
    tokens = line.split()
    fields = {}
    if tokens[:1] != ["info"]:
        return fields
    for key, value in zip(tokens, tokens[1:]):
        if key == "string":
            break  # free text follows
        if key in fields:
            continue
        try:
            fields[key] = int(value)
        except ValueError:
            continue
    return fields


class SearchResult(collections.namedtuple("SearchResult", "move ponder lines sent answered")):
    """The answer to one "go": best move, ponder move (or None), every line up to and with the
    "bestmove" line, and the times (time.monotonic()) of the "go" and of the answer."""

    def last_info(self, *keys):
        """The values of the keys from the last "info" line that gives all of them, else None."""
        for line in reversed(self.lines):
            fields = info_fields(line)
            if all(key in fields for key in keys):
                return tuple(fields[key] for key in keys)
        return None


class LineProcess:
    """A child process spoken to by lines.

    stderr: "inherit" (the script's own), "devnull", "merge" (into the output lines) or "collect"
    (kept in the list stderr_lines, read by a thread of its own). keep: how many of the latest
    output lines stay in seen."""

    def __init__(self, argv, name=None, cwd=None, env=None, stderr="inherit", keep=1000):
        if isinstance(argv, str):
            argv = [argv]
        self.name = name or os.path.basename(argv[0])
        targets = {"inherit": None, "devnull": subprocess.DEVNULL, "merge": subprocess.STDOUT,
                   "collect": subprocess.PIPE}
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=targets[stderr], cwd=cwd, env=env, bufsize=0)
        self.lines = queue.Queue()
        self.seen = collections.deque(maxlen=keep)  # the latest lines handed out by next_line
        self.stderr_lines = []
        self.ended = False
        threading.Thread(target=self._read_output, daemon=True).start()
        if stderr == "collect":
            threading.Thread(target=self._read_errors, daemon=True).start()

    def _read_output(self):
        for raw in iter(self.proc.stdout.readline, b""):
            self.lines.put((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\r\n")))
        self.proc.stdout.close()
        self.lines.put((time.monotonic(), None))

    def _read_errors(self):
        for raw in iter(self.proc.stderr.readline, b""):
            self.stderr_lines.append(raw.decode("utf-8", "replace").rstrip("\r\n"))
        self.proc.stderr.close()

    def send(self, *lines):
        """Writes the lines in one write and returns its time; EngineExited when the input is
        closed."""
        data = "".join(line + "\n" for line in lines).encode()
        now = time.monotonic()
        try:
            self.proc.stdin.write(data)
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError, ValueError):
            raise EngineExited(f"{self.name} closed its input (process ended?)")
        return now

    def next_line(self, timeout=None):
        """(arrival time, line) of the next output line. EngineTimeout after timeout seconds,
        EngineExited at the end of the output."""
        if self.ended:
            raise EngineExited(self._ended_text())
        try:
            stamp, line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise EngineTimeout(f"{self.name} wrote nothing for {timeout:g} s")
        if line is None:
            self.ended = True
            raise EngineExited(self._ended_text())
        self.seen.append(line)
        return stamp, line

    def _ended_text(self):
        try:
            status = self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            status = "still running"
        last = " | ".join(list(self.seen)[-5:])
        return f"{self.name} exited (status {status})" + (f"; last lines: {last}" if last else "")

    def read_until(self, test, timeout=None):
        """The lines up to and with the first that passes test: a callable, or a text the line
        starts with. timeout bounds the whole wait (None: no bound)."""
        passes = test if callable(test) else (lambda line: line.startswith(test))
        deadline = None if timeout is None else time.monotonic() + timeout
        got = []
        while True:
            left = None if deadline is None else max(deadline - time.monotonic(), 0.0)
            try:
                _, line = self.next_line(left)
            except EngineTimeout:
                awaited = test if isinstance(test, str) else "the awaited line"
                raise EngineTimeout(f"{self.name}: no '{awaited}' within {timeout:g} s"
                                    + (f"; last lines: {' | '.join(got[-5:])}" if got else ""))
            got.append(line)
            if passes(line):
                return got

    def cpu_seconds(self):
        """User plus system processor time of the process so far (None off Linux)."""
        try:
            with open(f"/proc/{self.proc.pid}/stat") as handle:
                fields = handle.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except (OSError, ValueError, IndexError):
            return None

    def close(self, quit_command="quit", timeout=10):
        """Asks the process to end (quit_command, then end of input); kills it after timeout.
        Returns its exit status, or None when it had to be killed."""
        if self.proc.poll() is None and quit_command:
            try:
                self.send(quit_command)
            except EngineError:
                pass
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            return None

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


class UciEngine(LineProcess):
    """A UCI engine: the handshake, options, searches and the perft divide."""

    def handshake(self, options=(), timeout=None):
        """"uci" until "uciok", then the option commands and "isready" until "readyok".
        Returns the lines of the "uci" answer."""
        self.send("uci")
        answer = self.read_until(lambda line: line == "uciok", timeout)
        self.send(*options, "isready")
        self.read_until(lambda line: line == "readyok", timeout)
        return answer

    def is_ready(self, before=(), timeout=None):
        """Sends the commands and "isready" in one write; returns the lines up to "readyok"."""
        self.send(*before, "isready")
        return self.read_until(lambda line: line == "readyok", timeout)

    def set_option(self, name, value):
        self.send(f"setoption name {name} value {value}")

    def new_game(self, timeout=None):
        return self.is_ready(["ucinewgame"], timeout)

    def go(self, command="go", timeout=None):
        """Sends the "go ..." command and waits for its "bestmove"."""
        sent = self.send(command)
        return self.wait_bestmove(sent, timeout)

    def wait_bestmove(self, sent=None, timeout=None):
        """Waits for the "bestmove" of a search already started (sent: the time of its "go")."""
        lines = self.read_until("bestmove", timeout)
        tokens = lines[-1].split()
        move = tokens[1] if len(tokens) > 1 else None
        ponder = tokens[3] if len(tokens) > 3 and tokens[2] == "ponder" else None
        return SearchResult(move, ponder, lines, sent, time.monotonic())

    def perft(self, depth, position=None, timeout=None):
        """Kestrune's "go perft DEPTH" (after the "position ..." command when given): the divide
        as a list of (move, count) in the order printed, and the total."""
        if position is not None:
            self.send(position)
        self.send(f"go perft {depth}")
        divide = []
        lines = self.read_until("Nodes:", timeout)
        for line in lines[:-1]:
            match = PERFT_MOVE.match(line)
            if match:
                divide.append((match.group(1), int(match.group(2).replace(",", ""))))
        return divide, perft_total(lines[-1])

    def legal_moves(self, position=None, timeout=None):
        """The moves of "go perft 1", in the engine's order."""
        return [move for move, _ in self.perft(1, position, timeout)[0]]


def perft_total(line):
    """The count of Kestrune's "Nodes: 1,234, Time: ..." line."""
    return int(line.split()[1].rstrip(",").replace(",", ""))


def run_script(main):
    """Runs a script's main() and exits with its status; an engine that fails ends the script
    with a one-line message instead of a traceback."""
    try:
        sys.exit(main())
    except EngineError as error:
        sys.exit(str(error))
