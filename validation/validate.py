#!/usr/bin/env python3
"""Measures the flow past the cylinder with viruraz-batch and sets the figures beside published
ones for the unbounded flow: the steady wakes at Re 20 and 40 (run until their windowed means stop
changing, at most to t = 150) and the periodic wake at Re 100 (to t = 300), each on the default
grid, on a grid twice as fine in both directions with the same outer radius, and on two larger
domains with the default spacing; and St and Cd against Re from 40 to 200 on a fine grid whose
outer ring lies beyond 20 diameters; and on that grid the onset of shedding (the growth rate of the
lift oscillation against Re from 46 to 60, each run kicked out of symmetry) and the turning
cylinder (the forces, St and the spin that ends shedding at Re 100 and 200). Writes
docs/validation.md, every figure in it taken from the runs of this script, which go through
viruraz-sweep on every core.

    validation/validate.py                 # the full study, some minutes; writes docs/
    validation/validate.py --resume        # goes on after an interruption, keeping what ran
    validation/validate.py --short         # a few hundred steps, into --out; the test suite's

Standard library only. Run it from anywhere; paths default to this source tree.
"""

import argparse
import csv
import datetime
import json
import math
import os
import platform
import shlex
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The sweep tool's package and its published figures: the installed package, else the one of
# this source tree.
try:
    import viruraz_sweep as sw
except ImportError:
    sys.path.insert(0, os.path.join(ROOT, "src", "sweep"))
    import viruraz_sweep as sw  # noqa: E402
from viruraz_sweep import reference as ref  # noqa: E402

GRID_ORDER = ["default", "ny46", "ny51", "fine", "fine91", "fine101"]
# Domain studies: the same wall spacing and growth ratio, the outer ring moving out.
DOMAIN_STUDIES = [
    ("default", ["default", "ny46", "ny51"]),
    ("fine", ["fine", "fine91", "fine101"]),
]


def grid_table(defaults):
    """The grids by name: counts, growth ratio and time step. The default grid is the runner's
    (its --print-defaults); the fine one, 121 × 81, has twice the default's nodes in both
    directions and the same outer radius; ny46, ny51, fine91 and fine101 move the outer ring out;
    fine20 puts it beyond 20 diameters."""
    default = dict(nx=int(defaults["nx"]), ny=int(defaults["ny"]), gr=float(defaults["gr"]),
                   dt=float(defaults["dt"]))
    fine = dict(nx=121, ny=81, gr=1.0627, dt=0.01)
    grids = {
        "default": default,
        "fine": fine,
        "ny46": dict(default, ny=46),
        "ny51": dict(default, ny=51),
        "fine91": dict(fine, ny=91),
        "fine101": dict(fine, ny=101),
        "fine20": dict(nx=121, ny=81, gr=1.074, dt=0.01),
    }
    for g in grids.values():
        g["label"] = f"{g['nx']} × {g['ny']}, gr {g['gr']:g}"
    return grids


def outer_radius(g):
    """The radius of a grid's outer ring, in diameters from the centre."""
    return ref.outer_radius(g["ny"], g["gr"])


def domain_title(grids, resolution, names):
    g = grids[names[0]]
    return f"{resolution} resolution ({g['nx']} rays, gr {g['gr']:g})"


# The St–Re study: one grid of 121 × 81 nodes whose growth ratio puts the outer ring beyond
# 20 diameters, Re from 40 to 200. Near the onset the wake needs longer to settle into its cycle.
ST_RE_GRID = "fine20"
ST_RE = [([50], 40000), ([40, 60], 30000), (["80:200:20", 150, 180], 20000)]
ST_RE_SHORT = [([45, 60], 300)]
OUTPUTS = ["forces", "surface", "history", "force-plot"]
PICTURE = ["--plot", "vorticity", "--scale", "2.5", "--xo", "2500"]
# The tool run by its package's __main__.py, wherever the package was imported from.
SWEEP = os.path.join(os.path.dirname(os.path.abspath(sw.__file__)), "__main__.py")


def study(short, grids):
    """The runs as one study of the sweep tool: the steady wakes (run until steady), the street
    at Re 100 (with a picture of its end), and the St–Re curve."""
    def grid_entry(name, label=None):
        g = grids[name]
        return dict(label=label or name, nx=g["nx"], ny=g["ny"], gr=g["gr"], dt=g["dt"])

    if short:
        tables = [
            dict(grid=[grid_entry("default")], re=[40], steps=300, args=["--until-steady"]),
            dict(grid=[grid_entry("default")], re=[100], steps=300, outputs=OUTPUTS + ["png"],
                 args=PICTURE + ["--probe", "2,0.5", "--probe", "5,0"]),
        ]
        st_re, st_grid = ST_RE_SHORT, grid_entry("default", "st-re")
    else:
        grids = [grid_entry(g) for g in GRID_ORDER]
        tables = [
            dict(grid=grids, re=[20, 40], steps=15000, args=["--until-steady"]),
            dict(grid=grids, re=[100], steps=30000, outputs=OUTPUTS + ["png"], args=PICTURE),
        ]
        st_re, st_grid = ST_RE, grid_entry(ST_RE_GRID)
    for res, steps in st_re:
        tables.append(dict(grid=[st_grid], re=res, steps=steps))
    return {"outputs": OUTPUTS, "study": tables}


