"""The runner's summary against the README's table of its keys ("The summary's keys"): real
summaries of runs that end in different ways hold every key of the table, no other, each with the
kind of value the table gives it; and the keys the sweep tool gathers are keys of the table.

    VIRURAZ_BATCH=build/bin/viruraz-batch python3 -m unittest tests/sweep/test_summary_keys.py
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.environ.get("VIRURAZ_SWEEP_DIR", os.path.join(ROOT, "src", "sweep")))
import viruraz_sweep as sw  # noqa: E402

BATCH = os.path.abspath(os.environ.get("VIRURAZ_BATCH",
                                       os.path.join(ROOT, "build", "bin", "viruraz-batch")))
HAVE_BATCH = os.path.isfile(BATCH) and os.access(BATCH, os.X_OK)
README = os.path.join(ROOT, "README.md")
HEADING = "### The summary's keys"

# Runs of a fraction of a second that end in each way the summary tells apart: no step (its
# figures null), steps at the impulsive start, a steady wake that converges on a coarse grid
# (separation and a bubble), and a time step that overflows (exit 3, the summary written all
# the same).
RUNS = [
    ("no steps", ["--steps", "0"], 0),
    ("impulsive start", ["--nx", "21", "--ny", "15", "--steps", "20"], 0),
    ("steady wake", ["--nx", "21", "--ny", "15", "--gr", "1.3", "--re", "40", "--dt", "0.1",
                     "--steps", "200", "--until-steady"], 0),
    ("overflow", ["--nx", "21", "--ny", "15", "--dt", "10", "--steps", "20"], 3),
]


def documented_keys(text):
    """{key: (kind, may be null)} of the README's table of the summary's keys."""
    section = text.split(HEADING, 1)[1]
    keys = {}
    for line in section.splitlines()[1:]:
        if line.startswith("#"):
            break
        row = re.match(r"\| `([a-z_.]+)` \| ([a-z ]+) \|", line)
        if row:
            kind = row.group(2).strip()
            keys[row.group(1)] = (kind.removesuffix(" or null"), kind.endswith(" or null"))
    return keys


def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


KINDS = {
    "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
    "number": is_number,
    "text": lambda v: isinstance(v, str),
    "boolean": lambda v: isinstance(v, bool),
    "object": lambda v: isinstance(v, dict),
    "range": lambda v: isinstance(v, dict) and set(v) == {"mean", "min", "max"}
    and all(x is None or is_number(x) for x in v.values()),
}


def faults(summary, keys):
    """What the summary does differently from the table."""
    found = []

    def walk(node, prefix):
        for name, value in node.items():
            key = prefix + name
            if key not in keys:
                found.append(f"{key} is not in the table")
                continue
            kind, nullable = keys[key]
            if value is None:
                if not nullable:
                    found.append(f"{key} is null")
            elif not KINDS[kind](value):
                found.append(f"{key} is {value!r}, not {kind}")
            elif kind == "object":
                walk(value, key + ".")

    walk(summary, "")
    for key in keys:  # every key of the table whose object is there
        parent, _, name = key.rpartition(".")
        node = summary
        for part in parent.split(".") if parent else []:
            node = node.get(part) if isinstance(node, dict) else None
        if isinstance(node, dict) and name not in node:
            found.append(f"{key} is missing")
    return found


class SummaryKeys(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(README, encoding="utf-8") as f:
            cls.keys = documented_keys(f.read())

    def test_the_table_is_read(self):
        self.assertIn("figures.steady.cd", self.keys)
        self.assertEqual(self.keys["figures"], ("object", True))
        for key, (kind, _) in self.keys.items():
            self.assertIn(kind, KINDS, key)

    @unittest.skipUnless(HAVE_BATCH, f"no viruraz-batch at {BATCH}")
    def test_real_summaries_hold_the_keys_of_the_table(self):
        with tempfile.TemporaryDirectory() as d:
            for name, args, status in RUNS:
                with self.subTest(run=name):
                    path = os.path.join(d, name.replace(" ", "-") + ".json")
                    proc = subprocess.run([BATCH, *args, "--quiet", "--summary", path],
                                          capture_output=True, text=True, timeout=120)
                    self.assertEqual(proc.returncode, status, proc.stderr)
                    with open(path, encoding="utf-8") as f:
                        summary = json.load(f)
                    self.assertEqual(faults(summary, self.keys), [])
                    if name == "steady wake":  # the keys are held by values, not nulls
                        f = summary["figures"]
                        self.assertIsNotNone(f["separation_upper_deg"])
                        self.assertIsNotNone(f["steady"]["recirculation_length"])

    def test_the_sweep_gathers_keys_of_the_table(self):
        for column, path in sw.FIGURE_COLUMNS:
            with self.subTest(column=column):
                key = ".".join(path)
                parent, _, last = key.rpartition(".")
                in_range = self.keys.get(parent, ("",))[0] == "range" and last in (
                    "mean", "min", "max")
                self.assertTrue(key in self.keys or in_range, key)


if __name__ == "__main__":
    unittest.main()
