#!/usr/bin/env python3
"""viruraz-sweep: parameter studies with viruraz-batch, on the cores of this machine or as one
Slurm job array on a cluster.

A study names values for options of the batch runner: ranges (40:200:20, ends included), lists
(61,121) or both (40:200:20,50,150); linked values that change together (a grid: nx, ny, gr);
and options passed unchanged to every run. It expands to a fixed, ordered list of cases, the
product of its axes in the order given, the last varying fastest. Every case runs in its own
folder named after its parameters (re100-nx121-ny81) and writes summary.json and whatever else
the study asks for.

    viruraz-sweep run --out study --re 40:200:20 --nx 61,121 --steps 30000 -- --until-steady
    viruraz-sweep run --out study --study study.toml --backend slurm --partition short --wait
    viruraz-sweep gather study        # study/sweep.csv, sweep.json, st-re.png, cd-re.png

A case whose summary.json exists and parses is done and is not run again, whichever backend ran
it; so a study stopped half-way, or one with values added, picks up where it was. Every case
runs with a checkpoint in its folder and resumes from it, so a case stopped part-way (Ctrl-C, a
Slurm time limit) goes on from its last step, to the same bits as if it had never stopped.

Standard library only; the plots need matplotlib (Debian's python3-matplotlib) and are left out
without it.
"""

import argparse
import csv
import datetime
import decimal
import functools
import itertools
import json
import math
import os
import re as regex
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import time

# The published figures the plots set the runs beside, kept in a module of their own beside this
# tool (validation/validate.py reads them too).
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import viruraz_reference as reference  # noqa: E402

PROG = "viruraz-sweep"
# The project's version, written in when the build copies the script beside the executables.
VERSION = "@PROJECT_VERSION@"

# The runner's own numbers, swept through options of the same names; the columns of cases that
# leave them out show the runner's defaults (runner_defaults).
NUMERIC = ("nx", "ny", "gr", "dt", "re", "steps")

# What a case can write, with the runner's option and the file's name in the case folder.
OUTPUTS = {
    "summary": ("--summary", "summary.json"),
    "forces": ("--forces", "forces.csv"),
    "surface": ("--surface", "surface.csv"),
    "history": ("--history", "history.csv"),
    "force-plot": ("--force-plot", "forces.png"),
    "png": ("--png", "picture.png"),
    "save": ("--save", "result.txt"),
    "frames": ("--frames", "frames"),
}
DEFAULT_OUTPUTS = ["summary", "forces"]

# The runner's checkpoint in each case folder: written every --checkpoint-every steps (1000 unless
# the study's options say otherwise), at the end of the run and when a signal stops it. A case
# whose folder holds one resumes from it, to the same bits as a run that never stopped.
CHECKPOINT_FILE = "checkpoint.bin"

# The signals that stop a run with its checkpoint written: SIGUSR1 is Slurm's early warning
# before a time limit, SIGTERM the limit itself, scancel or a stopped pool, SIGINT Ctrl-C. The
# runner then exits 128 + the signal; one that gets the signal before it can catch it dies of it,
# and so does one that gets a second: each run must be sent exactly one.
STOP_SIGNALS = (signal.SIGUSR1, signal.SIGTERM, signal.SIGINT)

# Options the study may not set: the sweep names the files, keeps the runs quiet and resumes them.
RESERVED = {opt for opt, _ in OUTPUTS.values()} | {"--quiet", "--load", "--checkpoint",
                                                   "--resume"}

# Files the sweep itself keeps in a study folder and in each case folder.
CASES_FILE = "cases.json"
RECORD_FILE = "run.json"
STDERR_FILE = "stderr.txt"
TAIL_LINES = 12

class StudyError(Exception):
    """A study that cannot be expanded; the message names what is wrong."""


# ---------------------------------------------------------------- values and their expansion


def number_text(d):
    """A decimal as plain text: 40, 0.01, 1.0627 (no exponent, no trailing zeros)."""
    d = d.normalize()
    text = format(d, "f")
    return "0" if text in ("-0", "+0") else text


def as_decimal(text):
    try:
        d = decimal.Decimal(text)
    except decimal.InvalidOperation:
        return None
    return d if d.is_finite() else None


def expand_range(item, where):
    """a:b:step, both ends included when the steps meet them."""
    parts = item.split(":")
    if len(parts) != 3:
        raise StudyError(f"{where}: a range is start:stop:step (it is \"{item}\")")
    a, b, step = (as_decimal(p.strip()) for p in parts)
    if a is None or b is None or step is None:
        raise StudyError(f"{where}: a range needs three numbers (it is \"{item}\")")
    if step == 0 or (b - a) * step < 0:
        raise StudyError(f"{where}: the step of \"{item}\" does not lead from {number_text(a)} "
                         f"to {number_text(b)}")
    count = int((b - a) / step) + 1
    if count > 100000:
        raise StudyError(f"{where}: \"{item}\" gives {count} values")
    return [number_text(a + k * step) for k in range(count)]


def parse_values(value, where):
    """The values an axis takes: text as typed on the command line ("40:200:20,50"), a number,
    or a list of either (from a study file). Numbers come back as plain text, sorted, each
    once; other values in the order given, each once."""
    items = []
    for v in value if isinstance(value, list) else [value]:
        if isinstance(v, bool) or not isinstance(v, (int, float, str)):
            raise StudyError(f"{where}: values are numbers or text (it has {v!r})")
        if isinstance(v, (int, float)):
            if isinstance(v, float) and not math.isfinite(v):
                raise StudyError(f"{where}: {v} is not a finite number")
            items.append(repr(v))
            continue
        for item in v.split(","):
            item = item.strip()
            if not item:
                raise StudyError(f"{where}: an empty value in \"{v}\"")
            items.extend(expand_range(item, where) if ":" in item else [item])
    if not items:
        raise StudyError(f"{where}: no values")
    numbers = [as_decimal(t) for t in items]
    if all(n is not None for n in numbers):
        seen = {}
        for n in numbers:
            seen.setdefault(n, number_text(n))
        return [seen[n] for n in sorted(seen)]
    return list(dict.fromkeys(items))


def option_of(name):
    """The runner's option for a study key: re → --re, until_steady → --until-steady."""
    return "--" + name.lstrip("-").replace("_", "-")


def key_of(name):
    return name.lstrip("-").replace("_", "-")


def folder_part(key, value, label=None):
    """re100, nx121, scale2.5; a linked group with a label is the label itself."""
    text = label if label is not None else f"{key}{value}"
    return regex.sub(r"[^A-Za-z0-9.+_-]", "_", text)