def run_study(sweep, batch, out, short, jobs, resume, grids):
    """Runs the study through the sweep tool, jobs cases at a time; the results, the seconds it
    took, and the sweep's record of its sessions."""
    folder = os.path.join(out, "sweep")
    if not resume and os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder, exist_ok=True)
    study_file = os.path.join(out, "study.json")
    with open(study_file, "w", encoding="utf-8") as f:
        json.dump(study(short, grids), f, indent=2)
    cmd = [sys.executable, sweep, "run", "--out", folder, "--study", study_file, "--batch", batch,
           "-j", str(jobs)]
    print("== " + " ".join(cmd), flush=True)
    start = time.monotonic()
    code = subprocess.run(cmd).returncode
    seconds = time.monotonic() - start
    if code not in (0, 1):  # 1: a case failed; the others are there
        sys.exit(f"validate.py: the sweep tool failed (exit {code})")
    with open(os.path.join(folder, sw.CASES_FILE), encoding="utf-8") as f:
        cases = json.load(f)["cases"]
    with open(os.path.join(folder, "sweep.json"), encoding="utf-8") as f:
        rows = {r["case"]: r for r in json.load(f)["cases"]}
    try:
        with open(os.path.join(folder, "sessions.json"), encoding="utf-8") as f:
            sessions = json.load(f)
    except (OSError, ValueError):
        sessions = []
    results = [case_result(folder, c, rows[c["name"]]) for c in cases]
    order = {g: k for k, g in enumerate(GRID_ORDER)}
    results.sort(key=lambda r: (r["grid"] not in order, order.get(r["grid"], 0), r["re"]))
    return results, seconds, sessions, folder


def case_result(folder, case, row):
    """One case of the sweep as the document reads it."""
    cdir = os.path.join(folder, case["name"])
    grid, re = case["params"]["label"], float(case["params"]["re"])
    re = int(re) if re == int(re) else re
    files = {kind: os.path.join(cdir, sw.OUTPUTS[output][1]) for kind, output in
             (("summary", "summary"), ("forces", "forces"), ("surface", "surface"),
              ("history", "history"), ("chart", "force-plot"), ("picture", "png"))}
    try:
        with open(os.path.join(cdir, sw.STDERR_FILE), encoding="utf-8", errors="replace") as f:
            stderr = f.read()
    except OSError:
        stderr = ""
    lines = [l for l in stderr.splitlines() if l.strip()]
    summary = None
    if row["status"] == "done":
        with open(files["summary"], encoding="utf-8") as f:
            summary = json.load(f)
    status = row["exit_status"] if row["exit_status"] is not None else row["status"]
    return dict(name=f"re{re}-{grid}", re=re, grid=grid, case=case["name"],
                command=" ".join(["viruraz-batch"] + [shlex.quote(w) for w in case["command"]]),
                seconds=row["wall_time_s"] or 0.0, status=status,
                last_line=lines[-1] if lines else "", stderr=stderr, files=files,
                summary=summary, row=row)


def figure(result, key):
    """One figure of a run's summary, or None when the run has none."""
    s = result and result["summary"]
    if not s:
        return None
    f = s["figures"]
    if key == "cd":
        return f["cd_mean"]
    if key == "length":
        return f["recirculation_length"]
    if key == "separation":
        up, low = f["separation_upper_deg"], f["separation_lower_deg"]
        return None if up is None or low is None else 0.5 * (up + low)
    if key == "st":
        return f["st"]
    if key == "cl_ampl":
        return f["cl_amplitude"]
    raise KeyError(key)


def fmt(x, unit="", digits=3):
    if x is None:
        return "—"
    return f"{x:.{digits}f}{unit}"


def band_text(key, lo, hi, unit):
    """A published band as it is usually written: 1.50–1.55, 53–54.5°."""
    d = {"cd": 2, "length": 2, "st": 3, "cl_ampl": 2}.get(key)
    if d is None:
        return f"{lo:g}–{hi:g}{unit}"
    return f"{lo:.{d}f}–{hi:.{d}f}{unit}"


def figures_part(line):
    """The figures that close the runner's summary line (after its first "; ")."""
    line = line.replace("viruraz-batch: ", "")
    return line.split("; ", 1)[1] if "; " in line else line


def digits_of(key):
    return {"cd": 3, "length": 2, "separation": 1, "st": 4, "cl_ampl": 3}[key]


def distance(x, lo, hi):
    """How far x lies outside [lo, hi]: negative below, positive above, 0 inside."""
    if x is None:
        return None
    if x < lo:
        return x - lo
    if x > hi:
        return x - hi
    return 0.0


def where(x, lo, hi):
    d = distance(x, lo, hi)
    if d is None:
        return "no figure"
    if d == 0:
        return "inside"
    pct = abs(d) / (0.5 * (lo + hi)) * 100
    shown = f"{pct:.1f}" if pct >= 0.1 else f"{pct:.2g}"
    return f"{shown} % {'above' if d > 0 else 'below'}"


def angle(q):
    """A separation angle's mean, or "none" for attached flow."""
    return "none" if q is None else f"{q['mean']:.1f}°"


def took(seconds):
    return f"{seconds:.0f} s" if seconds < 120 else f"{seconds / 60:.1f} min"


def machine():
    model = platform.processor() or "unknown processor"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    memory = ""
    try:
        with open("/proc/meminfo", encoding="utf-8") as f:
            kb = int(f.readline().split()[1])
            memory = f", {kb / 1024 / 1024:.0f} GB memory"
    except (OSError, ValueError, IndexError):
        pass
    return f"{model}, {os.cpu_count()} cores{memory}; {platform.system()} {platform.release()}"


def revision():
    try:
        rev = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                             capture_output=True, text=True, check=True).stdout.strip()
        return rev
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def trend_text(values, lo, hi, digits, unit):
    """What the figures on growing domains do relative to the band."""
    shown = " → ".join(fmt(v, unit, digits) for v in values)
    if any(v is None for v in values):
        return f"{shown}: incomplete"
    d = [distance(v, lo, hi) for v in values]
    if all(x == 0 for x in d):
        return f"{shown}: inside the band on every domain"
    step = [values[k + 1] - values[k] for k in range(len(values) - 1)]
    if all(x < 0 for x in step):
        how = "falls"
    elif all(x > 0 for x in step):
        how = "rises"
    else:
        how = "goes"
    path = f"{how} from {where(values[0], lo, hi)} to {where(values[-1], lo, hi)}"
    if d[0] * d[-1] < 0:
        path += ", through the band"
    if abs(d[-1]) < abs(d[0]):
        verdict = "towards the band" + (", and into it" if d[-1] == 0 else "")
    elif abs(d[-1]) > abs(d[0]):
        verdict = "away from the band"
    else:
        verdict = "no nearer the band"
    return f"{shown}: {path}; {verdict}"


