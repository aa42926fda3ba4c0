"""The sweep tool's own logic: values and ranges, the expansion of a study into cases, resuming,
failures, and the gathered tables. The cases run the real viruraz-batch (VIRURAZ_BATCH, else
this tree's build/bin) on a grid of 21 × 15 nodes, a fraction of a second each, through a wrapper
that notes every run and stands in for the one thing the runner cannot be made to do at once:
die by a signal. Runs stopped by a signal go on from their checkpoints; the Slurm task script
runs under bash as Slurm would start it, with stand-ins for sbatch and scontrol.

    python3 -m unittest discover -s tests/sweep -p 'test_sweep.py'
"""

import csv
import io
import json
import os
import signal
import stat
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
from contextlib import redirect_stderr, redirect_stdout
from unittest import mock

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("VIRURAZ_SWEEP_DIR",
                                  os.path.join(HERE, "..", "..", "src", "sweep")))
import viruraz_sweep as sw  # noqa: E402
from viruraz_sweep import plots  # noqa: E402

# The launcher beside the package, as a user starts the tool.
TOOL = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(sw.__file__))),
                    "viruraz-sweep")

BATCH = os.path.abspath(os.environ.get("VIRURAZ_BATCH",
                                       os.path.join(HERE, "..", "..", "build", "bin",
                                                    "viruraz-batch")))
HAVE_BATCH = os.path.isfile(BATCH) and os.access(BATCH, os.X_OK)

# The real runner, noting the folder of every run in calls.log beside itself and its --threads
# (or "-") in threads.log; a run at Re 666
# is killed by SIGKILL before it starts, as the kernel's out-of-memory killer would. A run at
# Re 777 is a stand-in that notes every signal it gets in signals.log and stops half a second
# after the first, as a runner finishing its step and writing its checkpoint would.
WRAPPER = textwrap.dedent("""\
    import os, signal, sys, time
    a = sys.argv[1:]
    if "--help" not in a and "--print-defaults" not in a:
        with open(os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), "calls.log"),
                  "a") as f:
            f.write(os.path.basename(os.getcwd()) + "\\n")
        with open(os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), "threads.log"),
                  "a") as f:
            f.write((a[a.index("--threads") + 1] if "--threads" in a else "-") + "\\n")
    if "--re" in a and a[a.index("--re") + 1] == "666":
        os.kill(os.getpid(), signal.SIGKILL)
    if "--re" in a and a[a.index("--re") + 1] == "777":
        got = []
        def note(signum, frame):
            got.append(signum)
            with open("signals.log", "a") as f:
                f.write(signal.Signals(signum).name + "\\n")
        for s in (signal.SIGUSR1, signal.SIGTERM, signal.SIGINT):
            signal.signal(s, note)
        open("started", "w").close()
        deadline = time.monotonic() + 60
        while not got and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(0.5)
        os._exit(128 + got[0] if got else 1)
    os.execv(BATCH, [BATCH] + a)
""")

# Grids of 21 × 15 nodes and 20 steps: one that runs, one whose time step overflows at step 3.
TINY = "label=tiny,nx=21,ny=15,steps=20,dt=0.01"
BLOWUP = "label=blowup,nx=21,ny=15,steps=20,dt=10"
# A case of a second or so with a checkpoint every 100 steps, to be stopped part-way.
LONG = ["--grid", "label=long,nx=21,ny=15,steps=1500", "--", "--checkpoint-every", "100"]

# Slurm's client commands, standing in for a cluster: each notes its arguments, one a line, in
# its log beside itself; sbatch answers with job 41.
FAKE_SLURM = {
    "sbatch": '#!/bin/sh\nprintf "%s\\n" "$@" > "$(dirname "$0")/sbatch.log"\necho "41;test"\n',
    "scontrol": '#!/bin/sh\nprintf "%s\\n" "$@" >> "$(dirname "$0")/scontrol.log"\n',
}