class Study:
    """Axes in order (each a list of {key: value} choices), options for every case, outputs."""

    def __init__(self):
        self.axes = []  # [(axis name, [(label or None, {key: value})])]
        self.args = []
        self.outputs = list(DEFAULT_OUTPUTS)

    def add_values(self, key, values, where):
        key = key_of(key)
        if option_of(key) in RESERVED:
            raise StudyError(f"{where}: {option_of(key)} is set by the sweep itself")
        if any(key in choice for _, choices in self.axes for _, choice in choices):
            raise StudyError(f"{where}: {key} is given twice")
        self.axes.append((key, [(None, {key: v}) for v in parse_values(values, where)]))

    def add_group(self, name, entries, where):
        """Values that change together: [{nx: 121, ny: 81, gr: 1.074, label: "fine"}, ...]."""
        choices = []
        keys = None
        for n, entry in enumerate(entries):
            if not isinstance(entry, dict) or not entry:
                raise StudyError(f"{where}: entry {n + 1} is not a table of options")
            label = entry.get("label")
            if label is not None and (not isinstance(label, str) or not label.strip()):
                raise StudyError(f"{where}: entry {n + 1} has an empty label")
            choice = {}
            for k, v in entry.items():
                if k == "label":
                    continue
                vals = parse_values(v, f"{where}, {k}")
                if len(vals) != 1:
                    raise StudyError(f"{where}: {k} of entry {n + 1} must be one value")
                if option_of(k) in RESERVED:
                    raise StudyError(f"{where}: {option_of(k)} is set by the sweep itself")
                choice[key_of(k)] = vals[0]
            if keys is not None and set(choice) != keys:
                raise StudyError(f"{where}: every entry must set the same options "
                                 f"({', '.join(sorted(keys))})")
            keys = set(choice)
            choices.append((label, choice))
        if not choices:
            raise StudyError(f"{where}: no entries")
        for key in keys:
            if any(key in c for _, cs in self.axes for _, c in cs):
                raise StudyError(f"{where}: {key} is given twice")
        self.axes.append((name, choices))

    def set_outputs(self, names, where):
        names = parse_values(names, where) if not isinstance(names, list) else names
        unknown = [n for n in names if n not in OUTPUTS]
        if unknown:
            raise StudyError(f"{where}: unknown output {', '.join(map(str, unknown))} "
                             f"(known: {', '.join(OUTPUTS)})")
        self.outputs = ["summary"] + [n for n in dict.fromkeys(names) if n != "summary"]

    def set_args(self, args, where):
        if not isinstance(args, list) or not all(isinstance(a, str) for a in args):
            raise StudyError(f"{where}: args is a list of texts")
        for a in args:
            if a.split("=", 1)[0] in RESERVED:
                raise StudyError(f"{where}: {a.split('=', 1)[0]} is set by the sweep itself")
        self.args = list(args)

    def cases(self):
        """The expanded cases, in order: the product of the axes, the last varying fastest."""
        out = []
        for combo in itertools.product(*[choices for _, choices in self.axes]):
            params, parts = {}, []
            for label, choice in combo:
                params.update(choice)
                if label is not None:
                    parts.append(folder_part("", "", label))
                    params["label"] = label
                else:
                    parts.extend(folder_part(k, v) for k, v in choice.items())
            out.append(dict(name="-".join(parts) or "case", params=params,
                            args=list(self.args), outputs=list(self.outputs)))
        return out


STUDY_KEYS = {"grid", "vary", "args", "outputs", "study"}


def study_from_table(table, defaults, where):
    """One study from a study file's table; defaults are the file's top-level settings."""
    s = Study()
    for source in (defaults, table):
        if not isinstance(source.get("args", []), list):
            raise StudyError(f"{where}: args is a list of texts, as in args = [\"--until-steady\"]")
    s.set_args(defaults.get("args", []) + table.get("args", []), where)
    if "outputs" in table or "outputs" in defaults:
        s.set_outputs(table.get("outputs", defaults.get("outputs")), f"{where}, outputs")
    merged = {k: v for k, v in defaults.items() if k not in STUDY_KEYS}
    merged.update({k: v for k, v in table.items() if k not in STUDY_KEYS})
    merged_grid = table.get("grid", defaults.get("grid"))
    for source in (defaults, table):
        if not isinstance(source.get("vary", {}), dict):
            raise StudyError(f"{where}: vary is a table of options and their values, as in "
                             "vary = {scale = [2, 2.5]}")
    merged_vary = dict(defaults.get("vary", {}))
    merged_vary.update(table.get("vary", {}))
    order = list(dict.fromkeys(list(defaults) + list(table)))
    for key in order:
        if key == "grid" and merged_grid is not None:
            entries = merged_grid if isinstance(merged_grid, list) else [merged_grid]
            s.add_group("grid", entries, f"{where}, grid")
        elif key == "vary":
            for k, v in merged_vary.items():
                s.add_values(k, v, f"{where}, vary.{k}")
        elif key in merged:
            if key not in NUMERIC:
                raise StudyError(f"{where}: unknown key \"{key}\" (the runner's numbers "
                                 f"{', '.join(NUMERIC)}, or grid, vary, args, outputs, study)")
            s.add_values(key, merged[key], f"{where}, {key}")
            merged.pop(key)
    return s


def load_study_file(path):
    """Studies from a TOML (or JSON) file: top-level settings, and [[study]] tables that each
    expand on their own, their cases one after another."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise StudyError(f"cannot read the study file {path}: {e.strerror}")
    try:
        if path.endswith(".json"):
            doc = json.loads(raw.decode("utf-8"))
        else:
            import tomllib
            doc = tomllib.loads(raw.decode("utf-8"))
    except (ValueError, UnicodeDecodeError) as e:
        raise StudyError(f"{path}: {e}")
    if not isinstance(doc, dict):
        raise StudyError(f"{path}: a study file is a table of settings")
    tables = doc.get("study")
    if tables is None:
        return [study_from_table(doc, {}, path)]
    if not isinstance(tables, list) or not tables:
        raise StudyError(f"{path}: study must be a list of tables ([[study]])")
    defaults = {k: v for k, v in doc.items() if k != "study"}
    return [study_from_table(t, defaults, f"{path}, study {n + 1}")
            for n, t in enumerate(tables)]


def batch_command(case):
    """The runner's arguments for a case, its files relative to the case folder."""
    cmd = []
    for key, value in case["params"].items():
        if key != "label":
            cmd += [option_of(key), value]
    cmd += case["args"]
    cmd.append("--quiet")
    for out in case["outputs"]:
        option, file = OUTPUTS[out]
        cmd += [option, file]
    cmd += ["--checkpoint", CHECKPOINT_FILE]
    return cmd


def finish_cases(cases):
    """Numbers the cases and gives each its command; refuses two cases in one folder."""
    seen = {}
    for n, case in enumerate(cases):
        if case["name"] in seen:
            raise StudyError(f"cases {seen[case['name']] + 1} and {n + 1} would share the folder "
                             f"{case['name']}: give the grids labels, or vary what differs")
        seen[case["name"]] = n
        case["index"] = n
        case["command"] = batch_command(case)
    return cases


def runner_options(batch):
    """The options the runner lists in its --help, or None when it cannot be asked."""
    try:
        text = subprocess.run([batch, "--help"], capture_output=True, text=True,
                              timeout=30).stdout
    except (OSError, subprocess.SubprocessError):
        return None
    return set(regex.findall(r"(--[a-z][a-z0-9-]*)", text)) or None


