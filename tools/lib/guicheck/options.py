"""The engine's options as a GUI meets them: what the engine announces, alone and beside a book,
and how PolyGlot offers each to XBoard and passes it on to the engine."""
import os
import re
import shutil

from ucidriver import LineProcess, UciEngine

from .common import fail, lines_until, note, read_text

# Options the engine announces, with their UCI types; the book ones only beside a book file.
EXPECTED_OPTIONS = [("Hash", "spin"), ("Hash Buckets", "combo"), ("UCI_Chess960", "check"),
                    ("UCI_ShowCurrLine", "check"), ("UCI_ShowRefutations", "check"),
                    ("Ponder", "check"), ("Threads", "spin"), ("MultiPV", "spin"),
                    ("Move Overhead", "spin")]
EXPECTED_BOOK_OPTIONS = [("OwnBook", "check"), ("Opening Book", "combo"),
                         ("Opening Book Randomness", "spin"), ("In-Memory Opening Book", "check")]

CHESS960_FEN = "nrbbqkrn/pppppppp/8/8/8/8/PPPPPPPP/NRBBQKRN w GBgb - 0 1"


def parse_uci_option(line):
    """{'name', 'type', 'default', 'min', 'max', 'vars'} of an "option name ..." line."""
    words = line.split()
    keywords = {"name", "type", "default", "min", "max", "var"}
    option = {"vars": []}
    key, value = None, []

    def store():
        if key == "var":
            option["vars"].append(" ".join(value))
        elif key is not None:
            option[key] = " ".join(value)

    for word in words[1:]:
        # Option names may contain keywords only after "name" and before "type".
        if word in keywords and not (key == "name" and word != "type"):
            store()
            key, value = word, []
        else:
            value.append(word)
    store()
    return option


def engine_options(engine):
    proc = UciEngine(engine, cwd=os.path.dirname(engine), stderr="merge")
    proc.send("uci")
    lines = lines_until(proc, lambda line: line == "uciok", 30)
    proc.close()
    if lines is None:
        fail(f"{engine} did not answer uci with uciok")
        return None, []
    name = next((line[8:].strip() for line in lines if line.startswith("id name ")), None)
    options = [parse_uci_option(line) for line in lines if line.startswith("option ")]
    return name, options


def parse_feature_option(text):
    """(name, type, rest) of an XBoard option feature such as 'MultiPV -spin 1 1 256'."""
    match = re.match(r"^(.*?) -(spin|check|combo|string|button|save|reset|file|path|slider)"
                     r"(?: (.*))?$", text)
    if not match:
        return None
    return match.group(1), match.group(2), match.group(3) or ""


def xboard_value(option):
    """The value XBoard shows as default for the UCI option, in XBoard's notation."""
    default = option.get("default", "")
    if option["type"] == "check":
        return "1" if default == "true" else "0"
    return default


def expected_feature(option):
    """The text PolyGlot should send in feature option="..." for a UCI option."""
    kind = option["type"]
    if kind == "spin":
        return f'{option["name"]} -spin {option.get("default", "")} {option.get("min", "")} ' \
               f'{option.get("max", "")}'
    if kind == "check":
        return f'{option["name"]} -check {xboard_value(option)}'
    if kind == "combo":
        choices = ["*" + v if v == option.get("default") else v for v in option["vars"]]
        return f'{option["name"]} -combo {" /// ".join(choices)}'
    if kind == "string":
        return f'{option["name"]} -string {option.get("default", "")}'
    if kind == "button":
        return f'{option["name"]} -button'
    return None


def other_value(option):
    """A value other than the default, as "option NAME=VALUE" takes it, and the UCI value."""
    kind = option["type"]
    if kind == "spin":
        low, high = int(option.get("min", 0)), int(option.get("max", 0))
        default = int(option.get("default", low))
        value = default + 1 if default + 1 <= high else default - 1
        if value < low:
            return None
        return str(value), str(value)
    if kind == "check":
        return ("0", "false") if option.get("default") == "true" else ("1", "true")
    if kind == "combo":
        for choice in option["vars"]:
            if choice != option.get("default"):
                return choice, choice
        return None
    if kind == "string":
        return "gui_check", "gui_check"
    return None


