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

A case is done when it ran to its end with exactly the command it has now and its summary.json
parses, whichever backend ran it; so a study stopped half-way, or one with values added, picks
up where it was. A case whose command changed (other options after --) runs again from its
start, and so does one that failed for any reason but an overflow of its run. Every case runs
with a checkpoint in its folder and resumes from it, so a case stopped part-way (Ctrl-C, a Slurm
time limit) goes on from its last step, to the same bits as if it had never stopped.

Standard library only; the plots need matplotlib (Debian's python3-matplotlib) and are left out
without it.
"""

import argparse
import datetime
import functools
import json
import math
import os
import re as regex
import shlex
import shutil
import socket
import subprocess
import sys
import time

from . import files
from .cases import (PROG, can_resume, case_dir, is_done, load_cases, lock_study,
                    run_one, status_text, study_folder, tail)
from .gather import gather_table
from .plots import plot_main, plots_anywhere
from .pool import StopSignals, Stopped, clock, run_local
from .slurm import check_signal_margin, submit_slurm, wait_slurm
from .study import (DEFAULT_OUTPUTS, MAX_CASES, NUMERIC, OUTPUTS, Study,
                    expand_studies, load_study_file)
from .values import StudyError, key_of, short
from .version import VERSION

# The launcher script this tool was started by, when it was (it sets this): the batch runner is
# looked for beside it.
LAUNCHER = None




class OneLineParser(argparse.ArgumentParser):
    """An option parser whose refusals are one line and exit 2."""

    def error(self, message):
        self.exit(2, f"{PROG}: {short(message, 300)} (see {self.prog} --help)\n")


def runner_options(batch):
    """The options the runner lists in its --help, or None when it cannot be asked."""
    try:
        text = subprocess.run([batch, "--help"], capture_output=True, text=True,
                              timeout=30).stdout
    except (OSError, subprocess.SubprocessError, ValueError):
        return None
    return set(regex.findall(r"(--[a-z][a-z0-9-]*)", text)) or None


@functools.lru_cache(maxsize=None)
def runner_defaults(batch):
    """The runner's defaults, {study key: text}, as its --print-defaults prints them (the numbers
    as their texts, 1.155 and not 1.1549999999999998); asked once for each runner."""
    try:
        proc = subprocess.run([batch, "--print-defaults"], capture_output=True, text=True,
                              timeout=30)
    except (OSError, subprocess.SubprocessError, ValueError) as e:
        raise StudyError(f"cannot ask {batch} for its defaults: {short(e, 200)}")
    try:
        doc = json.loads(proc.stdout, parse_int=str, parse_float=str)
    except (ValueError, RecursionError):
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
                # The runner would refuse every case alike.
                raise StudyError(f"viruraz-batch has no option {short(word.split('=', 1)[0])} "
                                 f"(case {case['name']})")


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
    ap = OneLineParser(
        prog=PROG, formatter_class=argparse.RawDescriptionHelpFormatter,
        description=__doc__.split("\n\n")[0],
        epilog="Run 'viruraz-sweep run --help' for the study and its backends.")
    ap.add_argument("--version", action="version",
                    version=VERSION if not VERSION.startswith("@") else "(from the source tree)")
    sub = ap.add_subparsers(dest="command", metavar="{run,list,gather}",
                            parser_class=OneLineParser)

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
                            + f" (default: {','.join(DEFAULT_OUTPUTS[1:])}); frames and vtk "
                            "are folders inside each case's folder. The runner's options for "
                            "outputs are the tool's: given after -- they are refused")
        p.add_argument("--max-cases", type=int, default=MAX_CASES, metavar="N",
                       help="refuse a study of more than N cases (default %(default)s)")
        p.add_argument("--batch", metavar="PATH",
                       help="the batch runner (default: the viruraz-batch beside this tool, "
                            "else the one on PATH)")

    run = sub.add_parser("run", formatter_class=argparse.RawDescriptionHelpFormatter,
                         help="expand the study and run the cases not done yet",
                         description="Expands the study and runs the cases not done yet. A "
                                     "case is done when it ran to its end with the command it "
                                     "has now; one whose command changed (other options after "
                                     "--) runs again from its start, and one that failed runs "
                                     "again, unless its run overflowed (exit 3: the same "
                                     "command overflows again). Options after -- go to every "
                                     "case; an option the study varies, one the tool sets "
                                     "(the outputs, --quiet, --checkpoint, --resume, --load) "
                                     "and one with which the runner runs nothing (--help, "
                                     "--version, --print-defaults) are refused there. One run "
                                     "at a time on a study folder: a second is refused.",
                         epilog="Exit status: 0 every case done; 1 a case failed (the others "
                                "ran); 2 refused (a bad study or option, a study folder in "
                                "use or that cannot be written, squeue failing while --wait "
                                "follows the array), one line on stderr saying why; with the "
                                "Slurm backend and no --wait, 0 once the array is submitted; "
                                "128 + the signal when HUP, INT or TERM stopped the tool (its "
                                "runners stop with their checkpoints).")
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
                     help="seconds between squeue calls with --wait (default %(default)s); "
                          "after 5 failed calls in a row the tool stops following the array")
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
    if args.max_cases < 1:
        raise StudyError(f"--max-cases must be at least 1 (it is {args.max_cases})")
    return expand_studies(studies, args.max_cases)


def default_batch():
    """The runner beside the launcher, else the one this source tree builds, else the one on
    PATH."""
    candidates = []
    if LAUNCHER:
        candidates.append(os.path.join(os.path.dirname(os.path.realpath(LAUNCHER)),
                                       "viruraz-batch"))
    here = os.path.dirname(os.path.realpath(__file__))
    candidates.append(os.path.join(here, "..", "..", "..", "build", "bin", "viruraz-batch"))
    for candidate in candidates:
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return os.path.realpath(candidate)
    return shutil.which("viruraz-batch")


def tool_command():
    """How a Slurm task or the system's Python runs this tool: the package's __main__.py."""
    return [os.path.join(os.path.dirname(os.path.realpath(__file__)), "__main__.py")]


def check_numbers(args):
    """Refuses counts and times that make no sense, before anything runs."""
    if args.jobs < 1:
        raise StudyError(f"-j must be at least 1 (it is {args.jobs})")
    if not (math.isfinite(args.poll) and 0.01 <= args.poll <= 86400):
        raise StudyError(f"--poll is 0.01 to 86400 seconds (it is {args.poll})")
    for option, value in (("--max-running", args.max_running),
                          ("--cpus-per-task", args.cpus_per_task)):
        if value is not None and value < 1:
            raise StudyError(f"{option} must be at least 1 (it is {value})")


def gather(folder, quiet=False, plots=True):
    """Writes sweep.csv, sweep.json and the plots; returns the rows."""
    study_folder(folder, create=False)
    rows, (csv_path, json_path) = gather_table(folder, runner_defaults, quiet)
    pictures, why = plots_anywhere(folder, rows) if plots else ([], None)
    if not quiet:
        counts = {s: sum(1 for r in rows if r["status"] == s)
                  for s in ("done", "failed", "stopped", "not run")}
        print(f"{PROG}: {len(rows)} cases: {counts['done']} done, {counts['failed']} failed, "
              + (f"{counts['stopped']} stopped, " if counts["stopped"] else "")
              + f"{counts['not run']} not run; wrote {csv_path}, {json_path}"
              + (", " + ", ".join(pictures) if pictures else f" (no plots: {why})" if why
                 else ""))
        for r in rows:
            if r["status"] in ("failed", "stopped"):
                print(f"  {r['case']}: {r['error']}")
    return rows


def main(argv=None):
    # A name or value that is not valid UTF-8 is printed escaped, never a reason to stop.
    for stream in (sys.stdout, sys.stderr):
        if hasattr(stream, "reconfigure"):
            stream.reconfigure(errors="backslashreplace")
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
            return plot_main(args.dir)
        if args.command == "gather":
            gather(args.dir, plots=not args.no_plots)
            return 0
        batch = os.path.abspath(args.batch) if args.batch else default_batch()
        cases = expand(args, extra)
        if args.command == "list":
            if args.out and os.path.lexists(args.out):
                study_folder(args.out, create=False)
            for c in cases:
                done = args.out and os.path.isdir(args.out) and is_done(args.out, c)
                print(f"{c['index']:4d}  {c['name']:40s} {'done' if done else '    '}  "
                      + shlex.join(["viruraz-batch"] + c["command"]))
            return 0
        if not batch or not (os.path.isfile(batch) and os.access(batch, os.X_OK)):
            raise StudyError(f"no batch runner at {batch or 'viruraz-batch'}: give --batch PATH")
        check_numbers(args)
        if args.backend == "slurm":
            check_signal_margin(args)
        check_options(cases, runner_options(batch))
        defaults = runner_defaults(batch)  # a runner that cannot tell them is refused first
        study_folder(args.out, create=True)
        lock = lock_study(args.out)
        try:
            return run_main(args, cases, batch, defaults)
        finally:
            os.close(lock)
    except Stopped as e:
        return 128 + e.signum
    except KeyboardInterrupt:
        return 130
    except StudyError as e:
        print(f"{PROG}: {e}", file=sys.stderr)
        return 2
    except OSError as e:
        where = f" {e.filename}" if e.filename else ""
        print(f"{PROG}: cannot go on:{where} {e.strerror or e}", file=sys.stderr)
        return 2
    except (RecursionError, MemoryError) as e:
        print(f"{PROG}: refused: {type(e).__name__} ({short(e, 100)})", file=sys.stderr)
        return 2
    except Exception as e:  # noqa: BLE001 — whatever the input, one line and no traceback
        print(f"{PROG}: cannot go on: {type(e).__name__}: {short(e, 200)}", file=sys.stderr)
        return 2


def log_session(folder, entry):
    """Appends one run of the tool to the study's sessions.json: when, how, how long."""
    path = os.path.join(folder, "sessions.json")
    sessions = files.read_json(path)
    sessions = sessions if isinstance(sessions, list) else []
    entry = dict(ended=datetime.datetime.now().astimezone().isoformat(timespec="seconds"),
                 host=socket.gethostname(), **entry)
    sessions.append(entry)
    files.write_json(path, sessions)


