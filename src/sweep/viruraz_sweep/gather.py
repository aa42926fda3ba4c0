"""Gathering a study folder: one row per case with what it ran with, how it ended and the figures
of its summary, written as sweep.csv and sweep.json."""

import csv
import io
import os
import sys

from . import files
from .cases import PROG, load_cases, record_of, summary_of
from .study import NUMERIC, option_word
from .values import StudyError, as_decimal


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


def ran_with(case):
    """{option: value} of the case's command: what the runner was told, by the study's values and
    by the options for every case alike."""
    given = {}
    words = case["command"]
    for n, word in enumerate(words):
        option = option_word(word)
        if option is None:
            continue
        if "=" in word:
            given[option] = word.split("=", 1)[1]
        elif n + 1 < len(words) and option_word(words[n + 1]) is None:
            given[option] = words[n + 1]
    return given


def gather_rows(folder, cases, defaults):
    """One row per case: the numbers it ran with (from its command, the runner's defaults for
    those it leaves out), its status and its figures (None where absent)."""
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
        given = ran_with(case)
        for k in NUMERIC:
            row[k] = plain(given.get(f"--{k}", defaults.get(k)))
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
        said = rec.get("stderr_tail") if ended else None
        said = said.splitlines()[-1] if isinstance(said, str) and said.strip() else None
        how = str(rec.get("ended")) if ended else None
        row["error"] = f"{how}: {said}" if said else how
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
    text = io.StringIO(newline="")
    w = csv.writer(text)
    w.writerow(columns)
    for r in rows:
        w.writerow([csv_cell(r.get(c)) for c in columns])
    files.write_text(csv_path, text.getvalue())
    json_path = os.path.join(folder, "sweep.json")
    files.write_json(json_path, {"columns": columns, "cases": rows})
    return csv_path, json_path


def gather_table(folder, defaults_of, quiet=False):
    """The rows of a study folder, written as sweep.csv and sweep.json; defaults_of(batch) gives
    the runner's defaults (raising StudyError when it cannot)."""
    doc = load_cases(folder)
    try:
        defaults = defaults_of(doc["batch"])
    except StudyError as e:
        defaults = {}
        if not quiet:
            print(f"{PROG}: {e}; the options a case leaves out are left empty", file=sys.stderr)
    rows = gather_rows(folder, doc["cases"], defaults)
    return rows, write_tables(folder, rows)
