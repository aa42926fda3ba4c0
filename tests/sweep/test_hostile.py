"""Studies and study folders made to hurt: each is refused, or run, without a Python traceback,
with one line on stderr and the exit status the help promises (2 for a refusal), and nothing
outside the study folder changes. The tool runs as a user starts it, by its launcher, with the
real viruraz-batch (VIRURAZ_BATCH) on grids of 21 × 15 nodes.

    python3 -m unittest discover -s tests/sweep -p 'test_hostile.py'
"""

import fcntl
import hashlib
import json
import os
import resource
import signal
import stat
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SWEEP_DIR = os.environ.get("VIRURAZ_SWEEP_DIR", os.path.join(HERE, "..", "..", "src", "sweep"))
TOOL = os.path.join(SWEEP_DIR, "viruraz-sweep")
BATCH = os.path.abspath(os.environ.get("VIRURAZ_BATCH",
                                       os.path.join(HERE, "..", "..", "build", "bin",
                                                    "viruraz-batch")))
HAVE_BATCH = os.path.isfile(BATCH) and os.access(BATCH, os.X_OK)
TINY = ["--nx", "21", "--ny", "15", "--steps", "3"]


def snapshot(top, skip):
    """Every path under top but those under skip, with its kind, size and contents' digest."""
    seen = {}
    for root, dirs, names in os.walk(top):
        if os.path.abspath(root) == os.path.abspath(skip):
            dirs[:] = []
            continue
        for name in dirs + names:
            path = os.path.join(root, name)
            if os.path.abspath(path) == os.path.abspath(skip):
                continue
            st = os.lstat(path)
            digest = None
            if stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            elif stat.S_ISLNK(st.st_mode):
                digest = os.readlink(path)
            seen[os.path.relpath(path, top)] = (stat.S_IFMT(st.st_mode), st.st_size, digest)
    return seen


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def a_done_study(d):
    """A study of one tiny case, run to its end."""
    out = os.path.join(d, "study")
    subprocess.run([TOOL, "run", "--out", out, "--batch", BATCH, "--no-plots", "--quiet",
                    "--re", "40", "--", *TINY], check=True, capture_output=True, timeout=120)
    return out


def planted_summary(kind):
    """A done study whose summary.json is replaced by something the tool must not read."""
    def make(d):
        out = a_done_study(d)
        summary = os.path.join(out, "re40", "summary.json")
        os.remove(summary)
        if kind == "link":
            os.symlink("/dev/zero", summary)
        elif kind == "fifo":
            os.mkfifo(summary)
        else:
            with open(summary, "wb") as f:
                f.truncate(17 * 1024 * 1024)
        return out
    return make


def planted_cases(doc):
    def make(d):
        out = a_done_study(d)
        write(os.path.join(out, "cases.json"), doc if isinstance(doc, str) else json.dumps(doc))
        return out
    return make


def a_case_folder_linked_out(d):
    """The case folder a link to a folder outside the study."""
    os.makedirs(os.path.join(d, "elsewhere"))
    os.makedirs(os.path.join(d, "study"))
    os.symlink(os.path.join(d, "elsewhere"), os.path.join(d, "study", "re40"))
    return os.path.join(d, "study")


def a_file_named_out(d):
    write(os.path.join(d, "study"), "not a folder\n")
    return os.path.join(d, "study")


def a_study_file(text, name="study.toml"):
    def make(d):
        write(os.path.join(d, name), text)
        return os.path.join(d, "study")
    return make


def nested_json(d):
    write(os.path.join(d, "deep.json"), "[" * 100000 + "]" * 100000)
    return os.path.join(d, "study")


def nothing(d):
    return os.path.join(d, "study")