def run_main(args, cases, batch, defaults):
    folder = args.out
    for case in cases:  # every case folder that exists is the study's own
        case_dir(folder, case)
    files.write_json(os.path.join(folder, "cases.json"),
                     dict(batch=batch, created=datetime.datetime.now().astimezone()
                          .isoformat(timespec="seconds"), cases=cases))
    done = [is_done(folder, c) for c in cases]
    part = sum(1 for c, d in zip(cases, done) if not d and can_resume(folder, c))
    if not args.quiet:
        print(f"{PROG}: {len(cases)} cases in {folder}, {sum(done)} done before"
              + (f", {part} to go on from their checkpoints" if part else ""), file=sys.stderr)
    if args.backend == "local":
        start = time.monotonic()
        records = run_local(folder, cases, batch, args.jobs, defaults, args.quiet,
                            "--threads" in (runner_options(batch) or ()))
        elapsed = time.monotonic() - start
        log_session(folder, dict(backend="local", jobs=args.jobs, cases_run=len(records),
                                 elapsed_s=round(elapsed, 3),
                                 run_time_s=round(sum(r["wall_time_s"] or 0 for r in records), 3)))
        if not args.quiet:
            print(f"{PROG}: ran {len(records)} cases in {clock(elapsed)}, "
                  f"{min(args.jobs, max(1, len(records)))} at a time", file=sys.stderr)
    else:
        job, todo = submit_slurm(folder, cases, tool_command(), args)
        if job is None:
            if not args.quiet:
                print(f"{PROG}: every case is done; nothing submitted", file=sys.stderr)
        else:
            print(f"{PROG}: submitted job array {job}: {len(todo)} cases", flush=True)
            if not args.wait:
                print(f"{PROG}: when it ends, collect with: {PROG} gather {folder}")
                return 0
            with StopSignals() as stop:
                wait_slurm(folder, job, todo, defaults, args.poll, args.quiet, stop)
            if stop.signum is not None:
                print(f"{PROG}: stopped following job {job}, which goes on; when it ends: "
                      f"{PROG} gather {folder}", file=sys.stderr)
                raise Stopped(stop.signum)
    rows = gather(folder, quiet=args.quiet, plots=not args.no_plots)
    return 1 if any(r["status"] != "done" for r in rows) else 0