MAPPED = {"Hash": "memory", "Threads": "cores", "Ponder": "hard",
          "UCI_Chess960": "variant fischerandom"}


def check_polyglot_routes(polyglot, folder, engine, label, options):
    """Runs PolyGlot alone on the engine and checks how each option reaches XBoard.

    Returns {option name: route text} for the report.
    """
    routes = {}
    log_file = os.path.join(folder, f"polyglot-{label}.log")
    hidden = [o for o in options if o["name"].startswith("UCI_") and o["name"] != "UCI_Chess960"]
    argv = [polyglot, "-noini", "-log", "true", "-lf", log_file, "-ec", engine, "-ed", folder]
    for option in hidden:
        pair = other_value(option)
        if pair:
            value = pair[1] if option["type"] == "check" else pair[0]
            argv += ["-uci", f'{option["name"]}={value}']
    proc = LineProcess(argv, name="PolyGlot", cwd=folder, stderr="merge",
                       env=dict(os.environ, HOME=os.path.join(folder, "home")))
    proc.send("xboard")
    proc.send("protover 2")
    lines = lines_until(proc, lambda line: line.startswith("feature done=1"), 60)
    if lines is None:
        proc.close()
        fail(f"{label}: PolyGlot gave no 'feature done=1' ({' | '.join(list(proc.seen)[-5:])})")
        return routes, {}
    features = {}
    feature_options = {}
    for line in lines:
        for key, value in re.findall(r'(\w+)=("[^"]*"|\S+)', line) if line.startswith(
                "feature ") else []:
            value = value.strip('"')
            if key == "option":
                parsed = parse_feature_option(value)
                if parsed:
                    feature_options[parsed[0]] = value
            else:
                features[key] = value
    with open(os.path.join(folder, f"features-{label}.txt"), "w") as handle:
        handle.write("\n".join(line for line in lines if line.startswith("feature")) + "\n")

    # Drive every route with a value other than the default.
    sent = {}
    proc.send("new")
    by_name = {o["name"]: o for o in options}
    if "Hash" in by_name:
        low, high = int(by_name["Hash"].get("min", 1)), int(by_name["Hash"].get("max", 1))
        size = 32 if low <= 32 <= high and by_name["Hash"].get("default") != "32" else low
        proc.send(f"memory {size}")
        sent["Hash"] = str(size)
    if "Threads" in by_name:
        threads = by_name["Threads"]
        cores = threads.get("max") if threads.get("max") != threads.get("default") else None
        if cores:
            proc.send(f"cores {cores}")
            sent["Threads"] = cores
        else:
            note(f"{label}: Threads allows only {threads.get('max')}: cores is not driven")
    if "Ponder" in by_name:
        proc.send("hard")
        sent["Ponder"] = "true"
    for option in options:
        if option["name"] in MAPPED or option in hidden:
            continue
        if option["name"] not in feature_options:
            continue
        pair = other_value(option)
        if pair is None:
            note(f'{label}: "{option["name"]}" has no value other than its default to send')
            continue
        proc.send(f'option {option["name"]}={pair[0]}')
        sent[option["name"]] = pair[1]
    for option in hidden:
        pair = other_value(option)
        if pair:
            sent[option["name"]] = pair[1]
    if "UCI_Chess960" in by_name:
        proc.send("variant fischerandom")
        sent["UCI_Chess960"] = "true"
    proc.send(f"setboard {CHESS960_FEN}")
    proc.send("sd 2")
    proc.send("go")
    moved = lines_until(proc, lambda line: line.startswith("move "), 60)
    if moved is None:
        fail(f"{label}: no move from PolyGlot after 'go' in a Chess960 position")
    errors = [line for line in proc.seen if re.search(r"(?i)illegal|error", line)]
    if errors:
        fail(f"{label}: PolyGlot reported: {' | '.join(errors[:3])}")
    proc.close()

    setoptions = {}
    for line in read_text(log_file).splitlines():
        match = re.search(r"Adapter->Engine: setoption name (.*?)(?: value (.*))?$", line)
        if match:
            setoptions[match.group(1)] = match.group(2) or ""

    def reached(name):
        if name not in sent:
            return "not driven"
        if setoptions.get(name) == sent[name]:
            return f"setoption {name} = {sent[name]} reached the engine"
        fail(f'{label}: "{name}" set to {sent[name]} through PolyGlot, but the engine got '
             f'{setoptions.get(name, "no setoption")}')
        return "did NOT reach the engine"

    for option in options:
        name, kind = option["name"], option["type"]
        if name in feature_options:
            wanted = expected_feature(option)
            shown = feature_options[name]
            if shown != wanted:
                fail(f'{label}: "{name}" ({kind}) is offered as "{shown}", expected "{wanted}"')
            routes[name] = f'{kind}: dialog entry "{shown}"; {reached(name)}'
        elif name == "Hash":
            if features.get("memory") != "1":
                fail(f"{label}: Hash is neither an option nor PolyGlot's memory feature")
            routes[name] = f"{kind}: PolyGlot's memory feature (Common Settings: Hash Size); " \
                           f"{reached(name)}"
        elif name == "Threads":
            if features.get("smp") != "1":
                fail(f"{label}: Threads is neither an option nor PolyGlot's smp feature")
            routes[name] = f"{kind}: PolyGlot's smp feature (Common Settings: Cores); " \
                           f"{reached(name)}"
        elif name == "Ponder":
            routes[name] = f"{kind}: handled by PolyGlot (XBoard's Ponder Next Move, 'hard'); " \
                           f"{reached(name)}"
        elif name == "UCI_Chess960":
            if "fischerandom" not in features.get("variants", "").split(","):
                fail(f"{label}: UCI_Chess960 is announced but PolyGlot offers no fischerandom")
            routes[name] = f"{kind}: hidden by PolyGlot, mapped to XBoard's variant " \
                           f"fischerandom; {reached(name)}"
        elif name.startswith("UCI_"):
            routes[name] = f"{kind}: hidden by PolyGlot (not in the dialog); through " \
                           f"PolyGlot's -uci {name}=...: {reached(name)}"
        else:
            fail(f'{label}: "{name}" ({kind}) does not reach XBoard')
            routes[name] = f"{kind}: MISSING"
    return routes, feature_options