@functools.lru_cache(maxsize=None)
def runner_defaults(batch):
    """The runner's defaults, {study key: text}, as its --print-defaults prints them (the numbers
    as their texts, 1.155 and not 1.1549999999999998); asked once for each runner."""
    try:
        proc = subprocess.run([batch, "--print-defaults"], capture_output=True, text=True,
                              timeout=30)
    except (OSError, subprocess.SubprocessError) as e:
        raise StudyError(f"cannot ask {batch} for its defaults: {e}")
    try:
        doc = json.loads(proc.stdout, parse_int=str, parse_float=str)
    except ValueError:
        doc = None
    if proc.returncode != 0 or not isinstance(doc, dict):
        said = tail(proc.stderr, 1) or proc.stdout.strip()[:200]
        raise StudyError(f"{batch} --print-defaults gave no defaults "
                         f"({status_text(proc.returncode)}): {said}")
    return {key_of(k): v for k, v in doc.items()}


def check_options(cases, known):
    """Refuses an option the runner does not have, before anything runs."""
    if not known:
        return
    for case in cases:
        for word in case["command"]:
            if word.startswith("--") and word.split("=", 1)[0] not in known:
                raise StudyError(f"viruraz-batch has no option {word.split('=', 1)[0]} "
                                 f"(case {case['name']})")


# ---------------------------------------------------------------- the study folder


def write_json(path, doc):
    """Writes whole or not at all: a reader never sees half a file."""
    tmp = f"{path}.{os.getpid()}.tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=2)
        f.write("\n")
    os.replace(tmp, path)


def read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def load_cases(folder):
    doc = read_json(os.path.join(folder, CASES_FILE))
    if not doc or "cases" not in doc:
        raise StudyError(f"{folder} holds no study ({CASES_FILE} is missing or unreadable)")
    return doc


def summary_of(folder, case):
    """The case's summary, or None when it has none that parses."""
    doc = read_json(os.path.join(folder, case["name"], OUTPUTS["summary"][1]))
    return doc if isinstance(doc, dict) and isinstance(doc.get("run"), dict) else None


def record_of(folder, case):
    doc = read_json(os.path.join(folder, case["name"], RECORD_FILE))
    return doc if isinstance(doc, dict) else None


def is_done(folder, case):
    return summary_of(folder, case) is not None


def cost(case, defaults):
    """Relative cost of a case: steps × nodes, the runner's defaults where the case leaves them
    out."""
    p = case["params"]
    try:
        return float(p.get("steps", defaults["steps"])) * float(p.get("nx", defaults["nx"])) \
            * float(p.get("ny", defaults["ny"]))
    except ValueError:
        return 1.0


def tail(text, lines=TAIL_LINES):
    kept = [l for l in text.splitlines() if l.strip()][-lines:]
    return "\n".join(kept)[-4000:]


def status_text(code):
    """How a process ended: "exit 3", "signal SIGKILL"."""
    if code is not None and code < 0:
        try:
            return f"signal {signal.Signals(-code).name}"
        except ValueError:
            return f"signal {-code}"
    return f"exit {code}"


def stopped_by_signal(code):
    """True when one of the stop signals ended the run: the runner caught it and wrote its
    checkpoint (exit 128 + the signal), or it came before the runner could catch it."""
    return code is not None and (code - 128 in STOP_SIGNALS or -code in STOP_SIGNALS)


def record_result(folder, case, code, seconds, stderr):
    """What became of a run, beside its files: done, failed, or stopped by a signal (the case goes
    on from its checkpoint the next time it runs)."""
    status = "done" if code == 0 else "stopped" if stopped_by_signal(code) else "failed"
    rec = dict(name=case["name"], status=status, exit_status=code, ended=status_text(code),
               wall_time_s=round(seconds, 3), stderr_tail=tail(stderr), host=socket.gethostname(),
               finished=datetime.datetime.now().astimezone().isoformat(timespec="seconds"))
    write_json(os.path.join(folder, case["name"], RECORD_FILE), rec)
    return rec


def has_checkpoint(folder, case):
    return os.path.isfile(os.path.join(folder, case["name"], CHECKPOINT_FILE))


def earlier_wall_time(folder, case):
    """The wall time of the stopped attempts the case's checkpoint goes on from (0 when it starts
    afresh)."""
    rec = record_of(folder, case)
    if rec and rec.get("status") == "stopped" and has_checkpoint(folder, case):
        return rec.get("wall_time_s") or 0.0
    return 0.0


def prepare_case(folder, case):
    """The case folder and the runner's arguments for its next attempt, which resumes from the
    case's checkpoint when it has one. An earlier attempt's record is cleared, unless the attempt
    was stopped: the next record adds its wall time."""
    cdir = os.path.join(folder, case["name"])
    os.makedirs(cdir, exist_ok=True)
    rec = record_of(folder, case)
    if not (rec and rec.get("status") == "stopped"):
        try:
            os.remove(os.path.join(cdir, RECORD_FILE))
        except FileNotFoundError:
            pass
    command = case["command"] + (["--resume", CHECKPOINT_FILE] if has_checkpoint(folder, case)
                                 else [])
    with open(os.path.join(cdir, "command.txt"), "w", encoding="utf-8") as f:
        f.write(shlex.join(["viruraz-batch"] + command) + "\n")
    return cdir, command


def start_case(folder, case, batch):
    """Starts the case's runner; returns the process (None when it cannot start) and the wall time
    of the earlier attempts it goes on from. A resumed run adds its error output to theirs."""
    earlier = earlier_wall_time(folder, case)
    cdir, command = prepare_case(folder, case)
    err = open(os.path.join(cdir, STDERR_FILE), "a" if "--resume" in command else "w",
               encoding="utf-8")
    try:
        # A session of its own: Ctrl-C at the terminal reaches the pool alone, which passes on
        # one SIGTERM (Slurm's signals reach every process of a task whatever its session).
        proc = subprocess.Popen([batch] + command, cwd=cdir, stdin=subprocess.DEVNULL,
                                stdout=err, stderr=err, start_new_session=True)
    except OSError as e:
        err.write(f"{PROG}: cannot start {batch}: {e.strerror}\n")
        err.close()
        return None, earlier
    err.close()
    return proc, earlier


def finish_case(folder, case, code, seconds):
    try:
        with open(os.path.join(folder, case["name"], STDERR_FILE), encoding="utf-8",
                  errors="replace") as f:
            stderr = f.read()
    except OSError:
        stderr = ""
    return record_result(folder, case, code, seconds, stderr)


def run_one(folder, case, batch):
    """Runs one case to its end (the Slurm task's work); the runner's exit status. Slurm's early
    warning, SIGUSR1, reaches the task's shell alone, which passes it on to this process: it goes
    on to the runner, once. SIGTERM and SIGINT (the time limit, scancel) reach every process of
    the task, the runner too: this process only waits for it and records how it ended. A stop
    signal that comes before the runner has started leaves it unstarted (exit 128 + the signal,
    no record)."""
    state = dict(proc=None, pending=[], warned=False)

    def on_signal(signum, frame):
        if state["proc"] is None:
            state["pending"].append(signum)
        elif signum == signal.SIGUSR1 and not state["warned"] and state["proc"].poll() is None:
            state["warned"] = True
            state["proc"].send_signal(signum)

    previous = {s: signal.signal(s, on_signal) for s in STOP_SIGNALS}
    try:
        if state["pending"]:
            return 128 + state["pending"][0]
        start = time.monotonic()
        proc, earlier = start_case(folder, case, batch)
        if proc is None:
            code = 127
        else:
            # A warning while the runner started, before it was a process to pass it on to.
            state["proc"] = proc
            if signal.SIGUSR1 in state["pending"]:
                on_signal(signal.SIGUSR1, None)
            code = proc.wait()
        finish_case(folder, case, code, earlier + time.monotonic() - start)
        return code
    finally:
        for s, handler in previous.items():
            signal.signal(s, handler)


