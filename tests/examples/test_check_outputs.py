"""The checker that every example ends with, on small hand-made files: it passes sane outputs
and names the fault of each broken one. A checker that let everything through would leave the
examples' tests passing whatever the programs wrote.

    VIRURAZ_SOURCE_DIR=. python3 -m unittest discover -s tests/examples -p 'test_*.py'
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SOURCE = os.environ.get("VIRURAZ_SOURCE_DIR",
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECKER = os.path.abspath(os.path.join(SOURCE, "examples", "check_outputs.py"))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_bytes(width, height):
    """A grey picture of the given size, a whole PNG file."""
    rows = b"".join(b"\0" + b"\x80" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0,
                                                               0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


DROP = object()  # a key taken out of the summary


def summary(changes=None):
    """A summary of a periodic run, as the runner writes it; changes by path ("figures.st"),
    None for JSON null, DROP to take the key out."""
    doc = {"parameters": {"nx": 61, "ny": 41, "re": 100.0, "dt": 0.01, "gr": 1.155},
           "run": {"steps": 30000, "t": 300.0, "verdict": "running", "ended_by": "steps",
                   "wall_time_s": 15.0},
           "pressure_sweep_caps": 0, "momentum_sweep_caps": 0,
           "figures": {"st": 0.154, "cycles": 24, "not_periodic_why": None, "cd_mean": 1.35,
                       "cl_amplitude": 0.32, "cd_amplitude": 0.01, "onset_t": 80.0,
                       "recirculation_length": None, "separation_upper_deg": None,
                       "separation_lower_deg": None,
                       "steady": {"cd": {"mean": 1.35, "min": 1.3, "max": 1.4}}}}
    for path, value in (changes or {}).items():
        *parents, last = path.split(".")
        node = doc
        for key in parents:
            node = node[key]
        if value is DROP:
            del node[last]
        else:
            node[last] = value
    return json.dumps(doc)


NOT_PERIODIC = {"figures.st": None, "figures.cl_amplitude": None,
                "figures.not_periodic_why": "not periodic yet: too few cycles"}


FORCES = "step,t,cd,cl\n1,0.01,1.5,0\n2,0.02,1.4,0.001\n"
RESULT = "2,2,0.5,100\n" + "0 0 0\n" * 2 + "1 0.5 -0.25\n" * 2


def sweep_folder(cases, columns=("case", "grid", "st", "cd_mean")):
    """sweep.json, sweep.csv, each case's summary.json and the charts against Re of a gathered
    study (which the checker reads where matplotlib would have drawn them)."""
    files = {"st-re.png": png_bytes(640, 480), "cd-re.png": png_bytes(640, 480),
             "sweep.json": json.dumps({"columns": list(columns), "cases": cases}),
             "sweep.csv": ",".join(columns) + "\n" + "".join(
                 ",".join("" if c.get(k) is None else str(c.get(k)) for k in columns) + "\n"
                 for c in cases)}
    for c in cases:
        files[f"{c['case']}/summary.json"] = summary()
    return files


DONE = {"status": "done", "grid": None, "st": None, "cd_mean": 1.6}

# (what is checked, the files, the checker's arguments, the fault expected or None for none)
CASES = [
    ("periodic summary", {"s.json": summary()},
     ["summary", "s.json", "--numbers", "st,cd_mean,cl_amplitude", "--ended-by", "steps"], None),
    ("not periodic yet, said why", {"s.json": summary(NOT_PERIODIC)},
     ["summary", "s.json", "--numbers", "cd_mean", "--maybe", "st,cl_amplitude"], None),
    ("a figure null where a number is due", {"s.json": summary(NOT_PERIODIC)},
     ["summary", "s.json", "--numbers", "st"], "st is null"),
    ("null St without a reason",
     {"s.json": summary({"figures.st": None})},
     ["summary", "s.json", "--maybe", "st"], "does not say why"),
    ("a figure missing", {"s.json": summary({"figures.cd_mean": DROP})},
     ["summary", "s.json", "--maybe", "cd_mean"], "no cd_mean"),
    ("a drag out of all reason", {"s.json": summary({"figures.cd_mean": -2.0})},
     ["summary", "s.json", "--numbers", "cd_mean"], "outside"),
    ("a figure as text", {"s.json": summary({"figures.st": "0.154"})},
     ["summary", "s.json", "--numbers", "st"], "not a finite number"),
    ("the steady mean drag, nested", {"s.json": summary({"figures.steady.cd": DROP})},
     ["summary", "s.json", "--numbers", "steady_cd"], "no steady_cd"),
    ("a run that did not settle", {"s.json": summary()},
     ["summary", "s.json", "--ended-by", "steady,converged"], "ended by 'steps'"),
    ("not JSON", {"s.json": summary()[:-20]}, ["summary", "s.json"], "not JSON"),
    ("no summary at all", {}, ["summary", "s.json"], "cannot be read"),
    ("forces table", {"f.csv": FORCES}, ["csv", "f.csv", "--columns", "cd,cl", "--rows", "2"],
     None),
    ("a column missing", {"f.csv": FORCES}, ["csv", "f.csv", "--columns", "cd,cd_friction"],
     "no column cd_friction"),
    ("a row short", {"f.csv": FORCES}, ["csv", "f.csv", "--rows", "3"], "2 rows, 3 expected"),
    ("a value not a number", {"f.csv": FORCES.replace("1.4", "nan")}, ["csv", "f.csv"],
     "not a finite number"),
    ("a header only", {"f.csv": "step,t\n"}, ["csv", "f.csv"], "no rows"),
    ("result file", {"r.txt": RESULT}, ["result", "r.txt", "--nx", "2", "--ny", "2", "--t",
                                        "0.5", "--re", "100"], None),
    ("result file of another time", {"r.txt": RESULT}, ["result", "r.txt", "--t", "1"],
     "t = 0.5, 1.0 expected"),
    ("result file cut short", {"r.txt": RESULT[:-12]}, ["result", "r.txt"], "3 nodes, 4"),
    ("result file of other counts", {"r.txt": RESULT},
     ["result", "r.txt", "--nx", "61", "--ny", "41"], "2 × 2 nodes"),
    ("pictures", {"a.png": png_bytes(40, 30), "b.png": png_bytes(640, 480)},
     ["png", "a.png", "b.png"], None),
    ("a picture cut short", {"a.png": png_bytes(40, 30)[:-20]}, ["png", "a.png"], "cut short"),
    ("not a picture", {"a.png": b"GIF89a" + bytes(40)}, ["png", "a.png"], "not a PNG"),
    ("an empty picture", {"a.png": png_bytes(1, 1)}, ["png", "a.png"], "too small"),
    ("study", sweep_folder([dict(DONE, case="re40"), dict(DONE, case="re100", st=0.16)]),
     ["sweep", ".", "--cases", "2", "--numbers", "cd_mean", "--some", "st"], None),
    ("study with a failed case",
     sweep_folder([dict(DONE, case="re40"), dict(DONE, case="re100", status="failed",
                                                  error="exit 3")]),
     ["sweep", "."], "case re100 is failed"),
    ("study without any St", sweep_folder([dict(DONE, case="re40")]),
     ["sweep", ".", "--some", "st"], "no case has st"),
    ("study of fewer cases", sweep_folder([dict(DONE, case="re40")]),
     ["sweep", ".", "--cases", "22"], "1 cases, 22 expected"),
    ("study without a grid's cases", sweep_folder([dict(DONE, case="re40", grid="coarse")]),
     ["sweep", ".", "--labels", "coarse,fine"], "no case on the grid fine"),
    ("study whose tables disagree",
     dict(sweep_folder([dict(DONE, case="re40"), dict(DONE, case="re60")]),
          **{"sweep.csv": "case,grid,st,cd_mean\nre40,,,1.6\n"}),
     ["sweep", "."], "not those of sweep.json"),
]


class CheckOutputs(unittest.TestCase):
    def test_sane_files_pass_and_each_fault_is_named(self):
        for what, files, args, want in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as work:
                for name, content in files.items():
                    path = os.path.join(work, name)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "wb") as f:
                        f.write(content if isinstance(content, bytes) else content.encode())
                done = subprocess.run([sys.executable, CHECKER, *args], cwd=work,
                                      capture_output=True, text=True)
                if want is None:
                    self.assertEqual(done.returncode, 0, done.stderr)
                else:
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertIn(want, done.stderr)

    def test_unknown_figure_is_refused_not_ignored(self):
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "s.json"), "w") as f:
                f.write(summary())
            done = subprocess.run([sys.executable, CHECKER, "summary", "s.json", "--numbers",
                                   "strouhal"], cwd=work, capture_output=True, text=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("no figure named strouhal", done.stderr)


if __name__ == "__main__":
    unittest.main()