RUN = ["run", "--out", "{out}", "--batch", BATCH, "--no-plots"]
# (what, the folder it starts from, the tool's arguments, exit status, words of its one line)
HOSTILE = [
    ("label ..", nothing, RUN + ["--grid", "label=..,nx=21"], 2, "not a case folder's name"),
    ("label .", nothing, RUN + ["--grid", "label=.,nx=21"], 2, "not a case folder's name"),
    ("label up and out", nothing, RUN + ["--grid", "label=../../x,nx=21"], 2,
     "not a case folder's name"),
    ("label cases.json", nothing, RUN + ["--grid", "label=cases.json,nx=21"], 2,
     "a file of the study folder"),
    ("label sweep.csv", nothing, RUN + ["--grid", "label=sweep.csv,nx=21"], 2,
     "a file of the study folder"),
    ("label of 5000 characters", nothing, RUN + ["--grid", "label=" + "a" * 5000 + ",nx=21"], 2,
     "at most 200"),
    ("a case folder linked out", a_case_folder_linked_out, RUN + ["--re", "40", "--", *TINY], 2,
     "is a link, not a case folder"),
    ("--out a file", a_file_named_out, RUN + ["--re", "40"], 2, "is not a folder"),
    ("--out inside a file", a_file_named_out,
     ["run", "--out", "{out}/sub", "--batch", BATCH, "--re", "40"], 2,
     "study folder {out}/sub: Not a directory"),
    ("--poll -1", nothing, RUN + ["--re", "40", "--poll", "-1"], 2, "--poll is"),
    ("--poll nan", nothing, RUN + ["--re", "40", "--poll", "nan"], 2, "--poll is"),
    ("-j 0", nothing, RUN + ["--re", "40", "-j", "0"], 2, "-j must be"),
    ("-j text", nothing, RUN + ["--re", "40", "-j", "many"], 2, "invalid int value"),
    ("a study of 29 million cases", nothing,
     ["list", "--re", "1:100000:1", "--nx", "4:299:1"], 2, "more than 10000"),
    ("a range of a billion values", nothing, ["list", "--re", "0:1e9:1"], 2, "gives"),
    ("a number of a billion digits", nothing, ["list", "--re", "1e999999999:2e999999999:1"], 2,
     "three numbers"),
    ("--max-cases 0", nothing, ["list", "--re", "40", "--max-cases", "0"], 2,
     "--max-cases must be"),
    ("-- --help", nothing, RUN + ["--re", "40", "--", "--help"], 2, "runs no case"),
    ("-- --print-defaults", nothing, RUN + ["--re", "40", "--", "--print-defaults"], 2,
     "runs no case"),
    ("-- --vtk /tmp/x", nothing, RUN + ["--re", "40", "--", "--vtk", "/tmp/x"], 2,
     "--outputs vtk"),
    ("-- --frames=f", nothing, RUN + ["--re", "40", "--", "--frames=f"], 2, "--outputs frames"),
    ("-- --save r.txt", nothing, RUN + ["--re", "40", "--", "--save", "r.txt"], 2,
     "--outputs save"),
    ("an option twice", nothing, RUN + ["--nx", "21", "--", "--nx", "31"], 2,
     "--nx is given both by the study (21)"),
    ("TOML label = 5", a_study_file('grid = [{label = 5, nx = 21}]\n'),
     RUN + ["--study", "{dir}/study.toml"], 2, "label of entry 1 must be text"),
    ("a study file nested 100000 deep", nested_json, ["list", "--study", "{dir}/deep.json"], 2,
     "nested too deep"),
    ("a study file that is a FIFO", lambda d: (os.mkfifo(os.path.join(d, "fifo.toml")),
                                               os.path.join(d, "study"))[1],
     ["list", "--study", "{dir}/fifo.toml"], 2, "a FIFO"),
    ("a study file that is a device", nothing, ["list", "--study", "/dev/zero"], 2, "a device"),
    ("a summary linked to /dev/zero", planted_summary("link"), ["list", "--re", "40", "--out",
                                                                "{out}", "--", *TINY], 2,
     "is a link"),
    ("a summary that is a FIFO", planted_summary("fifo"), ["gather", "{out}"], 2, "a FIFO"),
    ("a summary of 17 MiB", planted_summary("huge"), ["gather", "{out}"], 2,
     "larger than 16 MiB"),
    ("cases.json malformed", planted_cases('{"cases": [1, 2'), ["gather", "{out}"], 2,
     "holds no study"),
    ("cases.json naming ../x", planted_cases({"batch": BATCH, "cases": [
        {"name": "../x", "params": {}, "command": [], "outputs": ["summary"]}]}),
     ["gather", "{out}"], 2, "not a case folder's name"),
    ("cases.json of the wrong types", planted_cases({"batch": BATCH, "cases": [
        {"name": "re40", "params": {"re": 40}, "command": "--re 40"}]}),
     ["gather", "{out}"], 2, "malformed"),
]