# ---------------------------------------------------------------- progress


def clock(seconds):
    if seconds is None:
        return "?"
    seconds = max(0, int(round(seconds)))
    if seconds < 60:
        return f"{seconds} s"
    if seconds < 3600:
        return f"{seconds // 60} min {seconds % 60:02d} s"
    return f"{seconds // 3600} h {seconds % 3600 // 60:02d} min"


class Progress:
    """One line: cases done, running, failed, and the time left."""

    def __init__(self, total, skipped, quiet):
        self.total, self.skipped, self.quiet = total, skipped, quiet
        self.tty = sys.stderr.isatty()
        self.last = ""
        self.counts = ""
        self.shown_at = 0.0

    def show(self, done, running, failed, left):
        """On a terminal the line is redrawn in place; in a log, a line whenever a count
        changes."""
        counts = (f"{PROG}: {done + self.skipped}/{self.total} done"
                  + (f" ({self.skipped} before)" if self.skipped else "")
                  + f", {running} running, {failed} failed")
        line = f"{counts}, time left {clock(left)}"
        now = time.monotonic()
        if self.quiet:
            return
        if self.tty:
            if line != self.last and (counts != self.counts or now - self.shown_at >= 0.5):
                sys.stderr.write("\r" + line.ljust(len(self.last)))
                sys.stderr.flush()
                self.last, self.counts, self.shown_at = line, counts, now
        elif counts != self.counts:
            print(line, file=sys.stderr, flush=True)
            self.last, self.counts = line, counts

    def interrupt(self):
        """Ends the line so that a message can follow; the next show starts afresh."""
        self.end()
        self.last, self.counts = "", ""

    def end(self):
        if self.tty and self.last and not self.quiet:
            sys.stderr.write("\n")
            sys.stderr.flush()


# ---------------------------------------------------------------- local backend


def run_local(folder, cases, batch, jobs, quiet=False):
    """Runs the cases not done yet, jobs at a time; returns the records of those run."""
    todo = [c for c in cases if not is_done(folder, c)]
    progress = Progress(len(cases), len(cases) - len(todo), quiet)
    defaults = runner_defaults(batch)
    # The costliest first: the pool ends sooner than in the list's order (the list and the
    # folders keep their order whatever runs first).
    pending = sorted(todo, key=lambda c: cost(c, defaults), reverse=True)
    running = {}  # Popen → (case, start, wall time of its earlier attempts)
    records, failed = [], 0
    spent, spent_cost = 0.0, 0.0

    def left():
        if not spent_cost:
            return None
        rate = spent / spent_cost
        now = time.monotonic()
        busy = sum(max(cost(c, defaults) * rate - (now - t0 + earlier), 0.0)
                   for c, t0, earlier in running.values())
        return (busy + sum(cost(c, defaults) for c in pending) * rate) / max(1, jobs)

    def stop(signum, frame):
        raise KeyboardInterrupt

    # Killed, or its terminal closed (SIGHUP, which the runners in their sessions do not get),
    # the pool stops its runs too rather than leave them behind.
    previous = {n: signal.signal(n, stop) for n in (signal.SIGTERM, signal.SIGHUP)}
    try:
        while pending or running:
            while pending and len(running) < jobs:
                case = pending.pop(0)
                proc, earlier = start_case(folder, case, batch)
                if proc is None:
                    records.append(finish_case(folder, case, 127, earlier))
                    failed += 1
                    continue
                running[proc] = (case, time.monotonic(), earlier)
            progress.show(len(records) - failed, len(running), failed, left())
            ended = [p for p in running if p.poll() is not None]
            if not ended:
                time.sleep(0.1)
                continue
            for proc in ended:
                case, t0, earlier = running.pop(proc)
                seconds = earlier + time.monotonic() - t0
                rec = finish_case(folder, case, proc.returncode, seconds)
                records.append(rec)
                if proc.returncode != 0:
                    failed += 1
                    if not quiet:
                        progress.interrupt()
                        last = rec["stderr_tail"].splitlines()[-1] if rec["stderr_tail"] else ""
                        print(f"{PROG}: {case['name']} {rec['status']} ({rec['ended']}): {last}",
                              file=sys.stderr, flush=True)
                spent += seconds
                spent_cost += cost(case, defaults)
    except KeyboardInterrupt:
        # SIGTERM: each runner finishes its step, writes its checkpoint and stops.
        for proc in running:
            proc.terminate()
        for proc, (case, t0, earlier) in running.items():
            finish_case(folder, case, proc.wait(), earlier + time.monotonic() - t0)
        progress.end()
        print(f"{PROG}: stopped; the cases that ran to their end are kept, the others go on "
              "from their checkpoints next time", file=sys.stderr)
        raise
    finally:
        for signum, handler in previous.items():
            signal.signal(signum, handler)
    progress.end()
    return records


# ---------------------------------------------------------------- Slurm backend


def slurm_command(name):
    """A Slurm client command; SLURM_BIN may point at the folder that holds them."""
    where = os.environ.get("SLURM_BIN")
    return os.path.join(where, name) if where else name


# The batch script of every task; sbatch keeps a copy, which a requeued task runs again.
TASK_SCRIPT = """\
#!/bin/bash
# One case of the study: line SLURM_ARRAY_TASK_ID (from 0) of the list "$1".
#
# Slurm's early warning before the time limit (sbatch --signal=B:USR1@margin) reaches this shell
# alone, so the case runs in the background, where a trap can pass the signal on: its runner
# writes its checkpoint and stops, and the task goes back in the queue to resume from it. The
# time limit itself and scancel send TERM to every process of the task: the runner writes its
# checkpoint then too, and the next run of the study resumes it.
study={study}
name=$(sed -n "$((SLURM_ARRAY_TASK_ID + 1))p" "$1")
warned=
case_pid=
warn() {{
    warned=1
    [ -n "$case_pid" ] && kill -USR1 "$case_pid" 2>/dev/null
}}
trap warn USR1
# TERM and INT reach the runner itself; passed on as well, a second one would end it at once.
trap : TERM INT
{python} {tool} task "$study" "$1" "$SLURM_ARRAY_TASK_ID" &
case_pid=$!
[ -n "$warned" ] && kill -USR1 "$case_pid" 2>/dev/null
# A signal caught by a trap ends wait early: wait until the case itself has ended.
wait "$case_pid"
status=$?
while kill -0 "$case_pid" 2>/dev/null; do
    wait "$case_pid"
    status=$?
done
# Warned and not finished: back in the queue, this array task alone (the last task's
# SLURM_JOB_ID is the array's own, and requeueing that would requeue every task).
if [ -n "$warned" ] && [ -n "$name" ] && [ ! -e "$study/$name/{summary}" ]; then
    {scontrol} requeue "${{SLURM_ARRAY_JOB_ID}}_${{SLURM_ARRAY_TASK_ID}}" && exit 0
    echo "{prog}: $name cannot go back in the queue; run the study again to resume it" >&2
fi
exit "$status"
"""


