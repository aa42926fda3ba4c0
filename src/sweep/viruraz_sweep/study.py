"""A study: axes of values for the runner's options, options for every case and the files each
case writes; its expansion into an ordered list of cases, each with its folder's name and the
runner's command."""

import itertools
import json
import re as regex

from . import files
from .values import StudyError, as_decimal, key_of, option_of, parse_values, short

# The runner's own numbers, swept through options of the same names; the columns of cases that
# leave them out show what the case ran with.
NUMERIC = ("nx", "ny", "gr", "dt", "re", "spin", "steps")

# What a case can write, with the runner's option and the file's (or folder's) name in the case
# folder. The frames and the VTK files are folders of their own inside the case folder.
OUTPUTS = {
    "summary": ("--summary", "summary.json"),
    "forces": ("--forces", "forces.csv"),
    "surface": ("--surface", "surface.csv"),
    "history": ("--history", "history.csv"),
    "force-plot": ("--force-plot", "forces.png"),
    "png": ("--png", "picture.png"),
    "save": ("--save", "result.txt"),
    "frames": ("--frames", "frames"),
    "vtk": ("--vtk", "vtk"),
    "film": ("--film", "film.mp4"),
}
FOLDER_OUTPUTS = ("frames", "vtk")
DEFAULT_OUTPUTS = ["summary", "forces"]

# The runner's checkpoint in each case folder: written every --checkpoint-every steps (1000 unless
# the study's options say otherwise), at the end of the run and when a signal stops it. A case
# whose folder holds one resumes from it, to the same bits as a run that never stopped.
CHECKPOINT_FILE = "checkpoint.bin"

# Options the study may not set: the sweep names the files, keeps the runs quiet and resumes them.
RESERVED = {opt for opt, _ in OUTPUTS.values()} | {"--quiet", "--load", "--checkpoint",
                                                   "--resume"}
# Options with which the runner prints something and runs no case.
NOT_A_RUN = {"-h", "--help", "--version", "--print-defaults"}

# Files the sweep keeps in a study folder, which no case folder may be named after.
CASES_FILE = "cases.json"
LOCK_FILE = ".viruraz-sweep.lock"
STUDY_FILES = {CASES_FILE, "sweep.json", "sweep.csv", "sessions.json", "st-re.png", "cd-re.png",
               "slurm", LOCK_FILE}
# A case folder's name: these characters, at most this long, not starting with a dot.
SAFE_NAME = regex.compile(r"[A-Za-z0-9_-][A-Za-z0-9._-]*")
MAX_NAME = 200

# The most cases a study may expand to unless --max-cases says otherwise.
MAX_CASES = 10000


def folder_part(key, value, label=None):
    """re100, nx121, scale2.5; a linked group with a label is the label itself. Characters other
    than letters, digits, '.', '_' and '-' become '_'."""
    text = label if label is not None else f"{key}{value}"
    return regex.sub(r"[^A-Za-z0-9._-]", "_", text)


def check_name(name, where):
    """Refuses a case folder's name that could leave the study folder or take one of its files."""
    if not isinstance(name, str) or not SAFE_NAME.fullmatch(name) or len(name) > MAX_NAME:
        raise StudyError(f"{where}: \"{short(name)}\" is not a case folder's name (letters, "
                         f"digits, '.', '_', '-', not starting with '.', at most {MAX_NAME})")
    if name in STUDY_FILES:
        raise StudyError(f"{where}: a case folder cannot be named {name}, a file of the study "
                         "folder: give the grid another label")