def change(a, b):
    """Relative change from a to b in per cent, or None."""
    return None if a is None or b is None or a == 0 else (b - a) / abs(a) * 100


def reading(by, grids_run, grids):
    """Sentences on what the studies show, every number taken from the runs."""
    out = []
    if "default" in grids_run and "fine" in grids_run:
        steady = [abs(c) for re, key, *_ in ref.BANDS if re in (20, 40)
                  for c in [change(figure(by.get((re, "default")), key),
                                   figure(by.get((re, "fine")), key))] if c is not None]
        shed = {key: change(figure(by.get((100, "default")), key), figure(by.get((100, "fine")), key))
                for key in ("st", "cd", "cl_ampl")}
        if steady and all(v is not None for v in shed.values()):
            worst = max(steady)
            out.append(f"Resolution: from the default to the fine grid no figure of the steady "
                       f"wakes changes by more than {worst:.1f} %, while at Re 100 St changes by "
                       f"{shed['st']:+.1f} %, the mean Cd by {shed['cd']:+.1f} % and the Cl "
                       f"amplitude by {shed['cl_ampl']:+.1f} %.")
            if max(abs(v) for v in shed.values()) > 2 * worst:
                out.append("The steady wakes are resolved on the default grid; the shed vortices "
                           "are not (its rays are 6° apart and its cells in the near wake some "
                           "tenths of a diameter wide, which spreads and damps them), so the "
                           "Re 100 figures of the default resolution are bound by the resolution "
                           "more than by the domain.")
    for resolution, gs in DOMAIN_STUDIES:
        if not all(g in grids_run for g in gs):
            continue
        title = domain_title(grids, resolution, gs)
        toward, away = [], []
        for re, key, name, unit, lo, hi, src in ref.BANDS:
            vals = [figure(by.get((re, g)), key) for g in gs]
            if any(v is None for v in vals):
                continue
            d0, d1 = abs(distance(vals[0], lo, hi)), abs(distance(vals[-1], lo, hi))
            label = f"Re {re} {name}"
            if d1 < d0 or d0 == d1 == 0:
                toward.append(label)
            elif d1 > d0:
                away.append(label)
        text = (f"Domain, at {title}: {len(toward)} of {len(toward) + len(away)} figures end "
                f"nearer their bands (or stay inside them) as the outer ring moves out")
        text += "; " + ", ".join(away) + " move away." if away else "."
        out.append(text)
    return out


def how_run(results, run_info):
    """How the runs were spread over the cores, and what that saved."""
    sessions = run_info["sessions"]
    ran = sum(s.get("cases_run", 0) for s in sessions)
    jobs = max((s.get("jobs", 1) for s in sessions), default=run_info["jobs"])
    at_once = min(jobs, max(1, len(results)))
    own = sum(r["seconds"] for r in results)
    elapsed = sum(s.get("elapsed_s", 0) for s in sessions)
    text = (f"{len(results)} runs through `viruraz-sweep`, {at_once} at a time; their own wall "
            f"times add up to {took(own)}")
    if elapsed > 0:
        text += f", {own / elapsed:.2f} times the {took(elapsed)} the sweep took"
    if len(sessions) > 1 or ran < len(results):
        text += f" (over {len(sessions)} calls of the sweep, resumed)"
    return text


def cd_text(cd):
    """A published drag coefficient to the digits it was given with: 1.35, 1.522, 2.00."""
    return f"{cd:.2f}" if round(cd, 2) == cd else f"{cd:.3f}"