def slurm_seconds(text):
    """The seconds of a Slurm time limit (minutes, minutes:seconds, hours:minutes:seconds,
    days-hours, days-hours:minutes, days-hours:minutes:seconds); None for no limit."""
    if text.strip().upper() in ("INFINITE", "UNLIMITED"):
        return None
    m = regex.fullmatch(r"(?:(\d+)-)?(\d+)(?::(\d+))?(?::(\d+))?", text.strip())
    if not m:
        raise StudyError(f"--time {text}: a Slurm time limit is minutes, MM:SS, HH:MM:SS, D-HH, "
                         "D-HH:MM or D-HH:MM:SS")
    days, a, b, c = (int(g) if g is not None else None for g in m.groups())
    if days is not None:
        hours, minutes, seconds = a, b or 0, c or 0
    elif c is not None:
        hours, minutes, seconds = a, b, c
    else:
        hours, minutes, seconds = 0, a, b or 0
    total = (((days or 0) * 24 + hours) * 60 + minutes) * 60 + seconds
    return total or None  # a limit of 0 is none


def check_signal_margin(options):
    """Refuses an early warning that Slurm cannot give, or one that would come before the case
    could run at all."""
    margin = options.signal_margin
    if not 1 <= margin <= 65535:
        raise StudyError(f"--signal-margin is 1 to 65535 seconds (it is {margin})")
    limit = slurm_seconds(options.time) if options.time else None
    if limit is not None and margin >= limit:
        raise StudyError(f"--signal-margin {margin} s: the warning must come before the time "
                         f"limit, and --time {options.time} is {limit} s; give a smaller margin or "
                         "a longer time")


def submit_slurm(folder, cases, tool, options):
    """Writes the list of cases not done yet and submits it as one job array; returns
    (job id, the cases submitted), or (None, []) when every case is done."""
    todo = [c for c in cases if not is_done(folder, c)]
    if not todo:
        return None, []
    sdir = os.path.join(folder, "slurm")
    os.makedirs(sdir, exist_ok=True)
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S-%f")
    listing = os.path.join(sdir, f"cases-{stamp}.txt")
    with open(listing, "w", encoding="utf-8") as f:
        for case in todo:
            f.write(case["name"] + "\n")
    for case in todo:
        prepare_case(folder, case)
    script = os.path.join(sdir, "task.sh")
    python = options.python or sys.executable or "python3"
    with open(script, "w", encoding="utf-8") as f:
        f.write(TASK_SCRIPT.format(study=shlex.quote(os.path.abspath(folder)),
                                   python=shlex.quote(python), tool=shlex.quote(tool),
                                   scontrol=shlex.quote(slurm_command("scontrol")),
                                   summary=OUTPUTS["summary"][1], prog=PROG))
    os.chmod(script, 0o755)
    limit = options.max_running or len(todo)
    cmd = [slurm_command("sbatch"), "--parsable", f"--array=0-{len(todo) - 1}%{limit}",
           f"--job-name={options.job_name}", f"--chdir={os.path.abspath(folder)}",
           "--output=slurm/%A_%a.out", "--open-mode=append", "--ntasks=1",
           f"--cpus-per-task={options.cpus_per_task}", "--requeue",
           f"--signal=B:USR1@{options.signal_margin}"]
    if options.partition:
        cmd.append(f"--partition={options.partition}")
    if options.time:
        cmd.append(f"--time={options.time}")
    for extra in options.sbatch_arg or []:
        cmd += shlex.split(extra)
    cmd += [script, os.path.abspath(listing)]
    try:
        proc = subprocess.run(cmd, capture_output=True, text=True)
    except OSError as e:
        raise StudyError(f"cannot run sbatch ({e.strerror}): is Slurm's client installed and on "
                         "PATH (or SLURM_BIN set)?")
    if proc.returncode != 0:
        raise StudyError(f"sbatch refused the job array ({status_text(proc.returncode)}): "
                         f"{proc.stderr.strip() or proc.stdout.strip()}")
    job = proc.stdout.strip().split(";")[0]
    jobs_file = os.path.join(sdir, "jobs.json")
    jobs = read_json(jobs_file) or []
    jobs.append(dict(job_id=job, list=os.path.relpath(listing, folder),
                     cases=[c["name"] for c in todo], command=shlex.join(cmd),
                     submitted=datetime.datetime.now().astimezone().isoformat(timespec="seconds")))
    write_json(jobs_file, jobs)
    return job, todo


def squeue_states(job):
    """{array task id: state} of the job's tasks still known to squeue; None once it has none."""
    try:
        proc = subprocess.run([slurm_command("squeue"), "-h", "-r", "-j", job, "-o", "%K %T"],
                              capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.SubprocessError):
        return {}
    if proc.returncode != 0:
        # A job that ended long enough ago is unknown to squeue.
        return None if "Invalid job id" in proc.stderr else {}
    states = {}
    for line in proc.stdout.splitlines():
        parts = line.split()
        if len(parts) == 2:
            states[parts[0]] = parts[1]
    return states or None


def scontrol_states(job):
    """{array task id: final state} as scontrol still remembers them."""
    try:
        proc = subprocess.run([slurm_command("scontrol"), "-o", "show", "job", job],
                              capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.SubprocessError):
        return {}
    states = {}
    for line in proc.stdout.splitlines():
        task = regex.search(r"\bArrayTaskId=(\S+)", line)
        state = regex.search(r"\bJobState=(\S+)", line)
        if task and state:
            states[task.group(1)] = state.group(1)
    return states


def wait_slurm(folder, job, todo, defaults, poll, quiet):
    """Follows the array until squeue no longer lists it; cases whose task ended without a
    record (cancelled, out of time, the node lost) are recorded with the scheduler's state."""
    progress = Progress(len(todo), 0, quiet)
    while True:
        states = squeue_states(job)
        recs = [record_of(folder, c) for c in todo]
        # A stopped case is neither: its task is back in the queue, or ended out of time.
        failed = sum(1 for r in recs if r and r.get("status") == "failed")
        done = sum(1 for r in recs if r and r.get("status") == "done")
        if states is None:
            break
        running = sum(1 for s in states.values() if s in ("RUNNING", "COMPLETING"))
        progress.show(done, running, failed, left_slurm(todo, recs, running, defaults))
        time.sleep(poll)
    progress.show(done, 0, failed, 0)
    progress.end()
    final = scontrol_states(job)
    for n, case in enumerate(todo):
        if record_of(folder, case) is None and not is_done(folder, case):
            state = final.get(str(n), "ended without a record")
            rec = dict(name=case["name"], status="failed", exit_status=None,
                       ended=f"slurm {state}", wall_time_s=None,
                       stderr_tail=tail(slurm_output(folder, job, n)), host=None,
                       finished=datetime.datetime.now().astimezone().isoformat(timespec="seconds"))
            write_json(os.path.join(folder, case["name"], RECORD_FILE), rec)


def left_slurm(todo, recs, running, defaults):
    """The time left, from the cases ended so far, as if the running ones went on at once."""
    final = [r is not None and r.get("status") in ("done", "failed") for r in recs]
    ended = [(c, r) for c, r, f in zip(todo, recs, final) if f and r.get("wall_time_s")]
    if not ended or not running:
        return None
    rate = sum(r["wall_time_s"] for _, r in ended) / sum(cost(c, defaults) for c, _ in ended)
    return sum(cost(c, defaults) for c, f in zip(todo, final) if not f) * rate / running