def check_options(polyglot, engine, book, work):
    """Both folders: the engine alone, and beside the book. Returns the book folder's engine."""
    report = []
    xboard_features = {}
    book_engine = None
    for label, with_book in (("alone", False), ("with-book", True)):
        folder = os.path.join(work, f"engine-{label}")
        os.makedirs(os.path.join(folder, "home"), exist_ok=True)
        copy = os.path.join(folder, os.path.basename(engine))
        shutil.copy2(engine, copy)
        if with_book:
            shutil.copy2(book, os.path.join(folder, os.path.basename(book)))
            book_engine = copy
        name, options = engine_options(copy)
        if name is None:
            continue
        announced = {o["name"]: o["type"] for o in options}
        expected = EXPECTED_OPTIONS + (EXPECTED_BOOK_OPTIONS if with_book else [])
        for option_name, kind in expected:
            if announced.get(option_name) != kind:
                fail(f'{label}: the engine announces "{option_name}" as '
                     f'{announced.get(option_name, "nothing")}, expected {kind}')
        if not with_book:
            for option_name, _ in EXPECTED_BOOK_OPTIONS:
                if option_name in announced:
                    fail(f'{label}: "{option_name}" is announced without a book file')
        routes, feature_options = check_polyglot_routes(polyglot, folder, copy, label, options)
        xboard_features[label] = feature_options
        report.append((label, options, routes))
    return report, xboard_features, book_engine