def st_re_section(results, run_info, image_dir, doc_path):
    """St and Cd against Re on the grid of the St–Re study: the table, the onset of shedding,
    the plots with the literature."""
    grid = next((r["grid"] for r in results if r["grid"] not in GRID_ORDER), None)
    runs = sorted((r for r in results if r["grid"] == grid), key=lambda r: r["re"])
    if not runs:
        return []
    lo_fit, hi_fit = ref.WILLIAMSON_RANGE
    published = {}
    for source, points in ref.PUBLISHED_CD:
        for re, cd in points:
            published.setdefault(re, []).append(f"{cd_text(cd)} ({source})")
    params = runs[0]["row"]
    G = dict(nx=params["nx"], ny=params["ny"], gr=params["gr"], dt=params["dt"])
    L = ["## St and Cd against Re", ""]
    steps = {}
    for r in runs:
        steps.setdefault(r["row"]["steps"], []).append(r["re"])
    L.append(f"One grid, {G['nx']} × {G['ny']} nodes with growth ratio {G['gr']}: the outer ring "
             f"at {outer_radius(G):.2f} D, wall spacing {ref.WALL_SPACING:g}, dt {G['dt']}. "
             "Every run starts from rest and runs to "
             + "; ".join(f"t = {n * G['dt']:g} at Re " + ", ".join(f"{x:g}" for x in res)
                         for n, res in sorted(steps.items(), reverse=True))
             + " (nearer the onset the wake takes longer to settle into its cycle). Williamson's "
             f"fit for parallel shedding (1988), {ref.WILLIAMSON_FIT_TEXT}, holds for "
             f"{lo_fit:g} ≤ Re ≤ {hi_fit:g}; the published Cd are those of the unbounded flow.")
    L.append("")
    L.append("| Re | St | Williamson fit | St − fit | mean Cd | published Cd | Cl amplitude | "
             "onset t | run |")
    L.append("|---|---|---|---|---|---|---|---|---|")
    diffs = []
    for r in runs:
        row, re = r["row"], float(r["re"])
        fit = ref.williamson_st(re) if lo_fit <= re <= hi_fit else None
        st = row["st"]
        diff = None if st is None or fit is None else (st - fit) / fit * 100
        if diff is not None:
            diffs.append((re, diff))
        ran = (f"{row['ended_by']} at t = {row['t']:.4g}, {r['seconds']:.0f} s" if r["summary"]
               else f"failed ({r['status']})")
        L.append(f"| {r['re']} | {fmt(st, '', 4)} | {fmt(fit, '', 4)} | "
                 + ("—" if diff is None else f"{diff:+.1f} %") + f" | {fmt(row['cd_mean'])} | "
                 + ("; ".join(published.get(r["re"], [])) or "—") + f" | "
                 f"{fmt(row['cl_amplitude'])} | {fmt(row['onset_t'], '', 1)} | {ran} |")
    L.append("")
    steady = [r for r in runs if r["summary"] and r["row"]["onset_t"] is None]
    shedding = [r for r in runs if r["summary"] and r["row"]["onset_t"] is not None]
    if steady and shedding and max(x["re"] for x in steady) < min(x["re"] for x in shedding):
        a = max(steady, key=lambda x: x["re"])
        b = min(shedding, key=lambda x: x["re"])
        L.append(f"Onset of shedding: at Re {a['re']} the wake stays steady to the end of its "
                 f"run at t = {a['row']['t']:.4g} (the smoothed lift never passes ±0.05; Cd "
                 f"{fmt(a['row']['cd_mean'])}, L/D "
                 f"{fmt(a['row']['recirculation_length'], '', 2)}), at Re {b['re']} it sheds "
                 f"(onset at t = {fmt(b['row']['onset_t'], '', 1)}"
                 + (f", St {b['row']['st']:.4f}" if b["row"]["st"] is not None
                    else ", not yet periodic within the run") + f"): within these runs the onset "
                 f"lies between Re {a['re']} and {b['re']} (published for the unbounded flow: "
                 f"Re ≈ {ref.ONSET_RE}, {ref.ONSET_SOURCE}).")
    elif shedding and not steady:
        L.append(f"Every run sheds, down to Re {runs[0]['re']}: the onset lies below.")
    elif steady and not shedding:
        L.append("No run sheds within its time: the onset is not located by these runs.")
    else:
        L.append("Steady and shedding runs interleave in Re: the onset is not located cleanly "
                 "by these runs.")
    L.append("")
    if diffs:
        worst = max(diffs, key=lambda d: abs(d[1]))
        mean = sum(d for _, d in diffs) / len(diffs)
        L.append(f"St against Williamson's fit over {len(diffs)} Reynolds numbers from "
                 f"{diffs[0][0]:g} to {diffs[-1][0]:g}: on average {mean:+.1f} %, the largest "
                 f"difference {worst[1]:+.1f} % at Re {worst[0]:g}."
                 + (" The outer ring holds the free stream and confines the flow, which raises "
                    "St above the unbounded values, the more the nearer the ring." if mean > 0
                    else ""))
        L.append("")
    # The plots through the sweep tool, from this grid's rows alone.
    plot_dir = os.path.join(run_info["out"], "st-re")
    os.makedirs(plot_dir, exist_ok=True)
    sw.write_tables(plot_dir, [r["row"] for r in runs])
    pictures, why = sw.plots_anywhere(plot_dir, [r["row"] for r in runs])
    if pictures:
        os.makedirs(image_dir, exist_ok=True)
        for source, title in zip(pictures, ("St against Re", "mean Cd against Re")):
            target = os.path.join(image_dir, os.path.basename(source))
            shutil.copyfile(source, target)
            rel = os.path.relpath(target, os.path.dirname(os.path.abspath(doc_path)))
            L.append(f"![{title}, {G['nx']} × {G['ny']}, gr {G['gr']}, and the literature]({rel})")
            L.append("")
    else:
        L.append(f"(No plots: {why}; the figures are in "
                 f"`{os.path.relpath(plot_dir, run_info['out'])}/sweep.csv` of the output folder.)")
        L.append("")
    L.append("Published drag: " + "; ".join(
        f"{source}: " + ", ".join(f"Re {re} {cd_text(cd)}" for re, cd in points)
        for source, points in ref.PUBLISHED_CD) + ".")
    L.append("")
    own = sum(r["seconds"] for r in runs)
    L.append(f"These {len(runs)} runs took {took(own)} of run time between them; with the other "
             f"runs of this document they ran through `viruraz-sweep`, "
             f"{min(run_info['jobs'], len(results))} at a time on the machine's "
             f"{os.cpu_count()} cores.")
    L.append("")
    return L