def task_main(args):
    """One task of a Slurm job array: line INDEX of the list. Each start and end is a line of the
    task's output (slurm/JOB_TASK.out), which a requeued task adds to."""
    doc = load_cases(args.dir)
    try:
        raw = files.read_bounded(args.listing, what="the list of cases")
        names = [l.strip() for l in raw.decode("utf-8").splitlines() if l.strip()]
    except (StudyError, UnicodeDecodeError) as e:
        print(f"{PROG}: cannot read {args.listing}: {e}", file=sys.stderr)
        return 2
    if not 0 <= args.index < len(names):
        print(f"{PROG}: the list {args.listing} has no line {args.index}", file=sys.stderr)
        return 2
    case = next((c for c in doc["cases"] if c["name"] == names[args.index]), None)
    if case is None:
        print(f"{PROG}: {short(names[args.index])} is not a case of {args.dir}", file=sys.stderr)
        return 2
    if is_done(args.dir, case):  # by another array, or on a machine of its own
        print(f"{PROG}: {case['name']} is done; nothing to run", flush=True)
        return 0
    print(f"{PROG}: {case['name']} "
          + ("resumes from checkpoint.bin" if can_resume(args.dir, case) else "starts")
          + f" on {socket.gethostname()}", flush=True)
    code = run_one(args.dir, case, doc["batch"])
    print(f"{PROG}: {case['name']} ended: {status_text(code)}", flush=True)
    return code if 0 <= code < 256 else 1