def option_word(word):
    """The option of a word of the runner's command line (--nx of --nx=61), else None (a value,
    -2.5 among them)."""
    if not word.startswith("-") or as_decimal(word) is not None:
        return None
    return word.split("=", 1)[0]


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
        if option_of(key) in NOT_A_RUN:
            raise StudyError(f"{where}: with {option_of(key)} the runner runs no case")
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
            if label is not None and not isinstance(label, str):
                raise StudyError(f"{where}: the label of entry {n + 1} must be text, as in "
                                 f"label = \"fine\" (it is {short(repr(label))})")
            if label is not None and not label.strip():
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
                if option_of(k) in NOT_A_RUN:
                    raise StudyError(f"{where}: with {option_of(k)} the runner runs no case")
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
            raise StudyError(f"{where}: unknown output {short(', '.join(map(str, unknown)))} "
                             f"(known: {', '.join(OUTPUTS)})")
        self.outputs = ["summary"] + [n for n in dict.fromkeys(names) if n != "summary"]

    def set_args(self, args, where):
        if not isinstance(args, list) or not all(isinstance(a, str) for a in args):
            raise StudyError(f"{where}: args is a list of texts")
        for a in args:
            option = option_word(a)
            if option in RESERVED:
                output = next((k for k, (o, _) in OUTPUTS.items() if o == option), None)
                raise StudyError(f"{where}: {option} is set by the sweep itself"
                                 + (f" (ask for it with --outputs {output}: each case writes "
                                    "its own, in its folder)" if output else ""))
            if option in NOT_A_RUN:
                raise StudyError(f"{where}: with {option} the runner prints and runs no case")
        self.args = list(args)

    def count(self):
        """The number of cases, without expanding them."""
        n = 1
        for _, choices in self.axes:
            n *= len(choices)
        return n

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
    if not isinstance(table, dict):
        raise StudyError(f"{where}: a study is a table of settings")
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
                raise StudyError(f"{where}: unknown key \"{short(key)}\" (the runner's numbers "
                                 f"{', '.join(NUMERIC)}, or grid, vary, args, outputs, study)")
            s.add_values(key, merged[key], f"{where}, {key}")
            merged.pop(key)
    return s


def load_study_file(path):
    """Studies from a TOML (or JSON) file: top-level settings, and [[study]] tables that each
    expand on their own, their cases one after another."""
    raw = files.read_bounded(path, follow=True, what="the study file")
    try:
        if path.endswith(".json"):
            doc = json.loads(raw.decode("utf-8"))
        else:
            import tomllib
            doc = tomllib.loads(raw.decode("utf-8"))
    except (ValueError, UnicodeDecodeError) as e:
        raise StudyError(f"{path}: {short(e, 200)}")
    except RecursionError:
        raise StudyError(f"{path}: nested too deep to be a study")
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
    # A film cannot go on from a checkpoint (its encoder is not in one): a case that films runs
    # in one go, and a stopped one starts again.
    if "film" not in case["outputs"]:
        cmd += ["--checkpoint", CHECKPOINT_FILE]
    return cmd


def check_given_once(case, where):
    """Refuses an option that the study's values and the options for every case both give."""
    given = {option_of(k): v for k, v in case["params"].items() if k != "label"}
    args = case["args"]
    for n, word in enumerate(args):
        option = option_word(word)
        if option in given:
            value = word.split("=", 1)[1] if "=" in word else (
                args[n + 1] if n + 1 < len(args) else "")
            raise StudyError(f"{where}: {option} is given both by the study ({given[option]}) "
                             f"and in the options for every case ({short(value, 30)}): give "
                             "it once")


def finish_cases(cases):
    """Numbers the cases and gives each its command; refuses a case folder's name that is not
    safe, and two cases in one folder."""
    seen = {}
    for n, case in enumerate(cases):
        check_name(case["name"], f"case {n + 1}")
        if case["name"] in seen:
            raise StudyError(f"cases {seen[case['name']] + 1} and {n + 1} would share the folder "
                             f"{case['name']}: give the grids labels, or vary what differs")
        check_given_once(case, f"case {case['name']}")
        seen[case["name"]] = n
        case["index"] = n
        case["command"] = batch_command(case)
    return cases


def expand_studies(studies, max_cases):
    """The cases of the studies, one after another; a study of more than max_cases cases is
    refused before a single case is made."""
    total = sum(s.count() for s in studies)
    if total > max_cases:
        raise StudyError(f"the study has {total} cases, more than {max_cases}: narrow it, or "
                         "allow more with --max-cases")
    cases = []
    for s in studies:
        cases.extend(s.cases())
    return finish_cases(cases)