def write_doc(path, image_dir, results, total_seconds, short, out, run_info):
    by = {(r["re"], r["grid"]): r for r in results}
    grids = run_info["grids"]
    grids_run = [g for g in GRID_ORDER if any(r["grid"] == g for r in results)]
    # Resumed: the time of every call of the sweep, not of the last alone.
    total_seconds = sum(s.get("elapsed_s", 0) for s in run_info["sessions"]) or total_seconds
    L = []
    L.append("# Validation of the measurements")
    L.append("")
    L.append(f"Produced by `validation/validate.py{' --short' if short else ''}` on "
             f"{datetime.date.today().isoformat()} at revision `{revision()}`; every figure below "
             f"comes from the runs of that script. It took {took(total_seconds)} on "
             f"{machine()}: {how_run(results, run_info)}.")
    L.append("")
    L.append("The numerical method these runs use is set out in [`method.md`](method.md).")
    if short:
        L.append("")
        L.append("This is the shortened run (a few hundred steps): it checks that the chain "
                 "from the runner to this document works, and its figures are not converged.")
    L.append("")
    L.append("## What was run")
    L.append("")
    L.append("| Grid | Counts | Outer radius (D) | Wall spacing |")
    L.append("|---|---|---|---|")
    for g in grids_run:
        G = grids[g]
        L.append(f"| {g} | {G['label']}, dt {G['dt']} | {outer_radius(G):.2f} | "
                 f"{ref.WALL_SPACING:g} |")
    L.append("")
    L.append("The steady cases run with `--until-steady`, which ends a run once the means of Cd "
             "and Cl over its last 10 time units differ from those over the 10 before by at most "
             "1e-4 and the recirculation length by at most 1e-3 (the converged verdict never "
             "comes: the loose pressure tolerance keeps err near 4e-4). Their figures are means "
             "over the last half of the run. The Re 100 cases run to t = 300; their figures come "
             "from the trailing whole cycles of the smoothed lift whose periods and amplitudes "
             "agree within 2 %.")
    L.append("")
    L.append("| Run | Command | Ended | Wall time | Figures of its summary line |")
    L.append("|---|---|---|---|---|")
    for r in results:
        s = r["summary"]
        ended = (f"{s['run']['ended_by']} at t = {s['run']['t']:.4g}" if s
                 else f"failed (exit {r['status']})")
        L.append(f"| {r['name']} | `{r['command']}` | {ended} | {r['seconds']:.0f} s | "
                 f"{figures_part(r['last_line'])} |")
    L.append("")
    capped = [r["name"] for r in results if r["summary"] and "--until-steady" in r["command"]
              and r["summary"]["run"]["ended_by"] == "steps"]
    if capped:
        L.append("Steady runs that reached the limit without settling to those tolerances: "
                 + ", ".join(capped) + ". Their forces keep a slow oscillation (the ranges of "
                 "Cd below show how large); their figures are the means over the last half of "
                 "the run all the same.")
        L.append("")

    L.append("## Figures beside the published ones")
    L.append("")
    L.append("Published bands are for the unbounded flow. The outer ring of every grid here "
             "holds the free-stream velocity, which confines the flow: that raises the drag and "
             "the Strouhal number and shortens the steady wake, the more the nearer the ring.")
    L.append("")
    head = "| Re | Figure | Published | Source | " + " | ".join(
        f"{g} ({outer_radius(grids[g]):.4g} D)" for g in grids_run) + " |"
    L.append(head)
    L.append("|---|---|---|---|" + "---|" * len(grids_run))
    deviations = []
    for re, key, name, unit, lo, hi, src in ref.BANDS:
        if not any(r["re"] == re for r in results):
            continue
        dg = digits_of(key)
        cells = []
        for g in grids_run:
            x = figure(by.get((re, g)), key)
            cells.append(f"{fmt(x, unit, dg)} ({where(x, lo, hi)})" if x is not None else "—")
            if x is not None and distance(x, lo, hi) != 0:
                deviations.append(f"Re {re}, {name}, {g} grid: {fmt(x, unit, dg)}, "
                                  f"{where(x, lo, hi)} the band {band_text(key, lo, hi, unit)}")
            if x is None and by.get((re, g)):
                deviations.append(f"Re {re}, {name}, {g} grid: no figure "
                                  f"({figures_part(by[(re, g)]['last_line'])})")
        L.append(f"| {re} | {name} | {band_text(key, lo, hi, unit)} | {src} | "
                 + " | ".join(cells) + " |")
    L.append("")

    studies = [(domain_title(grids, t, gs), gs) for t, gs in DOMAIN_STUDIES
               if all(g in grids_run for g in gs)]
    if studies:
        L.append("## What the domain studies show")
        L.append("")
    for title, gs in studies:
        L.append(f"At {title}, the outer ring at "
                 + ", ".join(f"{outer_radius(grids[g]):.4g}" for g in gs) + " diameters:")
        L.append("")
        for re, key, name, unit, lo, hi, src in ref.BANDS:
            vals = [figure(by.get((re, g)), key) for g in gs]
            L.append(f"- Re {re}, {name} (band {band_text(key, lo, hi, unit)}): "
                     + trend_text(vals, lo, hi, digits_of(key), unit) + ".")
        L.append("")
    if "fine" in grids_run:
        L.append("## What the resolution study shows")
        L.append("")
        L.append("Twice the nodes in both directions (default → fine), the same outer radius and "
                 "wall spacing:")
        L.append("")
        for re, key, name, unit, lo, hi, src in ref.BANDS:
            a, b = figure(by.get((re, "default")), key), figure(by.get((re, "fine")), key)
            if a is None or b is None:
                L.append(f"- Re {re}, {name}: {fmt(a, unit, digits_of(key))} → "
                         f"{fmt(b, unit, digits_of(key))}.")
                continue
            change = (b - a) / abs(a) * 100 if a else 0.0
            L.append(f"- Re {re}, {name}: {fmt(a, unit, digits_of(key))} → "
                     f"{fmt(b, unit, digits_of(key))} ({change:+.1f} %).")
        L.append("")

    lines = reading(by, grids_run, grids)
    if lines:
        L.append("## Reading the studies")
        L.append("")
        for line in lines:
            L.append(f"- {line}")
        L.append("")

    best = next((g for g in reversed(GRID_ORDER) if g in grids_run), None)
    if best:
        inside = [(re, name) for re, key, name, unit, lo, hi, src in ref.BANDS
                  if figure(by.get((re, best)), key) is not None
                  and distance(figure(by.get((re, best)), key), lo, hi) == 0]
        counted = [b for b in ref.BANDS if by.get((b[0], best))]
        L.append(f"On the {best} grid ({grids[best]['label']}, outer ring at "
                 f"{outer_radius(grids[best]):.4g} D), {len(inside)} of the {len(counted)} "
                 "figures lie inside their published bands.")
        L.append("")

    L.extend(st_re_section(results, run_info, image_dir, path))

    L.append("## Every figure of the runs")
    L.append("")
    L.append("| Run | Cd (range) | Cd pressure + friction | Cl | L/D (range) | Separation above / "
             "below | Cp base / front | St (cycles, spread) | Cd ± amplitude | Cl amplitude | "
             "Onset t |")
    L.append("|---|---|---|---|---|---|---|---|---|---|---|")
    for r in results:
        s = r["summary"]
        if not s:
            L.append(f"| {r['name']} | failed: {r['last_line']} |" + " |" * 9)
            continue
        f = s["figures"]
        st = f["steady"]
        length = st["recirculation_length"]
        cells = [
            f"{st['cd']['mean']:.3f} ({st['cd']['min']:.3f}–{st['cd']['max']:.3f})",
            f"{st['cd_pressure']:.3f} + {st['cd_friction']:.3f}",
            f"{st['cl']['mean']:+.4f}",
            "—" if length is None
            else f"{length['mean']:.2f} ({length['min']:.2f}–{length['max']:.2f})",
            f"{angle(st['separation_upper_deg'])} / {angle(st['separation_lower_deg'])}",
            f"{st['cp_base']:.3f} / {st['cp_front']:.3f}",
            "—" if f["st"] is None
            else f"{f['st']:.4f} ({f['cycles']}, ±{f['st_spread']:.4f})",
            "—" if f["cd_amplitude"] is None
            else f"{f['cd_mean']:.3f} ± {f['cd_amplitude']:.3f}",
            fmt(f["cl_amplitude"]),
            fmt(f["onset_t"], "", 1),
        ]
        L.append(f"| {r['name']} | " + " | ".join(cells) + " |")
    L.append("")
    L.append("Steady columns (Cd, its parts, Cl, L/D, separation, Cp) are over the last half of "
             "each run, ranges those of the smoothed history or of the 50-step blocks; periodic "
             "columns over the whole cycles. Cp is against the pressure of the outer node "
             "farthest upstream.")
    L.append("")

    L.append("## Deviations")
    L.append("")
    if deviations:
        for d in deviations:
            L.append(f"- {d}.")
    else:
        L.append("- None: every figure lies inside its band.")
    L.append("")

    def picture(grid, kind):
        return next((r["files"][kind] for r in results
                     if r["re"] == 100 and r["grid"] == grid and r["status"] == 0
                     and os.path.exists(r["files"][kind])), None)

    def shown(source, target):
        os.makedirs(image_dir, exist_ok=True)
        path_to = os.path.join(image_dir, target)
        shutil.copyfile(source, path_to)
        return os.path.relpath(path_to, os.path.dirname(os.path.abspath(path)))

    if picture("default", "chart"):
        L.append("## Forces of the Re 100 run on the default grid")
        L.append("")
        L.append(f"![Cd and Cl against t, Re 100, default grid]"
                 f"({shown(picture('default', 'chart'), 're100-forces.png')})")
        L.append("")
    streets = [(g, picture(g, "picture")) for g in ("default", "fine") if picture(g, "picture")]
    if streets:
        L.append("## The street at the end of the Re 100 runs")
        L.append("")
        L.append("Vorticity contours at the end of the Re 100 runs (`--plot vorticity`): clockwise "
                 "vorticity from cyan to blue, counter-clockwise from orange to red, levels "
                 "±0.1·1.3^k.")
        L.append("")
        for g, source in streets:
            t_end = by[(100, g)]["summary"]["run"]["t"]
            L.append(f"![Vorticity at t = {t_end:.4g}, Re 100, {g} grid]"
                     f"({shown(source, f're100-vorticity-{g}.png')})")
            L.append("")
    L.append("## How the figures are measured")
    L.append("")
    L.append("- Forces per unit span with ρ = U = D = 1: the pressure part from the wall "
             "pressure, the friction part from the wall shear (1/Re)·∂u_θ/∂r by a second-order "
             "one-sided difference over the first three rings.")
    L.append("- The pressure solve stops at a loose tolerance and leaves an oscillation of about "
             "ten steps in the forces; every figure comes from histories smoothed by a 21-step "
             "moving average applied twice, or from means over whole 50-step blocks, never "
             "from single steps.")
    L.append("- L/D: where the time-averaged velocity on the downstream axis turns positive, "
             "from the rear surface. Separation: where the time-averaged wall shear changes "
             "sign, measured from the rear stagnation point; the table gives the mean of the "
             "two halves.")
    L.append("- St: 1/T over the trailing whole cycles of the smoothed lift (at least 4, periods "
             "and amplitudes within 2 %); amplitudes are half peak-to-peak of the smoothed "
             "histories, divided by the gain of the smoothing at their frequency.")
    L.append("")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(L))
    return deviations


