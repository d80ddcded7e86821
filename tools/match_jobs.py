"""Long fastchess runs kept in a run folder, and the fastchess PGN reader both long-run tools use.

A run is a list of jobs (one pairing of two engines and a number of games each). Each job is
played in chunks of colour-swapped game pairs; a chunk is one fastchess call in a scratch folder
of its own, and only a finished chunk is moved into the run folder and recorded in
progress.json. A run that is stopped (Ctrl-C, a reboot) therefore loses at most the chunk that
was playing, and starting the tool again on the same folder plays only what is missing.

Run folder layout:
    run.json        the settings the run was started with (a resumed run keeps them)
    progress.json   {"chunks": {"<job>/<index>": {"games": n, "seconds": s}}}
    pgn/<job>-<index>.pgn, logs/<job>-<index>.log, logs/<job>-<index>.out
"""
import json
import os
import re
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def need_numpy():
    """Makes numpy, scipy and matplotlib importable: Debian's python3-numpy, python3-scipy and
    python3-matplotlib belong to the system interpreter, and a pyenv or venv python3 found first
    on PATH does not see them; the script then runs again under the system one."""
    try:
        import numpy  # noqa: F401
        import scipy  # noqa: F401
        return
    except ImportError:
        pass
    system_python = "/usr/bin/python3"
    if os.path.realpath(sys.executable) != os.path.realpath(system_python) \
            and os.access(system_python, os.X_OK) and not os.environ.get("KESTRUNE_REEXEC"):
        os.environ["KESTRUNE_REEXEC"] = "1"
        os.execv(system_python, [system_python] + sys.argv)
    sys.exit("numpy and scipy are missing: apt-get install -y python3-numpy python3-scipy "
             "python3-matplotlib")


def repo_path(path):
    """A path given on the command line: relative paths are taken from the repository root."""
    return path if os.path.isabs(path) else os.path.join(ROOT, path)


def find_fastchess(given=None):
    """fastchess from --fastchess, else PATH, else ../shared/tools/fastchess beside the repository."""
    if given:
        return repo_path(given)
    found = shutil.which("fastchess")
    if found:
        return found
    fallback = os.path.normpath(os.path.join(ROOT, "..", "shared", "tools", "fastchess"))
    if os.access(fallback, os.X_OK):
        return fallback
    sys.exit("fastchess not found: put it on PATH (https://github.com/Disservin/fastchess) "
             "or give --fastchess")


def find_openings(given=None):
    """The EPD openings: --openings, else tests/data/openings.epd, else ../shared/data/openings.epd."""
    if given:
        return repo_path(given)
    for candidate in (os.path.join(ROOT, "tests", "data", "openings.epd"),
                      os.path.normpath(os.path.join(ROOT, "..", "shared", "data", "openings.epd"))):
        if os.path.isfile(candidate):
            return candidate
    sys.exit("no openings file: give --openings FILE.epd")


def find_program(package, binary):
    """An opponent's binary: PATH, then /usr/games (where Debian puts chess engines)."""
    path = shutil.which(binary) or (f"/usr/games/{binary}" if os.access(f"/usr/games/{binary}",
                                                                          os.X_OK) else None)
    if not path:
        sys.exit(f"{binary} not found: apt-get install -y {package}")
    return path


def count_lines(path):
    with open(path, encoding="utf-8", errors="replace") as handle:
        return sum(1 for line in handle if line.strip())


class TRunFolder:
    """The run folder: settings, progress and the chunks' files."""

    def __init__(self, folder, settings):
        self.fFolder = os.path.abspath(folder)
        os.makedirs(os.path.join(self.fFolder, "pgn"), exist_ok=True)
        os.makedirs(os.path.join(self.fFolder, "logs"), exist_ok=True)
        settings_path = os.path.join(self.fFolder, "run.json")
        if os.path.isfile(settings_path):
            with open(settings_path, encoding="utf-8") as handle:
                self.fSettings = json.load(handle)
            self.fResumed = True
        else:
            self.fSettings = settings
            self.fResumed = False
            self._write("run.json", settings)
        progress_path = os.path.join(self.fFolder, "progress.json")
        self.fProgress = {"chunks": {}}
        if os.path.isfile(progress_path):
            with open(progress_path, encoding="utf-8") as handle:
                self.fProgress = json.load(handle)

    @property
    def settings(self):
        return self.fSettings

    @property
    def resumed(self):
        return self.fResumed

    def path(self, *parts):
        return os.path.join(self.fFolder, *parts)

    def _write(self, name, data):
        # Written aside and renamed, so that a stop while writing leaves the old file whole.
        target = self.path(name)
        with open(target + ".new", "w", encoding="utf-8") as handle:
            json.dump(data, handle, indent=1, sort_keys=True)
            handle.write("\n")
        os.replace(target + ".new", target)

    def done(self, key):
        return key in self.fProgress["chunks"]

    def mark_done(self, key, record):
        self.fProgress["chunks"][key] = record
        self._write("progress.json", self.fProgress)

    def games_done(self, prefix=""):
        return sum(record["games"] for key, record in self.fProgress["chunks"].items()
                   if key.startswith(prefix))

    def pgn_files(self, prefix=""):
        folder = self.path("pgn")
        return sorted(os.path.join(folder, name) for name in os.listdir(folder)
                      if name.startswith(prefix) and name.endswith(".pgn"))

    def log_files(self, prefix=""):
        """fastchess's log of every finished chunk (its warnings; the console output in *.out
        repeats them)."""
        folder = self.path("logs")
        return sorted(os.path.join(folder, name) for name in os.listdir(folder)
                      if name.startswith(prefix) and name.endswith(".log"))