def slurm_output(folder, job, task):
    try:
        with open(os.path.join(folder, "slurm", f"{job}_{task}.out"), encoding="utf-8",
                  errors="replace") as f:
            return f.read()
    except OSError:
        return ""


# ---------------------------------------------------------------- gathering


def figure(summary, *path):
    """A figure of the summary by its path, or None where it does not exist."""
    node = summary
    for key in path:
        if not isinstance(node, dict) or key not in node:
            return None
        node = node[key]
    return node if isinstance(node, (int, float, str)) and not isinstance(node, bool) else None


# The gathered table's columns from each summary: (column, the key's path in the summary, as
# the README's table of the summary's keys names it).
FIGURE_COLUMNS = [
    ("st", ("figures", "st")),
    ("cd_mean", ("figures", "cd_mean")),
    ("cl_amplitude", ("figures", "cl_amplitude")),
    ("steady_cd", ("figures", "steady", "cd", "mean")),
    ("recirculation_length", ("figures", "recirculation_length")),
    ("separation_upper_deg", ("figures", "separation_upper_deg")),
    ("separation_lower_deg", ("figures", "separation_lower_deg")),
    ("onset_t", ("figures", "onset_t")),
    ("pressure_sweep_caps", ("pressure_sweep_caps",)),
    ("momentum_sweep_caps", ("momentum_sweep_caps",)),
    ("steps_run", ("run", "steps")),
    ("t", ("run", "t")),
    ("ended_by", ("run", "ended_by")),
    ("resumes", ("run", "resumes")),
]


def plain(text):
    """A parameter as a number when it is one."""
    d = as_decimal(text) if isinstance(text, str) else None
    if d is None:
        return text
    return int(d) if d == d.to_integral_value() and "." not in text and "e" not in text.lower() \
        else float(d)


def gather_rows(folder, cases, defaults):
    """One row per case: its parameters (the runner's defaults for those it leaves out), its
    status and its figures (None where absent)."""
    extra = []
    for c in cases:
        for k in c["params"]:
            if k not in NUMERIC and k != "label" and k not in extra:
                extra.append(k)
    rows = []
    for case in cases:
        summary = summary_of(folder, case)
        rec = record_of(folder, case)
        row = {"case": case["name"], "grid": case["params"].get("label")}
        for k in NUMERIC:
            row[k] = plain(case["params"].get(k, defaults.get(k)))
        for k in extra:
            row[k] = plain(case["params"].get(k)) if k in case["params"] else None
        if rec and rec.get("status") == "failed":
            row["status"] = "failed"
        elif summary is not None:
            row["status"] = "done"
        elif rec and rec.get("status") == "stopped":
            row["status"] = "stopped"  # goes on from its checkpoint when the study runs again
        else:
            row["status"] = "not run"
        row["exit_status"] = rec.get("exit_status") if rec else (0 if summary else None)
        for col, path in FIGURE_COLUMNS:
            row[col] = figure(summary, *path) if summary else None
        wall = rec.get("wall_time_s") if rec else None
        row["wall_time_s"] = wall if wall is not None else (
            figure(summary, "run", "wall_time_s") if summary else None)
        ended = rec and row["status"] in ("failed", "stopped")
        row["error"] = (rec.get("ended") + ": " + (rec.get("stderr_tail") or "").splitlines()[-1]
                        if ended and rec.get("stderr_tail")
                        else rec.get("ended") if ended else None)
        rows.append(row)
    return rows


def csv_cell(v):
    if v is None:
        return ""
    if isinstance(v, float):
        return repr(v)
    return str(v)