def check_short(results):
    """What the shortened run must have produced; a list of faults."""
    faults = []
    for r in results:
        n = r["name"]
        if r["status"] != 0:
            faults.append(f"{n}: exit {r['status']}: {r['stderr'].strip()}")
            continue
        s = r["summary"]
        steps = s["run"]["steps"]
        for key in ("st", "cd_mean", "cl_mean", "last_cd", "last_cl", "recirculation_length",
                    "separation_upper_deg", "onset_t", "steady", "cycles"):
            if key not in s["figures"]:
                faults.append(f"{n}: the summary has no {key}")
        if not all(math.isfinite(s["figures"][k]) for k in ("cd_mean", "last_cd", "last_cl")):
            faults.append(f"{n}: a force figure is not finite")
        with open(r["files"]["forces"], encoding="utf-8") as f:
            rows = list(csv.reader(f))
        if rows[0] != ["step", "t", "cd", "cl", "cd_pressure", "cd_friction", "cl_pressure",
                       "cl_friction", "cm"] or len(rows) != steps + 1:
            faults.append(f"{n}: the forces CSV has {len(rows)} lines for {steps} steps")
        with open(r["files"]["surface"], encoding="utf-8") as f:
            rows = list(csv.reader(f))
        nx = s["parameters"]["nx"]
        if rows[0][:3] != ["angle", "cp", "wall_shear"] or len(rows) != nx:
            faults.append(f"{n}: the surface CSV has {len(rows)} lines for {nx - 1} rays")
        with open(r["files"]["history"], encoding="utf-8") as f:
            head = f.readline().strip().split(",")
        if "--probe" in r["command"] and "u_x2_y0.5" not in head:
            faults.append(f"{n}: the history has no probe columns: {head}")
        pictures = [r["files"]["chart"]] + ([r["files"]["picture"]] if r["re"] == 100 else [])
        for picture in pictures:
            with open(picture, "rb") as f:
                if f.read(8) != b"\x89PNG\r\n\x1a\n":
                    faults.append(f"{n}: {os.path.basename(picture)} is not a PNG file")
        if not r["last_line"]:
            faults.append(f"{n}: no summary line")
    return faults


