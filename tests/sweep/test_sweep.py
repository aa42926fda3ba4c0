"""The sweep tool's own logic: values and ranges, the expansion of a study into cases, resuming,
failures, and the gathered tables. The runner is a stand-in script that writes a summary whose
figures follow from its options, so no flow is computed here.

    python3 -m unittest discover -s tests/sweep -p 'test_*.py'
"""

import csv
import io
import json
import os
import stat
import sys
import tempfile
import textwrap
import unittest
from contextlib import redirect_stderr, redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("VIRURAZ_SWEEP_DIR",
                                  os.path.join(HERE, "..", "..", "src", "sweep")))
import viruraz_sweep as sw  # noqa: E402

# A stand-in for viruraz-batch: Re 999 diverges (exit 3), Re 666 kills itself, Re 20 gives a
# steady flow (no St), others a periodic one whose St is Re/1000; --caps adds sweep-cap counts.
FAKE_RUNNER = textwrap.dedent("""\
    import json, os, signal, sys
    a = sys.argv[1:]
    if "--help" in a:
        print("--nx --ny --re --dt --gr --steps --quiet --summary --forces --surface "
              "--until-steady --scale --caps")
        sys.exit(0)
    opt = {a[k]: a[k + 1] if k + 1 < len(a) and not a[k + 1].startswith("--") else True
           for k in range(len(a)) if a[k].startswith("--")}
    with open(os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), "calls.log"), "a") as f:
        f.write(os.path.basename(os.getcwd()) + "\\n")
    re = float(opt.get("--re", "100"))
    print("viruraz-batch: starting", file=sys.stderr)
    if re == 999:
        print("viruraz-batch: step 12 overflowed", file=sys.stderr)
        sys.exit(3)
    if re == 666:
        os.kill(os.getpid(), signal.SIGKILL)
    periodic = re > 40
    run = {"steps": int(opt.get("--steps", "100")), "t": 1.0, "verdict": "running",
           "ended_by": "steps", "wall_time_s": 0.5}
    if "--caps" in opt:
        run["pressure_sweep_caps"] = 7
        run["momentum_sweep_caps"] = 0
    doc = {"parameters": {"re": re}, "run": run,
           "figures": {"st": re / 1000 if periodic else None, "cd_mean": 1.0 + 10 / re,
                       "cl_amplitude": 0.3 if periodic else None,
                       "recirculation_length": None if periodic else 2.0,
                       "separation_upper_deg": 50.0, "separation_lower_deg": 50.0,
                       "onset_t": 20.0 if periodic else None,
                       "steady": {"cd": {"mean": 1.5, "min": 1.4, "max": 1.6}}}}
    with open(opt["--summary"], "w") as f:
        json.dump(doc, f)
    print("viruraz-batch: 10 steps; done", file=sys.stderr)
""")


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
                          "--quiet", "--summary", "summary.json", "--forces", "forces.csv"])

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
                          "--summary", "summary.json", "--surface", "surface.csv"])

    def test_refusals(self):
        table = [
            (["--re", "40", "--vary", "re=50"], "given twice"),
            (["--vary", "summary=x.json"], "set by the sweep"),
            (["--re", "40", "--", "--summary", "a.json"], "set by the sweep"),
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


class Runs(unittest.TestCase):
    """Resuming, failures and gathering, with the stand-in runner."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.batch = os.path.join(self.dir, "viruraz-batch")
        with open(self.batch, "w", encoding="utf-8") as f:
            f.write(f"#!{sys.executable}\n" + FAKE_RUNNER)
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

    def sweep(self, *argv):
        out, err = io.StringIO(), io.StringIO()
        with redirect_stdout(out), redirect_stderr(err):
            code = sw.main(["run", "--out", self.out, "--batch", self.batch, "--no-plots",
                            "-j", "2"] + list(argv))
        return code, err.getvalue()

    def gathered(self):
        with open(os.path.join(self.out, "sweep.json"), encoding="utf-8") as f:
            return {r["case"]: r for r in json.load(f)["cases"]}

    def test_resume_runs_only_what_has_no_summary(self):
        self.assertEqual(self.sweep("--re", "20,60,100")[0], 0)
        self.assertEqual(sorted(self.calls()), ["re100", "re20", "re60"])
        self.assertEqual(self.sweep("--re", "20,60,100")[0], 0)
        self.assertEqual(len(self.calls()), 3, "a second run runs nothing")
        os.remove(os.path.join(self.out, "re60", "summary.json"))
        with open(os.path.join(self.out, "re100", "summary.json"), "w") as f:
            f.write('{"run": {"steps": 1')  # cut short: does not parse
        self.assertEqual(self.sweep("--re", "20,60,100,140")[0], 0)
        self.assertEqual(sorted(self.calls()[3:]), ["re100", "re140", "re60"])
        self.assertEqual(list(self.gathered()), ["re20", "re60", "re100", "re140"])

    def test_failures_are_recorded_and_the_others_run(self):
        code, err = self.sweep("--re", "999,60,666")
        self.assertEqual(code, 1)
        rows = self.gathered()
        self.assertEqual(rows["re60"]["status"], "done")
        self.assertEqual(rows["re999"]["status"], "failed")
        self.assertEqual(rows["re999"]["exit_status"], 3)
        self.assertIn("overflowed", rows["re999"]["error"])
        self.assertEqual(rows["re666"]["status"], "failed")
        self.assertEqual(rows["re666"]["exit_status"], -9)
        self.assertIn("SIGKILL", rows["re666"]["error"])
        with open(os.path.join(self.out, "re999", "run.json"), encoding="utf-8") as f:
            self.assertIn("step 12 overflowed", json.load(f)["stderr_tail"])
        self.assertIn("re999 failed (exit 3)", err)
        # Failed cases have no summary: the next run tries them again, and them only.
        self.sweep("--re", "999,60,666")
        self.assertEqual(sorted(self.calls()[3:]), ["re666", "re999"])

    def test_gathered_figures_null_where_absent(self):
        self.assertEqual(self.sweep("--re", "20,60", "--vary", "scale=2")[0], 0)
        self.assertEqual(self.sweep("--re", "100", "--vary", "scale=2", "--", "--caps")[0], 0)
        rows = self.gathered()  # the last run's study: Re 100 alone
        self.assertEqual(list(rows), ["re100-scale2"])
        r = rows["re100-scale2"]
        self.assertEqual((r["pressure_sweep_caps"], r["momentum_sweep_caps"]), (7, 0))
        self.assertEqual((r["re"], r["nx"], r["gr"], r["scale"]), (100, 61, 1.155, 2))

        sw.main(["run", "--out", self.out, "--batch", self.batch, "--no-plots", "--quiet",
                 "--re", "20,60", "--vary", "scale=2"])
        rows = self.gathered()
        steady, periodic = rows["re20-scale2"], rows["re60-scale2"]
        self.assertIsNone(steady["st"])
        self.assertIsNone(steady["cl_amplitude"])
        self.assertIsNone(steady["pressure_sweep_caps"])
        self.assertEqual(steady["recirculation_length"], 2.0)
        self.assertEqual(steady["steady_cd"], 1.5)
        self.assertAlmostEqual(periodic["st"], 0.06)
        self.assertIsNone(periodic["recirculation_length"])
        self.assertEqual(periodic["exit_status"], 0)
        self.assertIsNotNone(periodic["wall_time_s"])
        with open(os.path.join(self.out, "sweep.csv"), encoding="utf-8") as f:
            table = list(csv.DictReader(f))
        self.assertEqual([t["case"] for t in table], ["re20-scale2", "re60-scale2"])
        self.assertEqual(table[0]["st"], "")
        self.assertEqual(float(table[1]["st"]), 0.06)

    def test_cases_not_run_are_listed_as_such(self):
        with redirect_stderr(io.StringIO()), redirect_stdout(io.StringIO()):
            sw.main(["run", "--out", self.out, "--batch", self.batch, "--no-plots",
                     "--re", "60"])
        cases = sw.load_cases(self.out)
        cases["cases"].append(dict(cases["cases"][0], name="re80", params={"re": "80"}))
        sw.write_json(os.path.join(self.out, sw.CASES_FILE), cases)
        with redirect_stdout(io.StringIO()):
            rows = sw.gather(self.out, plots=False)
        self.assertEqual([r["status"] for r in rows], ["done", "not run"])
        self.assertIsNone(rows[1]["exit_status"])

    def test_slurm_task_runs_its_line(self):
        self.sweep("--re", "999", "--", "--caps")  # writes cases.json; fails
        cases = sw.load_cases(self.out)
        listing = os.path.join(self.dir, "list.txt")
        with open(listing, "w", encoding="utf-8") as f:
            f.write("re999\n")
        args = sw.build_parser().parse_args(["task", self.out, listing, "0"])
        self.assertEqual(sw.task_main(args), 3)
        args = sw.build_parser().parse_args(["task", self.out, listing, "1"])
        with redirect_stderr(io.StringIO()) as err:
            self.assertEqual(sw.task_main(args), 2)
        self.assertIn("has no line 1", err.getvalue())
        self.assertEqual(cases["cases"][0]["name"], "re999")


if __name__ == "__main__":
    unittest.main()