def engine_args(name, command, options, args=None):
    """fastchess -engine arguments; options is a list of (name, value), names may hold spaces."""
    result = ["-engine", f"cmd={command}", f"name={name}"]
    if args:
        result.append(f"args={args}")
    result += [f"option.{key}={value}" for key, value in options]
    return result


CHECKED_ENGINES = set()


def missing_options(engine_arguments, timeout=15):
    """The options a fastchess -engine argument list sets that the engine does not announce in
    its answer to "uci" (fastchess would pass them on and the engine ignore them), or a line
    saying why the engine could not be asked."""
    settings = dict(item.split("=", 1) for item in engine_arguments if "=" in item)
    wanted = [key[len("option."):] for key in settings if key.startswith("option.")]
    command = [settings["cmd"]] + (settings["args"].split() if "args" in settings else [])
    try:
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
    except OSError as error:
        return [f"cannot start {command[0]}: {error}"]
    output = ""
    deadline = time.time() + timeout
    with selectors.DefaultSelector() as selector:
        selector.register(process.stdout, selectors.EVENT_READ)
        process.stdin.write(b"uci\n")
        process.stdin.flush()
        while "uciok" not in output and time.time() < deadline:
            if selector.select(timeout=max(0.0, deadline - time.time())):
                data = os.read(process.stdout.fileno(), 65536)
                if not data:
                    break
                output += data.decode("utf-8", "replace")
    try:
        process.stdin.write(b"quit\n")
        process.stdin.close()
        process.wait(timeout=2)
    except (OSError, subprocess.TimeoutExpired):
        process.kill()  # GNU Chess stays after "quit"
        process.wait()
    process.stdout.close()
    announced = {found.group(1).strip().lower()
                 for found in re.finditer(r"^option name (.+?) type ", output, re.MULTILINE)}
    if "uciok" not in output:
        return [f"{command[0]} gave no uciok"]
    return [name for name in wanted if name.lower() not in announced]


def interruptible(main):
    """Runs a tool's main(); Ctrl-C ends it with a line saying how to go on, not a traceback,
    and a closed output (| head) ends it quietly."""
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    try:
        return main()
    except KeyboardInterrupt:
        print("stopped: run the same command again to play the rest", file=sys.stderr)
        return 130