def write_tables(folder, rows):
    columns = list(rows[0]) if rows else ["case"]
    csv_path = os.path.join(folder, "sweep.csv")
    with open(csv_path, "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f)
        w.writerow(columns)
        for r in rows:
            w.writerow([csv_cell(r.get(c)) for c in columns])
    json_path = os.path.join(folder, "sweep.json")
    write_json(json_path, {"columns": columns, "cases": rows})
    return csv_path, json_path


def grid_name(row):
    if row.get("grid"):
        return f"{row['grid']} ({row['nx']} × {row['ny']}, gr {row['gr']})"
    return f"{row['nx']} × {row['ny']}, gr {row['gr']}, dt {row['dt']}"


def by_grid(rows, key):
    """{grid name: [(Re, value)]} of the rows that have the figure, sorted by Re."""
    lines = {}
    for r in rows:
        if r.get(key) is not None and r.get("re") is not None:
            lines.setdefault(grid_name(r), []).append((float(r["re"]), float(r[key])))
    return {g: sorted(v) for g, v in lines.items()}


def write_plots(folder, rows):
    """St and Cd against Re, one line per grid, the literature beside; the PNG files written,
    or None when matplotlib cannot be imported."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except Exception:  # noqa: BLE001 — any failure to import means no plots, not no study
        return None
    written = []
    st = by_grid(rows, "st")
    cd = by_grid(rows, "cd_mean")

    def finish(fig, ax, ylabel, title, name):
        """Labels, grid and legend of a chart against Re, saved into the folder; its path."""
        ax.set_xlabel("Re")
        ax.set_ylabel(ylabel)
        ax.set_title(title)
        ax.grid(alpha=0.3)
        ax.legend(fontsize=8)
        fig.tight_layout()
        path = os.path.join(folder, name)
        fig.savefig(path)
        plt.close(fig)
        return path

    fig, ax = plt.subplots(figsize=(7, 4.5), dpi=110)
    lo, hi = reference.WILLIAMSON_RANGE
    xs = [lo + (hi - lo) * k / 100 for k in range(101)]
    ax.plot(xs, [reference.williamson_st(x) for x in xs], "k--", lw=1.2,
            label=reference.WILLIAMSON_FIT_LABEL)
    for g, pts in st.items():
        ax.plot([p[0] for p in pts], [p[1] for p in pts], "o-", ms=4, label=g)
    written.append(finish(fig, ax, "St", "Strouhal number against Reynolds number", "st-re.png"))

    fig, ax = plt.subplots(figsize=(7, 4.5), dpi=110)
    for g, pts in cd.items():
        ax.plot([p[0] for p in pts], [p[1] for p in pts], "o-", ms=4, label=g)
    for (source, pts), marker in zip(reference.PUBLISHED_CD, "sD^v<>"):
        ax.plot([p[0] for p in pts], [p[1] for p in pts], marker, mfc="none", color="k",
                ms=6, ls="none", label=source)
    written.append(finish(fig, ax, "mean Cd", "Mean drag coefficient against Reynolds number",
                          "cd-re.png"))
    return written


SYSTEM_PYTHON = "/usr/bin/python3"


def plots_anywhere(folder, rows):
    """The plots through this Python's matplotlib, or else through the system's Python, where
    Debian's python3-matplotlib lives (this one may be a virtual environment's)."""
    written = write_plots(folder, rows)
    if written is not None:
        return written
    if not os.path.exists(SYSTEM_PYTHON) or \
            os.path.realpath(sys.executable or "") == os.path.realpath(SYSTEM_PYTHON):
        return None
    try:
        proc = subprocess.run([SYSTEM_PYTHON, os.path.realpath(__file__), "plot", folder],
                              capture_output=True, text=True, timeout=300)
    except (OSError, subprocess.SubprocessError):
        return None
    if proc.returncode != 0:
        return None
    return [l for l in proc.stdout.splitlines() if l.strip()]


def plot_main(args):
    """Draws the plots of a gathered study (the fallback through the system's Python)."""
    doc = read_json(os.path.join(args.dir, "sweep.json"))
    if not doc or "cases" not in doc:
        print(f"{PROG}: {args.dir} has no sweep.json", file=sys.stderr)
        return 2
    written = write_plots(args.dir, doc["cases"])
    if written is None:
        return 1
    print("\n".join(written))
    return 0


def gather(folder, quiet=False, plots=True):
    """Writes sweep.csv, sweep.json and the plots; returns the rows."""
    doc = load_cases(folder)
    try:
        defaults = runner_defaults(doc["batch"])
    except StudyError as e:
        defaults = {}
        if not quiet:
            print(f"{PROG}: {e}; the options a case leaves out are left empty", file=sys.stderr)
    rows = gather_rows(folder, doc["cases"], defaults)
    csv_path, json_path = write_tables(folder, rows)
    pictures = plots_anywhere(folder, rows) if plots else []
    if not quiet:
        counts = {s: sum(1 for r in rows if r["status"] == s)
                  for s in ("done", "failed", "stopped", "not run")}
        print(f"{PROG}: {len(rows)} cases: {counts['done']} done, {counts['failed']} failed, "
              + (f"{counts['stopped']} stopped, " if counts["stopped"] else "")
              + f"{counts['not run']} not run; wrote {csv_path}, {json_path}"
              + (", " + ", ".join(pictures) if pictures else
                 "" if not plots else " (no plots: matplotlib cannot be imported)"))
        for r in rows:
            if r["status"] in ("failed", "stopped"):
                print(f"  {r['case']}: {r['error']}")
    return rows


# ---------------------------------------------------------------- command line


def default_batch():
    here = os.path.dirname(os.path.realpath(__file__))
    for candidate in (os.path.join(here, "viruraz-batch"),
                      os.path.join(here, "..", "..", "build", "bin", "viruraz-batch")):
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return os.path.realpath(candidate)
    return shutil.which("viruraz-batch")


class AxisAction(argparse.Action):
    """Keeps the study's options in the order they were typed: that order is the cases'."""

    def __call__(self, parser, namespace, values, option_string=None):
        axes = list(getattr(namespace, "axes", None) or [])
        axes.append((self.dest, values))
        namespace.axes = axes


def study_from_args(args, extra):
    """The study of the command line: its axes, and the options after -- for every case."""
    s = Study()
    axes = getattr(args, "axes", None) or []
    grids = []
    for dest, value in axes:
        if dest == "grid":
            entry = {}
            for part in value.split(","):
                if "=" not in part:
                    raise StudyError(f"--grid {value}: each part is NAME=VALUE")
                k, v = part.split("=", 1)
                entry[k.strip()] = v.strip()
            grids.append(entry)
    for dest, value in axes:
        if dest == "grid":
            if grids:
                s.add_group("grid", grids, "--grid")
                grids = []
        elif dest == "vary":
            if "=" not in value:
                raise StudyError(f"--vary {value}: it is OPTION=VALUES, as in --vary scale=2,3")
            k, v = value.split("=", 1)
            s.add_values(k.strip(), v, f"--vary {k.strip()}")
        else:
            s.add_values(dest, value, f"--{dest}")
    s.set_args(extra, "the options after --")
    if args.outputs:
        s.set_outputs(args.outputs, "--outputs")
    return s


def build_parser():
    ap = argparse.ArgumentParser(
        prog=PROG, formatter_class=argparse.RawDescriptionHelpFormatter,
        description=__doc__.split("\n\n")[0],
        epilog="Run 'viruraz-sweep run --help' for the study and its backends.")
    ap.add_argument("--version", action="version",
                    version=VERSION if not VERSION.startswith("@") else "(from the source tree)")
    sub = ap.add_subparsers(dest="command", metavar="{run,list,gather}")

    def study_options(p):
        p.add_argument("--study", metavar="FILE",
                       help="study file (TOML, or JSON): top-level settings and [[study]] "
                            "tables; options of the command line add to it")
        for key in NUMERIC:
            p.add_argument(f"--{key}", dest=key, action=AxisAction, metavar="VALUES",
                           help=f"values of the runner's --{key}: a list and ranges, "
                                "as in 40:200:20,50")
        p.add_argument("--vary", action=AxisAction, metavar="OPTION=VALUES",
                       help="values of any other option of the runner (repeatable)")
        p.add_argument("--grid", action=AxisAction, metavar="K=V,...",
                       help="one grid of options that change together, e.g. "
                            "label=fine,nx=121,ny=81,gr=1.074 (repeat for each grid)")
        p.add_argument("--outputs", metavar="LIST",
                       help="files every case writes beside summary.json: "
                            + ", ".join(k for k in OUTPUTS if k != "summary")
                            + f" (default: {','.join(DEFAULT_OUTPUTS[1:])})")
        p.add_argument("--batch", metavar="PATH",
                       help="the batch runner (default: the viruraz-batch beside this tool, "
                            "else the one on PATH)")

    run = sub.add_parser("run", formatter_class=argparse.RawDescriptionHelpFormatter,
                         help="expand the study and run the cases not done yet",
                         description="Expands the study and runs the cases that have no "
                                     "summary yet. Options after -- go to every case.",
                         epilog="Exit status: 0 every case done; 1 a case failed (the others "
                                "ran); 2 a bad study; with the Slurm backend and no --wait, 0 "
                                "once the array is submitted.")
    run.add_argument("--out", required=True, metavar="DIR",
                     help="the study folder: one folder per case, and the gathered tables")
    study_options(run)
    run.add_argument("--backend", choices=("local", "slurm"), default="local",
                     help="local: a pool of processes on this machine (default); slurm: one "
                          "job array")
    run.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1, metavar="N",
                     help="cases at a time on this machine (default: the number of cores, "
                          "%(default)s)")
    run.add_argument("--partition", help="Slurm partition")
    run.add_argument("--time", metavar="LIMIT", help="Slurm time limit of each case, e.g. 1:00:00")
    run.add_argument("--signal-margin", type=int, default=60, metavar="S",
                     help="seconds before its time limit that Slurm warns a task (USR1): the "
                          "runner writes its checkpoint and stops, and the task goes back in "
                          "the queue to resume from it (default %(default)s; less than --time)")
    run.add_argument("--max-running", type=int, metavar="M",
                     help="at most M cases of the array at once (--array=...%%M; default: all)")
    run.add_argument("--cpus-per-task", type=int, default=1, metavar="N",
                     help="cores per case (default 1: the runner uses one)")
    run.add_argument("--job-name", default=PROG, help="Slurm job name (default %(default)s)")
    run.add_argument("--sbatch-arg", action="append", metavar="ARGS",
                     help="more sbatch arguments, e.g. --sbatch-arg='--account=cfd --mem=2G'")
    run.add_argument("--python", metavar="PATH",
                     help="the Python that runs each Slurm task (default: this one)")
    run.add_argument("--wait", action="store_true",
                     help="follow the job array with squeue and gather when it ends")
    run.add_argument("--poll", type=float, default=5.0, metavar="S",
                     help="seconds between squeue calls with --wait (default %(default)s)")
    run.add_argument("--no-plots", action="store_true", help="gather the tables only")
    run.add_argument("--quiet", action="store_true", help="no progress line")

    lst = sub.add_parser("list", help="print the cases a study expands to, and which are done")
    lst.add_argument("--out", metavar="DIR", help="the study folder, to show what is done")
    study_options(lst)

    gat = sub.add_parser("gather", help="collect a study folder into sweep.csv, sweep.json and "
                                        "the plots")
    gat.add_argument("dir", metavar="DIR")
    gat.add_argument("--no-plots", action="store_true", help="the tables only")

    plot = sub.add_parser("plot")  # unlisted: the plots through another Python
    plot.add_argument("dir")

    task = sub.add_parser("task")  # unlisted: one task of a Slurm job array
    task.add_argument("dir")
    task.add_argument("listing")
    task.add_argument("index", type=int)
    return ap