# Onset of shedding and the rotating cylinder: the growth rate σ of the lift oscillation against
# Re near the threshold, each run started with --kick (a short rotation pulse that breaks the
# symmetry of the impulsive start), and the spin at Re 100 and Re 200, on the fine20 grid.
ONSET_RE = [46, 47, 48, 50, 52, 55, 60]
ONSET_STEPS = 30000
SPIN = [(100, [0, 0.5, 1, 1.5, 1.6, 1.75, 1.85, 1.9, 2]), (200, [1.5, 1.75, 1.9, 2, 2.25])]
SPIN_STEPS = 12000
ONSET_SHORT = dict(re=[50, 60], steps=300)
SPIN_SHORT = [(100, [0, 1])]
# Published figures, each read in its source.
RE_CRIT = [("Heil, Rosso, Hazel & Brøns 2017, J. Fluid Mech. 812, 199–221: Re_crit ≈ 46", 46.0)]
SPIN_CRIT = {200: [("Mittal & Kumar 2003, J. Fluid Mech. 476, 303–334: shedding for α < 1.91",
                    1.91)]}


def onset_study(short, grids):
    """The runs of the onset and the spin as one study of the sweep tool."""
    g = grids["default" if short else "fine20"]
    grid = [dict(label="default" if short else "fine20", nx=g["nx"], ny=g["ny"], gr=g["gr"],
                 dt=g["dt"])]
    onset = ONSET_SHORT if short else dict(re=ONSET_RE, steps=ONSET_STEPS)
    tables = [dict(grid=grid, re=onset["re"], steps=onset["steps"], args=["--kick"])]
    for re, spins in (SPIN_SHORT if short else SPIN):
        tables.append(dict(grid=grid, re=[re], spin=spins, steps=300 if short else SPIN_STEPS,
                           args=["--kick"]))
    return {"outputs": ["forces"], "study": tables}


def run_onset(sweep, batch, out, short, jobs, resume, grids):
    """Runs the onset and spin study; one row per case with its summary."""
    folder = os.path.join(out, "onset-sweep")
    if not resume and os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder, exist_ok=True)
    study_file = os.path.join(out, "onset-study.json")
    with open(study_file, "w", encoding="utf-8") as f:
        json.dump(onset_study(short, grids), f, indent=2)
    cmd = [sys.executable, sweep, "run", "--out", folder, "--study", study_file, "--batch", batch,
           "-j", str(jobs), "--no-plots"]
    print("== " + " ".join(cmd), flush=True)
    code = subprocess.run(cmd).returncode
    if code not in (0, 1):
        sys.exit(f"validate.py: the sweep tool failed (exit {code})")
    with open(os.path.join(folder, "sweep.json"), encoding="utf-8") as f:
        rows = json.load(f)["cases"]
    runs = []
    for r in rows:
        try:
            with open(os.path.join(folder, r["case"], "summary.json"), encoding="utf-8") as f:
                summary = json.load(f)
        except (OSError, ValueError):
            summary = None
        runs.append(dict(re=r["re"], spin=r.get("spin") or 0, row=r, summary=summary))
    return runs


def line_fit(points):
    """Least-squares line y = a + b·x through (x, y); None for fewer than two x."""
    if len({x for x, _ in points}) < 2:
        return None
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    b = sum((x - mx) * (y - my) for x, y in points) / sum((x - mx) ** 2 for x, _ in points)
    return my - b * mx, b