def play_job(run, fastchess, job, first, second, games, chunk_games, tc, openings, seed,
             concurrency, extra=()):
    """Plays the missing chunks of one job: `games` games of engine `first` against `second`
    (each a list of fastchess -engine arguments), in colour-swapped pairs, `chunk_games` a chunk.
    Openings are taken in a random order fixed by the seed and the chunk, so a chunk played
    again after a stop gets the same openings. Returns False when a chunk failed."""
    chunk_games = max(2, chunk_games - chunk_games % 2)
    chunks = (games + chunk_games - 1) // chunk_games
    opening_count = count_lines(openings)
    for index in range(chunks):
        key = f"{job}/{index}"
        if run.done(key):
            continue
        for engine in (first, second):
            if tuple(engine) not in CHECKED_ENGINES:
                missing = missing_options(engine)
                if missing:
                    sys.exit(f"{engine[2][len('name='):]}: not announced by the engine: "
                             f"{', '.join(missing)} (its games would not be what they claim)")
                CHECKED_ENGINES.add(tuple(engine))
        rounds = (min(chunk_games, games - index * chunk_games) + 1) // 2
        start = (seed * 7919 + index * chunk_games // 2) % opening_count + 1
        scratch = tempfile.mkdtemp(prefix="chunk.", dir=run.path())
        command = [fastchess, *first, *second, "-each", f"tc={tc}",
                   "-openings", f"file={openings}", "format=epd", "order=sequential",
                   f"start={start}",
                   "-rounds", str(rounds), "-games", "2",
                   "-concurrency", str(concurrency), "-recover",
                   "-pgnout", "file=games.pgn", "timeleft=true",
                   "-log", "file=match.log", "level=warn", *extra]
        began = time.time()
        print(f"{job}: chunk {index + 1}/{chunks}, {2 * rounds} games", file=sys.stderr, flush=True)
        with open(os.path.join(scratch, "output.txt"), "w", encoding="utf-8") as output:
            process = subprocess.Popen(command, cwd=scratch, stdout=output,
                                       stderr=subprocess.STDOUT)
            try:
                status = process.wait()
            except KeyboardInterrupt:
                # The chunk is played again from its start next time: its games go.
                process.terminate()
                process.wait()
                shutil.rmtree(scratch, ignore_errors=True)
                raise
        pgn = os.path.join(scratch, "games.pgn")
        played = len(read_games(pgn)) if os.path.isfile(pgn) else 0
        if status != 0 or played != 2 * rounds:
            print(f"{job}: chunk {index + 1} ended with status {status} after {played} of "
                  f"{2 * rounds} games; its files are in {scratch}", file=sys.stderr)
            return False
        name = f"{job}-{index:04d}"
        shutil.move(pgn, run.path("pgn", name + ".pgn"))
        log = os.path.join(scratch, "match.log")
        if os.path.isfile(log):
            shutil.move(log, run.path("logs", name + ".log"))
        shutil.move(os.path.join(scratch, "output.txt"), run.path("logs", name + ".out"))
        shutil.rmtree(scratch, ignore_errors=True)
        run.mark_done(key, {"games": played, "seconds": round(time.time() - began, 1)})
    return True


# ---------------------------------------------------------------------------------------------
# fastchess PGN
# ---------------------------------------------------------------------------------------------

TOKEN = re.compile(r"\{[^}]*\}|\([^)]*\)|;[^\n]*|\$\d+|\S+")
RESULTS = {"1-0", "0-1", "1/2-1/2", "*"}
# "{+0.35/12 0.123s, tl=0.9s}", "{-M6/7 0.004s}", "{book}"
SCORE = re.compile(r"^\s*([+-]?)(M?)(\d+(?:\.\d+)?)/(\d+)")
MOVE_TIME = re.compile(r"(?<![\w=.])(\d+(?:\.\d+)?)s\b")


class TGameRecord:
    """One game: its tags and its moves as (san, comment) pairs."""

    def __init__(self, tags, moves):
        self.fTags = tags
        self.fMoves = moves

    @property
    def tags(self):
        return self.fTags

    @property
    def moves(self):
        return self.fMoves


def read_games(path):
    with open(path, encoding="utf-8", errors="replace") as handle:
        text = handle.read()
    games = []
    for chunk in re.split(r"\n(?=\[Event )", text):
        if not chunk.strip():
            continue
        tags = dict(re.findall(r'^\[(\w+) "(.*)"\]\s*$', chunk, re.MULTILINE))
        body = "\n".join(line for line in chunk.splitlines() if not line.startswith("["))
        moves = []
        for token in TOKEN.findall(body):
            if token.startswith("{"):
                if moves and moves[-1][1] is None:
                    moves[-1] = (moves[-1][0], token[1:-1])
            elif token.startswith(("(", ";", "$")) or token in RESULTS:
                continue
            else:
                token = re.sub(r"^\d+\.+", "", token)
                if token:
                    moves.append((token, None))
        games.append(TGameRecord(tags, moves))
    return games


def parse_comment(comment):
    """(kind, value, depth, seconds) of a move comment: kind "cp" (value in centipawns for the
    side that made the move), "mate" (value: +n mates, -n is mated) or None (book move or no
    score); seconds is the time the move took, or None."""
    if not comment:
        return None, None, None, None
    seconds = None
    rest = comment.split(None, 1)[1] if " " in comment.strip() else ""
    found = MOVE_TIME.search(rest)
    if found:
        seconds = float(found.group(1))
    score = SCORE.match(comment)
    if not score:
        return None, None, None, seconds
    sign = -1 if score.group(1) == "-" else 1
    depth = int(score.group(4))
    if score.group(2):
        return "mate", sign * int(float(score.group(3))), depth, seconds
    return "cp", sign * round(float(score.group(3)) * 100), depth, seconds


def white_score(result):
    return {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}.get(result)