@unittest.skipUnless(HAVE_BATCH, f"no viruraz-batch at {BATCH}")
class HostileStudies(unittest.TestCase):
    def tool(self, argv, d, out, **kw):
        argv = [a.replace("{out}", out).replace("{dir}", d) for a in argv]
        return subprocess.run([TOOL] + argv, capture_output=True, text=True, timeout=120,
                              stdin=subprocess.DEVNULL, **kw)

    def assert_one_line(self, proc, code, words):
        lines = proc.stderr.splitlines()
        self.assertNotIn("Traceback", proc.stderr)
        self.assertEqual(proc.returncode, code, proc.stderr)
        self.assertEqual(len(lines), 1, proc.stderr)
        self.assertTrue(lines[0].startswith("viruraz-sweep: "), lines[0])
        self.assertIn(words, lines[0])

    def test_each_is_refused_in_one_line_and_touches_nothing_outside(self):
        for what, make, argv, code, words in HOSTILE:
            with self.subTest(what), tempfile.TemporaryDirectory() as d:
                out = make(d)
                before = snapshot(d, out)
                proc = self.tool(argv, d, out)
                self.assert_one_line(proc, code, words.replace("{out}", out))
                self.assertEqual(snapshot(d, out), before)

    def test_links_planted_in_a_case_folder_lead_nowhere(self):
        """A link where a case writes or reads a file, pointing at a file outside the study:
        the case runs and writes its own file in the link's place, or, for the record the tool
        reads, the tool refuses; the file outside stays as it was."""
        table = [("forces.csv", 0), ("summary.json", 0), ("stderr.txt", 0),
                 ("checkpoint.bin", 0), ("command.txt", 0), ("run.json", 2)]
        for name, code in table:
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                out = os.path.join(d, "study")
                write(os.path.join(d, "victim.txt"), "precious\n")
                os.makedirs(os.path.join(out, "re40"))
                os.symlink(os.path.join(d, "victim.txt"), os.path.join(out, "re40", name))
                before = snapshot(d, out)
                proc = self.tool(RUN + ["--re", "40", "--quiet", "--", *TINY], d, out)
                self.assertNotIn("Traceback", proc.stderr)
                self.assertEqual(proc.returncode, code, proc.stderr)
                self.assertEqual(snapshot(d, out), before)
                if code == 0:
                    self.assertFalse(os.path.islink(os.path.join(out, "re40", name)))
                else:
                    self.assert_one_line(proc, code, "is a link")

    def test_figures_that_are_not_numbers_are_gathered_as_they_are(self):
        """A summary whose St is text and mean Cd a list: gathered as written, the plots drawn
        from the numbers alone, and no claim that matplotlib is missing where it is not."""
        have_matplotlib = subprocess.run(["/usr/bin/python3", "-c", "import matplotlib"],
                                         capture_output=True).returncode == 0
        with tempfile.TemporaryDirectory() as d:
            out = a_done_study(d)
            path = os.path.join(out, "re40", "summary.json")
            with open(path, encoding="utf-8") as f:
                summary = json.load(f)
            summary["figures"].update(st="abc", cd_mean=[1])
            write(path, json.dumps(summary))
            proc = self.tool(["gather", out], d, out)
            self.assertNotIn("Traceback", proc.stderr)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            with open(os.path.join(out, "sweep.json"), encoding="utf-8") as f:
                row = json.load(f)["cases"][0]
            self.assertEqual((row["st"], row["cd_mean"]), ("abc", None))
            if have_matplotlib:
                self.assertNotIn("matplotlib cannot be imported", proc.stdout)
                self.assertTrue(os.path.isfile(os.path.join(out, "st-re.png")))

    def test_a_full_disk_leaves_no_temporary_file(self):
        """Files may grow to 100 bytes (EFBIG, as a full disk fails a write): cases.json cannot
        be written, and nothing half-written stays."""
        def small_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))

        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "study")
            proc = self.tool(RUN + ["--re", "40", "--", *TINY], d, out, preexec_fn=small_files)
            self.assert_one_line(proc, 2, "cannot write")
            self.assertIn("cases.json", proc.stderr)
            self.assertEqual([n for n in os.listdir(out) if "tmp" in n], [])

    def test_a_second_run_on_a_study_in_use_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "study")
            os.makedirs(out)
            with open(os.path.join(out, ".viruraz-sweep.lock"), "w") as held:
                fcntl.flock(held, fcntl.LOCK_EX)
                proc = self.tool(RUN + ["--re", "40", "--", *TINY], d, out)
            self.assert_one_line(proc, 2, "in use by another viruraz-sweep")
            self.assertFalse(os.path.exists(os.path.join(out, "re40")))

    def test_squeue_failing_ends_the_wait(self):
        """The controller down: squeue fails poll after poll; --wait says so and gives up."""
        with tempfile.TemporaryDirectory() as d:
            slurm = os.path.join(d, "slurm-bin")
            for name, text in (("sbatch", 'echo "41;test"\n'),
                               ("squeue", "echo 'slurm_load_jobs error: Unable to contact slurm "
                                          "controller (connect failure)' >&2\nexit 1\n")):
                write(os.path.join(slurm, name), "#!/bin/sh\n" + text)
                os.chmod(os.path.join(slurm, name), 0o755)
            out = os.path.join(d, "study")
            proc = self.tool(RUN + ["--re", "40", "--backend", "slurm", "--wait", "--poll",
                                    "0.01", "--quiet", "--", *TINY], d, out,
                             env=dict(os.environ, SLURM_BIN=slurm))
            self.assertNotIn("Traceback", proc.stderr)
            self.assertEqual(proc.returncode, 2, proc.stderr)
            last = proc.stderr.splitlines()[-1]
            self.assertIn("Unable to contact slurm controller", last)
            self.assertIn("5 times in a row", last)
            self.assertIn("gather", last)


if __name__ == "__main__":
    unittest.main()