def onset_section(runs, short):
    """The section "Onset of shedding and the rotating cylinder"."""
    def fig(r, key):
        f = (r["summary"] or {}).get("figures") or {}
        return f.get(key)

    L = ["## Onset of shedding and the rotating cylinder", ""]
    L.append("Every run here starts with `--kick`: a rotation pulse of surface speed "
             "0.05·sin(π(t − 1)) for 1 < t < 2 that breaks the mirror symmetry of the impulsive "
             "start; the figures are measured from the first block after it. σ is the growth "
             "rate of the lift envelope while it is small, from the line of Landau's model "
             "d(ln A)/dt = σ − ℓ·A² (`growth_rate`), A the envelope at the end of the run "
             "(`lift_envelope`, saturated when it changed by less than 1 % over two cycles).")
    if short:
        L.append("")
        L.append("(`--short`: a few hundred steps on the default grid check the chain only.)")
    L.append("")
    onset = sorted((r for r in runs if r["spin"] == 0 and r["re"] < 100), key=lambda r: r["re"])
    L.append("| Re | σ | St of the fit | fit over t | A at the end | saturated |")
    L.append("|---|---|---|---|---|---|")
    pts = []
    for r in onset:
        sg = fig(r, "growth_rate")
        if sg is not None:
            pts.append((r["re"], sg))
        span = (f"{fig(r, 'growth_from_t'):.0f}–{fig(r, 'growth_to_t'):.0f}"
                if sg is not None else "–")
        sat = "yes" if fig(r, "lift_envelope_saturated") else "no"
        L.append(f"| {r['re']:g} | {fmt(sg, digits=4)} | {fmt(fig(r, 'growth_st'))} | {span} | "
                 f"{fmt(fig(r, 'lift_envelope'))} | {sat} |")
    L.append("")
    fit = line_fit([(x, y) for x, y in pts if x <= 55])
    if fit and fit[1] > 0:
        rec = -fit[0] / fit[1]
        L.append(f"The line through σ(Re) for Re ≤ 55 is σ = {fit[1]:.5f}·(Re − {rec:.2f}): the "
                 f"critical Reynolds number of this grid is **{rec:.1f}**, "
                 + "; ".join(f"{100 * (rec - v) / v:+.1f} % from {v:g} ({src})"
                             for src, v in RE_CRIT) + ".")
    else:
        L.append("σ does not change sign over these runs: no critical Reynolds number.")
    L.append("")
    for re, _ in (SPIN_SHORT if short else SPIN):
        rows = sorted((r for r in runs if r["re"] == re), key=lambda r: r["spin"])
        if not rows:
            continue
        L.append(f"At Re {re:g}, against the spin A (surface speed, counter-clockwise):")
        L.append("")
        L.append("| A | mean Cd | mean Cl | mean Cm | St | Cl amplitude | σ | A at the end |")
        L.append("|---|---|---|---|---|---|---|---|")
        sq = []
        for r in rows:
            st = fig(r, "st") if fig(r, "st") is not None else fig(r, "growth_st")
            env = fig(r, "lift_envelope")
            if fig(r, "lift_envelope_saturated") and env:
                sq.append((r["spin"], env * env))
            L.append(f"| {r['spin']:g} | {fmt(fig(r, 'cd_mean'))} | {fmt(fig(r, 'cl_mean'))} | "
                     f"{fmt(fig(r, 'cm_mean'))} | {fmt(st)} | {fmt(fig(r, 'cl_amplitude'))} | "
                     f"{fmt(fig(r, 'growth_rate'), digits=4)} | {fmt(env)} |")
        L.append("")
        # Landau: the saturated A² falls linearly to 0 at the critical spin; the two largest
        # spins that still saturate give the line.
        last = sorted(sq)[-2:]
        line = line_fit(last)
        decays = [r["spin"] for r in rows
                  if (fig(r, "growth_rate") or 0) < 0 and not fig(r, "lift_envelope_saturated")]
        if line and line[1] < 0:
            ac = -line[0] / line[1]
            text = (f"The saturated A² of the spins {last[0][0]:g} and {last[1][0]:g} falls to 0 "
                    f"at A = **{ac:.2f}**")
            if decays:
                text += f"; the oscillation decays from A = {min(decays):g} on"
            refs = SPIN_CRIT.get(re, [])
            if refs:
                text += "; " + "; ".join(f"{100 * (ac - v) / v:+.1f} % from {v:g} ({src})"
                                         for src, v in refs)
            L.append(text + ".")
        else:
            L.append("Too few saturated runs to place the critical spin.")
        L.append("")
    L.append("The Magnus force of a counter-clockwise turn in a stream along +x points down "
             "(Cl < 0) and the fluid brakes the cylinder (Cm < 0).")
    L.append("")
    return L


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--batch", default=os.path.join(ROOT, "build", "bin", "viruraz-batch"),
                    help="the batch runner (default: build/bin/viruraz-batch)")
    ap.add_argument("--out", default=os.path.join(ROOT, "validation", "out"),
                    help="folder for the runs' files (default: validation/out)")
    ap.add_argument("--doc", default=None,
                    help="the document to write (default: docs/validation.md, or OUT/validation.md "
                         "with --short)")
    ap.add_argument("--short", action="store_true",
                    help="a few hundred steps of a few runs: checks the chain, not the figures")
    ap.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1,
                    help="runs at a time (default: the number of cores, %(default)s)")
    ap.add_argument("--resume", action="store_true",
                    help="keep the runs of an earlier, interrupted call and run only the rest")
    ap.add_argument("--sweep", default=SWEEP, help="the sweep tool (default: this tree's)")
    args = ap.parse_args()

    if not (os.path.isfile(args.batch) and os.access(args.batch, os.X_OK)):
        sys.exit(f"validate.py: no batch runner at {args.batch}: build it first (scripts/build.sh)")
    os.makedirs(args.out, exist_ok=True)
    doc = args.doc or (os.path.join(args.out, "validation.md") if args.short
                       else os.path.join(ROOT, "docs", "validation.md"))
    os.makedirs(os.path.dirname(os.path.abspath(doc)), exist_ok=True)
    image_dir = os.path.join(os.path.dirname(os.path.abspath(doc)), "validation")

    batch = os.path.abspath(args.batch)
    try:
        grids = grid_table(sw.runner_defaults(batch))
    except sw.StudyError as e:
        sys.exit(f"validate.py: {e}")
    results, total, sessions, folder = run_study(args.sweep, batch, args.out, args.short,
                                                 args.jobs, args.resume, grids)
    run_info = dict(jobs=args.jobs, sessions=sessions, folder=folder, sweep=args.sweep,
                    out=args.out, grids=grids)
    deviations = write_doc(doc, image_dir, results, total, args.short, args.out, run_info)
    onset_runs = run_onset(args.sweep, batch, args.out, args.short, args.jobs, args.resume, grids)
    with open(doc, "a", encoding="utf-8") as f:
        f.write("\n" + "\n".join(onset_section(onset_runs, args.short)))
    print(f"== wrote {doc} ({len(deviations)} deviations listed), {total / 60:.1f} min")

    failed = [r["name"] for r in results if r["status"] != 0]
    if args.short:
        faults = check_short(results)
        for f in faults:
            print(f"validate.py: {f}", file=sys.stderr)
        sys.exit(1 if faults else 0)
    if failed:
        sys.exit(f"validate.py: runs failed: {', '.join(failed)}")


if __name__ == "__main__":
    main()