def fake_slurm(folder):
    """The stand-ins for sbatch and scontrol in folder (for SLURM_BIN)."""
    os.makedirs(folder, exist_ok=True)
    for name, text in FAKE_SLURM.items():
        path = os.path.join(folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(path, 0o755)
    return folder


def read_lines(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def wait_for(path, timeout=60):
    """Waits for a file to appear, as a run writes it."""
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise AssertionError(f"{path} did not appear in {timeout} s")
        time.sleep(0.005)


def with_descendants(pid):
    """The process and every process it started, as Slurm's proctrack sees a task's."""
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        found.append(todo.pop())
        todo.extend(children.get(found[-1], []))
    return found


def send(proc, to, signum):
    """A signal to the process alone, to it and every process it started (Slurm's time limit), or
    to the process group it leads (Ctrl-C at a terminal)."""
    if to == "process group":
        os.killpg(proc.pid, signum)
        return
    for pid in with_descendants(proc.pid) if to == "every process" else [proc.pid]:
        try:
            os.kill(pid, signum)
        except ProcessLookupError:  # ended meanwhile
            pass


def figures_of(row):
    """A gathered row without what differs between a run that stopped and one that did not."""
    return {k: v for k, v in row.items() if k not in ("wall_time_s", "resumes")}


def values(v):
    return sw.parse_values(v, "test")


def expand(*argv, study=None):
    """The cases of a command line (run's options), as the tool expands them."""
    argv = list(argv)
    extra = []
    if "--" in argv:
        at = argv.index("--")
        argv, extra = argv[:at], argv[at + 1:]
    args = sw.build_parser().parse_args(["list"] + (["--study", study] if study else []) + argv)
    return sw.expand(args, extra)


class Values(unittest.TestCase):
    def test_lists_and_ranges(self):
        table = [
            ("40:200:20", ["40", "60", "80", "100", "120", "140", "160", "180", "200"]),
            ("40:200:20,50,150,180",
             ["40", "50", "60", "80", "100", "120", "140", "150", "160", "180", "200"]),
            ("0.1:0.3:0.1", ["0.1", "0.2", "0.3"]),  # exact decimal steps, the end included
            ("1:2:0.4", ["1", "1.4", "1.8"]),  # the end left out where the steps miss it
            ("200:40:-80", ["40", "120", "200"]),
            ("1e-2, 0.010,0.02", ["0.01", "0.02"]),  # one text per number, each once
            ("61,121", ["61", "121"]),
            ("vorticity,isobars", ["vorticity", "isobars"]),  # texts keep their order
            ("121", ["121"]),
            (100, ["100"]),
            ([40, "60:80:20", 40.0], ["40", "60", "80"]),
            ([0.5, 1.0627], ["0.5", "1.0627"]),
        ]
        for given, expected in table:
            with self.subTest(given=given):
                self.assertEqual(values(given), expected)

    def test_refusals_name_the_value(self):
        for given, words in [("40:30:10", "does not lead"), ("1:2", "start:stop:step"),
                             ("a:b:1", "three numbers"), ("1,,2", "empty"), ("", "empty"),
                             ("1:5:0", "does not lead"), ([], "no values"), (True, "values"),
                             (float("nan"), "finite"), ("0:1e9:1", "gives")]:
            with self.subTest(given=given):
                with self.assertRaises(sw.StudyError) as e:
                    values(given)
                self.assertIn(words, str(e.exception))


class Expansion(unittest.TestCase):
    def test_product_in_the_order_given_last_fastest(self):
        cases = expand("--nx", "61,121", "--re", "40,100", "--steps", "300", "--",
                       "--until-steady")
        self.assertEqual([c["name"] for c in cases],
                         ["nx61-re40-steps300", "nx61-re100-steps300",
                          "nx121-re40-steps300", "nx121-re100-steps300"])
        self.assertEqual([c["index"] for c in cases], [0, 1, 2, 3])
        self.assertEqual(cases[1]["command"],
                         ["--nx", "61", "--re", "100", "--steps", "300", "--until-steady",
                          "--quiet", "--summary", "summary.json", "--forces", "forces.csv",
                          "--checkpoint", "checkpoint.bin"])

    def test_linked_grid_with_labels_and_any_option(self):
        cases = expand("--re", "40,100", "--grid", "label=coarse,nx=61,ny=41",
                       "--grid", "label=fine,nx=121,ny=81", "--vary", "scale=2,2.5",
                       "--outputs", "surface")
        self.assertEqual(len(cases), 8)
        self.assertEqual(cases[0]["name"], "re40-coarse-scale2")
        self.assertEqual(cases[3]["name"], "re40-fine-scale2.5")
        self.assertEqual(cases[3]["params"],
                         {"re": "40", "nx": "121", "ny": "81", "label": "fine", "scale": "2.5"})
        self.assertEqual(cases[3]["command"],
                         ["--re", "40", "--nx", "121", "--ny", "81", "--scale", "2.5", "--quiet",
                          "--summary", "summary.json", "--surface", "surface.csv",
                          "--checkpoint", "checkpoint.bin"])

    def test_refusals(self):
        table = [
            (["--re", "40", "--vary", "re=50"], "given twice"),
            (["--vary", "summary=x.json"], "set by the sweep"),
            (["--re", "40", "--", "--summary", "a.json"], "set by the sweep"),
            (["--re", "40", "--", "--resume=old.bin"], "set by the sweep"),
            (["--vary", "checkpoint=a.bin,b.bin"], "set by the sweep"),
            (["--outputs", "forces,films"], "unknown output"),
            (["--grid", "nx=61", "--grid", "ny=41"], "same options"),
            (["--grid", "nx61"], "NAME=VALUE"),
            (["--grid", "nx=61,ny=41", "--grid", "nx=61,ny=41"], "share the folder"),
        ]
        for argv, words in table:
            with self.subTest(argv=argv):
                with self.assertRaises(sw.StudyError) as e:
                    expand(*argv)
                self.assertIn(words, str(e.exception))

    def test_study_file_tables_and_defaults(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "study.toml")
            with open(path, "w", encoding="utf-8") as f:
                f.write(textwrap.dedent("""\
                    outputs = ["forces", "surface"]
                    args = ["--dt", "0.01"]

                    [[study]]
                    grid = [{label = "fine", nx = 121, ny = 81, gr = 1.074}]
                    re = [20, 40]
                    steps = 15000
                    args = ["--until-steady"]

                    [[study]]
                    grid = [{label = "fine", nx = 121, ny = 81, gr = 1.074}]
                    re = "60:100:40"
                    steps = 30000
                    vary = {scale = 2.5}
                    """))
            cases = expand(study=path)
            self.assertEqual([c["name"] for c in cases],
                             ["fine-re20-steps15000", "fine-re40-steps15000",
                              "fine-re60-steps30000-scale2.5", "fine-re100-steps30000-scale2.5"])
            self.assertEqual(cases[0]["args"], ["--dt", "0.01", "--until-steady"])
            self.assertEqual(cases[3]["args"], ["--dt", "0.01"])
            self.assertEqual(cases[0]["outputs"], ["summary", "forces", "surface"])
            self.assertEqual(cases[2]["params"]["gr"], "1.074")

            # The command line multiplies the file's studies.
            both = expand("--nx", "61,121", study=path)
            self.assertEqual(len(both), 8)
            self.assertEqual(both[1]["name"], "fine-re20-steps15000-nx121")
            with open(path, "w", encoding="utf-8") as f:
                f.write('re = [40\n')
            with self.assertRaises(sw.StudyError) as e:
                expand(study=path)
            self.assertIn(path, str(e.exception))

    def test_study_file_refusals(self):
        table = [
            ('re = [40]\nreynolds = 3\n', 'unknown key "reynolds"'),
            ('re = 40\nargs = "--until-steady"\n', "args is a list"),
            ('re = 40\nvary = 3\n', "vary is a table"),
            ('re = 40\noutputs = ["films"]\n', "unknown output"),
            ('study = 3\n', "list of tables"),
            ('[[study]]\ngrid = [{nx = 61}, {ny = 41}]\n', "same options"),
            ('[[study]]\ngrid = [{nx = [61, 121]}]\n', "one value"),
        ]
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "study.toml")
            for text, words in table:
                with self.subTest(text=text):
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(text)
                    with self.assertRaises(sw.StudyError) as e:
                        expand(study=path)
                    self.assertIn(words, str(e.exception))

    def test_unknown_runner_option_refused_before_running(self):
        cases = expand("--vary", "colour=red")
        with self.assertRaises(sw.StudyError) as e:
            sw.check_options(cases, {"--re", "--nx", "--quiet", "--summary", "--forces"})
        self.assertIn("--colour", str(e.exception))


class Plots(unittest.TestCase):
    def test_only_finite_numbers_are_drawn(self):
        """A summary may hold anything: what is not a finite number is left out of the plots,
        not a reason to lose them."""
        grid = dict(grid="tiny", nx=21, ny=15, gr=1.155, dt=0.01)
        rows = [dict(grid, re=40, st="abc"), dict(grid, re=60, st=0.15),
                dict(grid, re="nan", st=0.2), dict(grid, re=80, st=[1]),
                dict(grid, re=100, st=True), dict(grid, re=120, st="1e999"), "not a row"]
        self.assertEqual(plots.by_grid(rows, "st"),
                         {"tiny (21 × 15, gr 1.155)": [(60.0, 0.15)]})


@unittest.skipUnless(HAVE_BATCH, f"no viruraz-batch at {BATCH}")
class Runs(unittest.TestCase):
    """Resuming, failures and gathering, with the real runner."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.batch = os.path.join(self.dir, "viruraz-batch")
        with open(self.batch, "w", encoding="utf-8") as f:
            f.write(f"#!{sys.executable}\nBATCH = {BATCH!r}\n" + WRAPPER)
        os.chmod(self.batch, os.stat(self.batch).st_mode | stat.S_IXUSR)
        self.out = os.path.join(self.dir, "study")

    def tearDown(self):
        self.tmp.cleanup()

    def calls(self):
        try:
            with open(os.path.join(self.dir, "calls.log"), encoding="utf-8") as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def sweep(self, *argv, out=None):
        stdout, err = io.StringIO(), io.StringIO()
        with redirect_stdout(stdout), redirect_stderr(err):
            code = sw.main(["run", "--out", out or self.out, "--batch", self.batch, "--no-plots",
                            "-j", "2"] + list(argv))
        return code, err.getvalue()

    def gathered(self, out=None):
        with open(os.path.join(out or self.out, "sweep.json"), encoding="utf-8") as f:
            return {r["case"]: r for r in json.load(f)["cases"]}

    def summary(self, case):
        with open(os.path.join(self.out, case, "summary.json"), encoding="utf-8") as f:
            return json.load(f)

    def test_several_cases_at_once_run_on_one_thread_each(self):
        # -j 2: each runner gets --threads 1, so two cases do not fight for the cores; -j 1 leaves
        # the runner its default, and a case that asks for threads keeps what it asks.
        for jobs, extra, want in (("2", [], "1"), ("1", [], "-"),
                                  ("2", ["--", "--threads", "2"], "2")):
            with self.subTest(jobs=jobs, extra=extra):
                out = os.path.join(self.dir, f"study-j{jobs}-{len(extra)}")
                log = os.path.join(self.dir, "threads.log")
                if os.path.exists(log):
                    os.remove(log)
                code, err = self.sweep("--re", "20,60", "--grid", TINY, "-j", jobs, *extra,
                                       out=out)
                self.assertEqual(code, 0, err)
                with open(log, encoding="utf-8") as f:
                    self.assertEqual(f.read().split(), [want, want])

    def test_resume_runs_only_what_has_no_summary(self):
        self.assertEqual(self.sweep("--re", "20,60,100", "--grid", TINY)[0], 0)
        self.assertEqual(sorted(self.calls()), ["re100-tiny", "re20-tiny", "re60-tiny"])
        self.assertEqual(self.sweep("--re", "20,60,100", "--grid", TINY)[0], 0)
        self.assertEqual(len(self.calls()), 3, "a second run runs nothing")
        os.remove(os.path.join(self.out, "re60-tiny", "summary.json"))
        with open(os.path.join(self.out, "re100-tiny", "summary.json"), "w") as f:
            f.write('{"run": {"steps": 1')  # cut short: does not parse
        self.assertEqual(self.sweep("--re", "20,60,100,140", "--grid", TINY)[0], 0)
        self.assertEqual(sorted(self.calls()[3:]), ["re100-tiny", "re140-tiny", "re60-tiny"])
        self.assertEqual(list(self.gathered()),
                         ["re20-tiny", "re60-tiny", "re100-tiny", "re140-tiny"])

    def test_a_case_is_done_only_with_the_command_it_has_now(self):
        """Run again with other options for every case, each case runs again from its start, and
        the table and the record show the command that ran."""
        self.assertEqual(self.sweep("--re", "20,60", "--", "--nx", "21", "--ny", "15",
                                    "--steps", "3")[0], 0)
        self.assertEqual(self.sweep("--re", "20,60", "--", "--nx", "21", "--ny", "15",
                                    "--steps", "3")[0], 0)
        self.assertEqual(len(self.calls()), 2, "the same command: nothing runs again")
        self.assertEqual(self.sweep("--re", "20,60", "--", "--nx", "23", "--ny", "15",
                                    "--steps", "7")[0], 0)
        self.assertEqual(sorted(self.calls()[2:]), ["re20", "re60"])
        rows = self.gathered()
        for case in ("re20", "re60"):
            with self.subTest(case=case):
                self.assertEqual((rows[case]["nx"], rows[case]["steps"]), (23, 7))
                self.assertEqual(self.summary(case)["run"]["steps"], 7)
                self.assertIn("--nx 23", " ".join(sw.record_of(self.out, dict(name=case))
                                                  ["command"]))
        with open(os.path.join(self.out, "sweep.csv"), encoding="utf-8") as f:
            table = list(csv.DictReader(f))
        self.assertEqual([(t["nx"], t["ny"], t["steps"]) for t in table], [("23", "15", "7")] * 2)

    def test_frames_and_vtk_are_folders_of_each_case(self):
        code, err = self.sweep("--re", "20,60", "--grid", TINY, "--outputs", "frames,vtk", "--",
                               "--frame-every", "10", "--vtk-every", "10")
        self.assertEqual(code, 0, err)
        for case in ("re20-tiny", "re60-tiny"):
            with self.subTest(case=case):
                frames = os.listdir(os.path.join(self.out, case, "frames"))
                self.assertIn("frame_000010.png", frames)
                self.assertIn("fields.pvd", os.listdir(os.path.join(self.out, case, "vtk")))

    def test_a_case_that_films_writes_its_film_and_runs_without_checkpoints(self):
        code, err = self.sweep("--re", "60", "--grid", TINY, "--outputs", "film", "--",
                               "--film-every", "5")
        self.assertEqual(code, 0, err)
        case = os.path.join(self.out, "re60-tiny")
        with open(os.path.join(case, "film.mp4"), "rb") as f:
            self.assertEqual(f.read(12)[4:8], b"ftyp")  # an MP4 file
        self.assertFalse(os.path.exists(os.path.join(case, sw.CHECKPOINT_FILE)))

    def test_failures_are_recorded_and_the_others_run(self):
        code, err = self.sweep("--re", "60,666", "--grid", TINY, "--grid", BLOWUP)
        self.assertEqual(code, 1)
        rows = self.gathered()
        self.assertEqual(rows["re60-tiny"]["status"], "done")
        diverged = rows["re60-blowup"]
        self.assertEqual((diverged["status"], diverged["exit_status"]), ("failed", 3))
        self.assertIn("overflow", diverged["error"])
        with open(os.path.join(self.out, "re60-blowup", "run.json"), encoding="utf-8") as f:
            self.assertIn("overflow at step", json.load(f)["stderr_tail"])
        self.assertIn("re60-blowup failed (exit 3)", err)
        # The runner writes the summary of a run that overflowed: its figures are gathered.
        self.assertEqual(diverged["ended_by"], "overflow")
        self.assertLess(diverged["steps_run"], 20)
        for case in ("re666-tiny", "re666-blowup"):
            self.assertEqual(rows[case]["status"], "failed")
            self.assertEqual(rows[case]["exit_status"], -9)
            self.assertIn("SIGKILL", rows[case]["error"])
            self.assertIsNone(rows[case]["st"])
        # The next run tries again the cases without a summary, and them only: the one that
        # overflowed has its summary and would overflow again.
        self.sweep("--re", "60,666", "--grid", TINY, "--grid", BLOWUP)
        self.assertEqual(sorted(self.calls()[4:]), ["re666-blowup", "re666-tiny"])
        self.assertEqual(self.gathered()["re60-blowup"]["exit_status"], 3)

    def test_gathered_columns_are_the_summaries_keys(self):
        # nx and ny given, the other numbers left to the runner's defaults; 100 steps.
        self.assertEqual(self.sweep("--re", "20,60", "--grid", "label=tiny,nx=21,ny=15",
                                    "--vary", "scale=2")[0], 0)
        rows = self.gathered()
        self.assertEqual(list(rows), ["re20-tiny-scale2", "re60-tiny-scale2"])
        for case, r in rows.items():
            with self.subTest(case=case):
                s = self.summary(case)
                # A column the study left out shows what the runner ran with.
                for k in ("nx", "ny", "re", "dt", "gr"):
                    self.assertEqual(r[k], s["parameters"][k], k)
                self.assertEqual(r["steps"], s["run"]["steps"])
                self.assertEqual(r["scale"], 2)
                # Every figure column is its key of the summary; the sweep caps sit at the root.
                for column, path in sw.FIGURE_COLUMNS:
                    value = s
                    for key in path:
                        value = value[key]
                    self.assertEqual(r[column], value, column)
                self.assertGreater(r["pressure_sweep_caps"], 0)  # the impulsive start
                self.assertIsInstance(r["momentum_sweep_caps"], int)
                self.assertIsNone(r["st"])  # 100 steps: no shedding
                self.assertEqual((r["status"], r["exit_status"]), ("done", 0))
                self.assertIsNotNone(r["wall_time_s"])
        with open(os.path.join(self.out, "sweep.csv"), encoding="utf-8") as f:
            table = list(csv.DictReader(f))
        self.assertEqual([t["case"] for t in table], list(rows))
        self.assertEqual(table[0]["st"], "")
        self.assertEqual(table[0]["gr"], "1.155")  # the runner's text, not 1.1549999999999998
        self.assertEqual(float(table[1]["cd_mean"]), rows["re60-tiny-scale2"]["cd_mean"])

        # Gathered again by another study, the folder holds that study's cases alone.
        self.assertEqual(self.sweep("--re", "100", "--grid", TINY)[0], 0)
        self.assertEqual(list(self.gathered()), ["re100-tiny"])

    def test_cases_not_run_are_listed_as_such(self):
        self.sweep("--re", "60", "--grid", TINY)
        cases = sw.load_cases(self.out)
        cases["cases"].append(dict(cases["cases"][0], name="re80", params={"re": "80"},
                                   command=["--re", "80", "--quiet", "--summary",
                                            "summary.json"]))
        sw.write_json(os.path.join(self.out, sw.CASES_FILE), cases)
        with redirect_stdout(io.StringIO()):
            rows = sw.gather(self.out, plots=False)
        self.assertEqual([r["status"] for r in rows], ["done", "not run"])
        self.assertIsNone(rows[1]["exit_status"])
        self.assertIsNone(rows[1]["st"])
        defaults = json.loads(subprocess.run([BATCH, "--print-defaults"], capture_output=True,
                                             text=True, check=True).stdout)
        self.assertEqual((rows[1]["nx"], rows[1]["dt"]), (defaults["nx"], defaults["dt"]))

    def test_slurm_task_runs_its_line(self):
        self.sweep("--grid", BLOWUP)  # writes cases.json; overflows
        cases = sw.load_cases(self.out)
        self.assertEqual(cases["cases"][0]["name"], "blowup")
        os.remove(os.path.join(self.out, "blowup", "summary.json"))  # not done: the task runs it
        listing = os.path.join(self.dir, "list.txt")
        with open(listing, "w", encoding="utf-8") as f:
            f.write("blowup\n")
        args = sw.build_parser().parse_args(["task", self.out, listing, "0"])
        with redirect_stdout(io.StringIO()):
            self.assertEqual(sw.task_main(args), 3)
        self.assertEqual(self.calls(), ["blowup", "blowup"])
        args = sw.build_parser().parse_args(["task", self.out, listing, "1"])
        with redirect_stderr(io.StringIO()) as err:
            self.assertEqual(sw.task_main(args), 2)
        self.assertIn("has no line 1", err.getvalue())

    long_reference = None  # run once for the tests that compare with it

    def reference(self):
        """The gathered row of LONG run through without a stop, and its forces."""
        if Runs.long_reference is None:
            out = os.path.join(self.dir, "reference")
            self.assertEqual(self.sweep(*LONG, out=out)[0], 0)
            with open(os.path.join(out, "long", "forces.csv"), "rb") as f:
                Runs.long_reference = self.gathered(out)["long"], f.read()
        return Runs.long_reference

    def assert_resumed_as_reference(self, out, reference, resumes=1):
        row, forces = reference
        with redirect_stdout(io.StringIO()):
            got = {r["case"]: r for r in sw.gather(out, quiet=True, plots=False)}["long"]
        self.assertEqual(figures_of(got), figures_of(row))
        self.assertEqual((got["status"], got["resumes"], row["resumes"]), ("done", resumes, 0))
        with open(os.path.join(out, "long", "forces.csv"), "rb") as f:
            self.assertEqual(f.read(), forces, "the forces of every step, the stop unseen")

    def test_slurm_task_stopped_goes_on_from_its_checkpoint(self):
        """The task script under bash, as Slurm starts it: the early warning (USR1 to the shell
        alone) stops the runner with its checkpoint and puts the task back in the queue; the
        time limit or scancel (TERM to every process) stops it without. Started again, the task
        resumes, and the case ends as a run that never stopped."""
        reference = self.reference()
        table = [
            ("early warning", signal.SIGUSR1, "process", ["requeue", "41_0"]),
            ("time limit", signal.SIGTERM, "every process", []),
        ]
        for name, signum, to, scontrol in table:
            with self.subTest(stop=name):
                out = os.path.join(self.dir, name.replace(" ", "-"))
                slurm = fake_slurm(os.path.join(out + "-slurm"))
                with mock.patch.dict(os.environ, {"SLURM_BIN": slurm}):
                    self.assertEqual(self.sweep("--backend", "slurm", "--time", "5", *LONG,
                                                out=out)[0], 0)
                listing = os.path.join(out, sw.read_json(os.path.join(out, "slurm",
                                                                      "jobs.json"))[0]["list"])
                task = ["bash", os.path.join(out, "slurm", "task.sh"), listing]
                # The last task of an array has the array's own job id: requeueing that id
                # would requeue every task.
                env = dict(os.environ, SLURM_ARRAY_JOB_ID="41", SLURM_ARRAY_TASK_ID="0",
                           SLURM_JOB_ID="41")
                shell = subprocess.Popen(task, env=env, stdout=subprocess.PIPE, text=True)
                wait_for(os.path.join(out, "long", sw.CHECKPOINT_FILE))
                send(shell, to, signum)
                said = shell.communicate(timeout=120)[0]
                self.assertIn("long starts", said)
                rec = sw.record_of(out, dict(name="long"))
                self.assertEqual((rec["status"], rec["exit_status"]), ("stopped", 128 + signum))
                self.assertFalse(os.path.exists(os.path.join(out, "long", "summary.json")))
                self.assertEqual(read_lines(os.path.join(slurm, "scontrol.log")), scontrol)
                first = rec["wall_time_s"]

                again = subprocess.run(task, env=env, capture_output=True, text=True,
                                       timeout=120)
                self.assertEqual(again.returncode, 0, again.stderr)
                self.assertIn("long resumes from checkpoint.bin", again.stdout)
                self.assertEqual(read_lines(os.path.join(slurm, "scontrol.log")), scontrol)
                self.assertGreater(sw.record_of(out, dict(name="long"))["wall_time_s"], first)
                self.assert_resumed_as_reference(out, reference)

    def test_a_stopped_pool_leaves_checkpoints_to_go_on_from(self):
        """Stopped, the pool sends each runner SIGTERM: the runner writes its checkpoint and
        stops. Run again, the study goes on from the checkpoints."""
        reference = self.reference()
        tool = TOOL
        pool = subprocess.Popen([sys.executable, tool, "run", "--out", self.out, "--batch",
                                 self.batch, "--no-plots", "--quiet", *LONG],
                                stderr=subprocess.PIPE, text=True)
        wait_for(os.path.join(self.out, "long", sw.CHECKPOINT_FILE))
        pool.terminate()
        self.assertIn("go on from their checkpoints", pool.communicate(timeout=120)[1])
        self.assertEqual(pool.returncode, 128 + signal.SIGTERM)
        with redirect_stdout(io.StringIO()):
            row = sw.gather(self.out, quiet=True, plots=False)[0]
        self.assertEqual((row["status"], row["exit_status"]), ("stopped", 143))
        self.assertTrue(row["error"].startswith("exit 143"), row["error"])

        code, err = self.sweep(*LONG)
        self.assertEqual(code, 0)
        self.assertIn("1 to go on from their checkpoints", err)
        with open(os.path.join(self.out, "long", "command.txt"), encoding="utf-8") as f:
            self.assertTrue(f.read().rstrip().endswith("--resume checkpoint.bin"))
        self.assert_resumed_as_reference(self.out, reference)

    def test_each_stop_reaches_the_runner_once(self):
        """A runner that gets a second stop signal ends at once, without writing its checkpoint:
        however a stop comes, the runner gets it exactly once. Slurm's warning reaches the task's
        shell alone and is passed on; the time limit reaches every process of the task and is
        not; the pool, stopped by SIGTERM, by Ctrl-C (SIGINT to its terminal's process group) or
        by its terminal closing (SIGHUP), sends each runner one SIGTERM."""
        task_env = dict(os.environ, SLURM_ARRAY_JOB_ID="41", SLURM_ARRAY_TASK_ID="0")
        tool = TOOL
        study = ["--re", "777", "--grid", TINY]
        table = [  # the stop, its signal and to whom, what the runner gets
            ("Slurm's warning", "slurm", signal.SIGUSR1, "process", ["SIGUSR1"]),
            ("Slurm's time limit", "slurm", signal.SIGTERM, "every process", ["SIGTERM"]),
            ("SIGTERM to the pool", "local", signal.SIGTERM, "process", ["SIGTERM"]),
            ("Ctrl-C at the pool", "local", signal.SIGINT, "process group", ["SIGTERM"]),
            ("the pool's terminal closed", "local", signal.SIGHUP, "process", ["SIGTERM"]),
        ]
        for name, backend, signum, to, got in table:
            with self.subTest(stop=name):
                out = os.path.join(self.dir, name.replace(" ", "-").replace("'", ""))
                if backend == "slurm":
                    with mock.patch.dict(os.environ, {"SLURM_BIN": fake_slurm(out + "-slurm")}):
                        self.sweep("--backend", "slurm", *study, out=out)
                    listing = os.path.join(out, sw.read_json(os.path.join(
                        out, "slurm", "jobs.json"))[0]["list"])
                    proc = subprocess.Popen(["bash", os.path.join(out, "slurm", "task.sh"),
                                             listing], env=task_env, stdout=subprocess.DEVNULL)
                else:  # leading a process group of its own, as at a terminal
                    proc = subprocess.Popen([sys.executable, tool, "run", "--out", out,
                                             "--batch", self.batch, "--no-plots", "--quiet",
                                             *study], start_new_session=True,
                                            stderr=subprocess.DEVNULL)
                wait_for(os.path.join(out, "re777-tiny", "started"))
                send(proc, to, signum)
                code = proc.wait(timeout=60)
                self.assertEqual(read_lines(os.path.join(out, "re777-tiny", "signals.log")), got)
                if backend == "local":  # the pool itself ends as its signal says
                    self.assertEqual(code, 128 + signum)

    def test_a_task_of_a_case_done_runs_nothing(self):
        self.sweep("--grid", TINY)
        listing = os.path.join(self.dir, "list.txt")
        with open(listing, "w", encoding="utf-8") as f:
            f.write("tiny\n")
        args = sw.build_parser().parse_args(["task", self.out, listing, "0"])
        with redirect_stdout(io.StringIO()) as said:
            self.assertEqual(sw.task_main(args), 0)
        self.assertIn("tiny is done", said.getvalue())
        self.assertEqual(self.calls(), ["tiny"])


class SlurmSubmission(unittest.TestCase):
    """The job array's options, with a stand-in for sbatch: requeued tasks, Slurm's early warning
    a margin before the time limit, and the margins refused before anything is submitted."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.slurm = fake_slurm(os.path.join(self.dir, "slurm-bin"))
        self.batch = os.path.join(self.dir, "viruraz-batch")  # answers for its defaults only
        with open(self.batch, "w", encoding="utf-8") as f:
            f.write('#!/bin/sh\n[ "$1" = --print-defaults ] && echo \'{"nx": 61, "ny": 41, '
                    '"gr": 1.155, "dt": 0.01, "re": 100, "steps": 100}\'\n')
        os.chmod(self.batch, 0o755)

    def tearDown(self):
        self.tmp.cleanup()

    def submit(self, *argv):
        err = io.StringIO()
        with mock.patch.dict(os.environ, {"SLURM_BIN": self.slurm}), \
                redirect_stdout(io.StringIO()), redirect_stderr(err):
            code = sw.main(["run", "--out", os.path.join(self.dir, "study"), "--batch",
                            self.batch, "--backend", "slurm", "--re", "40,60"] + list(argv))
        return code, err.getvalue(), read_lines(os.path.join(self.slurm, "sbatch.log"))

    def test_tasks_are_requeued_and_warned_before_the_time_limit(self):
        table = [
            ([], ["--signal=B:USR1@60"]),
            (["--time", "1:00:00"], ["--time=1:00:00", "--signal=B:USR1@60"]),
            (["--time", "2", "--signal-margin", "90"], ["--time=2", "--signal=B:USR1@90"]),
            (["--time", "1", "--signal-margin", "59"], ["--signal=B:USR1@59"]),
            (["--time", "UNLIMITED", "--signal-margin", "600"], ["--signal=B:USR1@600"]),
        ]
        for argv, options in table:
            with self.subTest(argv=argv):
                code, err, sbatch = self.submit(*argv)
                self.assertEqual(code, 0, err)
                for option in ["--requeue", "--open-mode=append"] + options:
                    self.assertIn(option, sbatch)

    def test_a_warning_after_the_time_limit_is_refused(self):
        table = [
            (["--time", "1"], "--time 1 is 60 s"),  # the default margin, 60 s
            (["--time", "0:45", "--signal-margin", "45"], "--time 0:45 is 45 s"),
            (["--time", "1-0", "--signal-margin", "0"], "1 to 65535"),
            (["--time", "1:2:3:4"], "a Slurm time limit is"),
        ]
        for argv, words in table:
            with self.subTest(argv=argv):
                code, err, sbatch = self.submit(*argv)
                self.assertEqual((code, sbatch), (2, []))
                self.assertIn(words, err)

    def test_time_limits_in_seconds(self):
        table = [("90", 5400), ("1:30", 90), ("1:00:00", 3600), ("2-0", 172800),
                 ("2-3:04", 183840), ("2-03:04:05", 183845), ("0", None), ("INFINITE", None)]
        for text, seconds in table:
            with self.subTest(text=text):
                self.assertEqual(sw.slurm_seconds(text), seconds)


class RunnerDefaults(unittest.TestCase):
    """The defaults come from the runner; one that cannot give them stops the study at once."""

    def test_a_runner_without_defaults_is_refused(self):
        table = [
            ("exit 2", "exit 2"),  # a runner from before --print-defaults
            ("echo '[61, 41]'", "exit 0"),  # no table of defaults
        ]
        with tempfile.TemporaryDirectory() as d:
            for script, says in table:
                with self.subTest(script=script):
                    batch = os.path.join(d, "viruraz-batch")
                    with open(batch, "w", encoding="utf-8") as f:
                        f.write(f"#!/bin/sh\n{script}\n")
                    os.chmod(batch, 0o755)
                    sw.runner_defaults.cache_clear()
                    err = io.StringIO()
                    with redirect_stderr(err), redirect_stdout(io.StringIO()):
                        code = sw.main(["run", "--out", os.path.join(d, "study"), "--batch",
                                        batch, "--no-plots", "--re", "60"])
                    self.assertEqual(code, 2)
                    self.assertIn("--print-defaults gave no defaults", err.getvalue())
                    self.assertIn(says, err.getvalue())
                    self.assertFalse(os.path.exists(os.path.join(d, "study", "re60")))


if __name__ == "__main__":
    unittest.main()