def expand(args, extra):
    studies = load_study_file(args.study) if args.study else []
    if getattr(args, "axes", None) or extra or args.outputs:
        if studies and extra:
            for s in studies:
                s.set_args(s.args + extra, "the options after --")
            extra = []
        if getattr(args, "axes", None):
            cli = study_from_args(args, extra)
            if studies:
                # Axes of the command line multiply every study of the file.
                for s in studies:
                    s.axes = s.axes + cli.axes
                    if args.outputs:
                        s.outputs = cli.outputs
            else:
                studies = [cli]
        elif not studies:
            studies = [study_from_args(args, extra)]
        elif args.outputs:
            for s in studies:
                s.set_outputs(args.outputs, "--outputs")
    if not studies:
        studies = [Study()]
    cases = []
    for s in studies:
        cases.extend(s.cases())
    return finish_cases(cases)


def main(argv=None):
    argv = list(sys.argv[1:] if argv is None else argv)
    extra = []
    if "--" in argv:
        at = argv.index("--")
        argv, extra = argv[:at], argv[at + 1:]
    ap = build_parser()
    args = ap.parse_args(argv)
    if args.command is None:
        ap.print_help()
        return 2
    try:
        if args.command == "task":
            return task_main(args)
        if args.command == "plot":
            return plot_main(args)
        if args.command == "gather":
            gather(args.dir, plots=not args.no_plots)
            return 0
        batch = os.path.abspath(args.batch) if args.batch else default_batch()
        cases = expand(args, extra)
        if args.command == "list":
            for c in cases:
                done = args.out and is_done(args.out, c)
                print(f"{c['index']:4d}  {c['name']:40s} {'done' if done else '    '}  "
                      + shlex.join(["viruraz-batch"] + c["command"]))
            return 0
        if not batch or not (os.path.isfile(batch) and os.access(batch, os.X_OK)):
            raise StudyError(f"no batch runner at {batch or 'viruraz-batch'}: give --batch PATH")
        if args.jobs < 1:
            raise StudyError(f"-j must be at least 1 (it is {args.jobs})")
        if args.backend == "slurm":
            check_signal_margin(args)
        check_options(cases, runner_options(batch))
        runner_defaults(batch)  # a runner that cannot tell them is refused before anything runs
        return run_main(args, cases, batch)
    except StudyError as e:
        print(f"{PROG}: {e}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        return 130


def log_session(folder, entry):
    """Appends one run of the tool to the study's sessions.json: when, how, how long."""
    path = os.path.join(folder, "sessions.json")
    sessions = read_json(path)
    sessions = sessions if isinstance(sessions, list) else []
    entry = dict(ended=datetime.datetime.now().astimezone().isoformat(timespec="seconds"),
                 host=socket.gethostname(), **entry)
    sessions.append(entry)
    write_json(path, sessions)


def run_main(args, cases, batch):
    folder = args.out
    os.makedirs(folder, exist_ok=True)
    write_json(os.path.join(folder, CASES_FILE),
               dict(batch=batch, created=datetime.datetime.now().astimezone()
                    .isoformat(timespec="seconds"), cases=cases))
    done = sum(1 for c in cases if is_done(folder, c))
    part = sum(1 for c in cases if not is_done(folder, c) and has_checkpoint(folder, c))
    if not args.quiet:
        print(f"{PROG}: {len(cases)} cases in {folder}, {done} done before"
              + (f", {part} to go on from their checkpoints" if part else ""), file=sys.stderr)
    if args.backend == "local":
        start = time.monotonic()
        records = run_local(folder, cases, batch, args.jobs, args.quiet)
        elapsed = time.monotonic() - start
        log_session(folder, dict(backend="local", jobs=args.jobs, cases_run=len(records),
                                 elapsed_s=round(elapsed, 3),
                                 run_time_s=round(sum(r["wall_time_s"] or 0 for r in records), 3)))
        if not args.quiet:
            print(f"{PROG}: ran {len(records)} cases in {clock(elapsed)}, "
                  f"{min(args.jobs, max(1, len(records)))} at a time", file=sys.stderr)
    else:
        tool = os.path.realpath(__file__)
        job, todo = submit_slurm(folder, cases, tool, args)
        if job is None:
            if not args.quiet:
                print(f"{PROG}: every case is done; nothing submitted", file=sys.stderr)
        else:
            print(f"{PROG}: submitted job array {job}: {len(todo)} cases")
            if not args.wait:
                print(f"{PROG}: when it ends, collect with: {PROG} gather {folder}")
                return 0
            wait_slurm(folder, job, todo, runner_defaults(batch), args.poll, args.quiet)
    rows = gather(folder, quiet=args.quiet, plots=not args.no_plots)
    return 1 if any(r["status"] != "done" for r in rows) else 0


def task_main(args):
    """One task of a Slurm job array: line INDEX of the list. Each start and end is a line of the
    task's output (slurm/JOB_TASK.out), which a requeued task adds to."""
    doc = load_cases(args.dir)
    try:
        with open(args.listing, encoding="utf-8") as f:
            names = [l.strip() for l in f if l.strip()]
    except OSError as e:
        print(f"{PROG}: cannot read {args.listing}: {e.strerror}", file=sys.stderr)
        return 2
    if not 0 <= args.index < len(names):
        print(f"{PROG}: the list {args.listing} has no line {args.index}", file=sys.stderr)
        return 2
    case = next((c for c in doc["cases"] if c["name"] == names[args.index]), None)
    if case is None:
        print(f"{PROG}: {names[args.index]} is not a case of {args.dir}", file=sys.stderr)
        return 2
    if is_done(args.dir, case):  # by another array, or on a machine of its own
        print(f"{PROG}: {case['name']} is done; nothing to run", flush=True)
        return 0
    print(f"{PROG}: {case['name']} "
          + (f"resumes from {CHECKPOINT_FILE}" if has_checkpoint(args.dir, case) else "starts")
          + f" on {socket.gethostname()}", flush=True)
    code = run_one(args.dir, case, doc["batch"])
    print(f"{PROG}: {case['name']} ended: {status_text(code)}", flush=True)
    return code if 0 <= code < 256 else 1


if __name__ == "__main__":
    sys.exit(main())
