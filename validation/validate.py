#!/usr/bin/env python3
"""Measures the flow past the cylinder with viruraz-batch and sets the figures beside published
ones for the unbounded flow: the steady wakes at Re 20 and 40 (run until their windowed means stop
changing, at most to t = 150) and the periodic wake at Re 100 (to t = 300), each on the default
grid, on a grid twice as fine in both directions with the same outer radius, and on two larger
domains with the default spacing. Writes docs/validation.md, every figure in it taken from the
runs of this script.

    validation/validate.py                 # the full study, some minutes; writes docs/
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
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Grids: counts, growth ratio and time step. The outer radius follows from the ring formula.
GRIDS = {
    "default": dict(nx=61, ny=41, gr=1.155, dt=0.01, label="61 × 41, gr 1.155"),
    "fine": dict(nx=121, ny=81, gr=1.0627, dt=0.01, label="121 × 81, gr 1.0627"),
    "ny46": dict(nx=61, ny=46, gr=1.155, dt=0.01, label="61 × 46, gr 1.155"),
    "ny51": dict(nx=61, ny=51, gr=1.155, dt=0.01, label="61 × 51, gr 1.155"),
    "fine91": dict(nx=121, ny=91, gr=1.0627, dt=0.01, label="121 × 91, gr 1.0627"),
    "fine101": dict(nx=121, ny=101, gr=1.0627, dt=0.01, label="121 × 101, gr 1.0627"),
}
GRID_ORDER = ["default", "ny46", "ny51", "fine", "fine91", "fine101"]
# Domain studies: the same wall spacing and growth ratio, the outer ring moving out.
DOMAIN_STUDIES = [
    ("default resolution (61 rays, gr 1.155)", ["default", "ny46", "ny51"]),
    ("fine resolution (121 rays, gr 1.0627)", ["fine", "fine91", "fine101"]),
]


def outer_radius(g):
    """r_ny = 0.5 + 0.005·(gr^(ny−1) − 1)/(gr − 1), in diameters from the centre."""
    gr, ny = g["gr"], g["ny"]
    return 0.5 + 0.005 * (gr ** (ny - 1) - 1) / (gr - 1)


# Published bands for the unbounded flow.
SOURCES_STEADY_CD = "Dennis & Chang 1970; Fornberg 1980"
SOURCES_STEADY_WAKE = "Coutanceau & Bouard 1977; Dennis & Chang 1970"
SOURCES_PERIODIC_ST = "Williamson 1996"
SOURCES_PERIODIC_FORCES = "Liu, Zheng & Sung 1998; Park, Kwon & Choi 1998; Posdziech & Grundmann 2007"

# (Re, figure key, name, unit, low, high, sources)
BANDS = [
    (20, "cd", "Cd", "", 2.00, 2.09, SOURCES_STEADY_CD),
    (20, "length", "L/D", "", 0.91, 0.94, SOURCES_STEADY_WAKE),
    (20, "separation", "separation angle", "°", 43.0, 45.0, SOURCES_STEADY_WAKE),
    (40, "cd", "Cd", "", 1.50, 1.55, SOURCES_STEADY_CD),
    (40, "length", "L/D", "", 2.13, 2.35, SOURCES_STEADY_WAKE),
    (40, "separation", "separation angle", "°", 53.0, 54.5, SOURCES_STEADY_WAKE),
    (100, "st", "St", "", 0.164, 0.166, SOURCES_PERIODIC_ST),
    (100, "cd", "mean Cd", "", 1.32, 1.35, SOURCES_PERIODIC_FORCES),
    (100, "cl_ampl", "Cl amplitude", "", 0.31, 0.34, SOURCES_PERIODIC_FORCES),
]


def cases(short):
    """The runs: (name, Re, grid, steps, until_steady, extra options)."""
    if short:
        return [
            ("re40-default", 40, "default", 300, True, []),
            ("re100-default", 100, "default", 300, False, ["--probe", "2,0.5", "--probe", "5,0"]),
        ]
    runs = []
    for grid in GRID_ORDER:
        runs.append((f"re20-{grid}", 20, grid, 15000, True, []))
        runs.append((f"re40-{grid}", 40, grid, 15000, True, []))
        runs.append((f"re100-{grid}", 100, grid, 30000, False, []))
    return runs


def run_case(batch, out, case):
    name, re, grid, steps, until_steady, extra = case
    g = GRIDS[grid]
    files = {
        "summary": os.path.join(out, f"{name}.json"),
        "forces": os.path.join(out, f"{name}-forces.csv"),
        "surface": os.path.join(out, f"{name}-surface.csv"),
        "history": os.path.join(out, f"{name}-history.csv"),
        "chart": os.path.join(out, f"{name}-forces.png"),
        "picture": os.path.join(out, f"{name}-vorticity.png"),
    }
    cmd = [batch, "--nx", str(g["nx"]), "--ny", str(g["ny"]), "--gr", str(g["gr"]),
           "--dt", str(g["dt"]), "--re", str(re), "--steps", str(steps), "--quiet",
           "--summary", files["summary"], "--forces", files["forces"],
           "--surface", files["surface"], "--history", files["history"],
           "--force-plot", files["chart"]]
    if until_steady:
        cmd.append("--until-steady")
    else:  # the street at the end of the run, its vorticity seen from 2.5 times the grid's size
        cmd += ["--png", files["picture"], "--plot", "vorticity", "--scale", "2.5", "--xo", "2500"]
    cmd += extra
    shown = " ".join(["viruraz-batch"] + cmd[1:]).replace(out + os.sep, "")
    print(f"== {name}: {shown}", flush=True)
    start = time.monotonic()
    proc = subprocess.run(cmd, capture_output=True, text=True)
    seconds = time.monotonic() - start
    lines = [l for l in proc.stderr.splitlines() if l.strip()]
    last = lines[-1] if lines else ""
    print(f"   {last}  ({seconds:.0f} s, exit {proc.returncode})", flush=True)
    result = dict(name=name, re=re, grid=grid, command=shown, seconds=seconds,
                  status=proc.returncode, last_line=last, stderr=proc.stderr, files=files,
                  summary=None)
    if proc.returncode == 0:
        with open(files["summary"], encoding="utf-8") as f:
            result["summary"] = json.load(f)
    return result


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


def reading(by, grids_run):
    """Sentences on what the studies show, every number taken from the runs."""
    out = []
    if "default" in grids_run and "fine" in grids_run:
        steady = [abs(c) for re, key, *_ in BANDS if re in (20, 40)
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
    for title, gs in DOMAIN_STUDIES:
        if not all(g in grids_run for g in gs):
            continue
        toward, away = [], []
        for re, key, name, unit, lo, hi, src in BANDS:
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


def write_doc(path, image_dir, results, total_seconds, short, out):
    by = {(r["re"], r["grid"]): r for r in results}
    grids_run = [g for g in GRID_ORDER if any(r["grid"] == g for r in results)]
    L = []
    L.append("# Validation of the measurements")
    L.append("")
    L.append(f"Produced by `validation/validate.py{' --short' if short else ''}` on "
             f"{datetime.date.today().isoformat()} at revision `{revision()}`; every figure below "
             f"comes from the runs of that script. It took {took(total_seconds)} on "
             f"{machine()}, the runs one after another.")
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
        G = GRIDS[g]
        L.append(f"| {g} | {G['label']}, dt {G['dt']} | {outer_radius(G):.2f} | 0.005 |")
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
        f"{g} ({outer_radius(GRIDS[g]):.4g} D)" for g in grids_run) + " |"
    L.append(head)
    L.append("|---|---|---|---|" + "---|" * len(grids_run))
    deviations = []
    for re, key, name, unit, lo, hi, src in BANDS:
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

    studies = [(t, gs) for t, gs in DOMAIN_STUDIES if all(g in grids_run for g in gs)]
    if studies:
        L.append("## What the domain studies show")
        L.append("")
    for title, gs in studies:
        L.append(f"At {title}, the outer ring at "
                 + ", ".join(f"{outer_radius(GRIDS[g]):.4g}" for g in gs) + " diameters:")
        L.append("")
        for re, key, name, unit, lo, hi, src in BANDS:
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
        for re, key, name, unit, lo, hi, src in BANDS:
            a, b = figure(by.get((re, "default")), key), figure(by.get((re, "fine")), key)
            if a is None or b is None:
                L.append(f"- Re {re}, {name}: {fmt(a, unit, digits_of(key))} → "
                         f"{fmt(b, unit, digits_of(key))}.")
                continue
            change = (b - a) / abs(a) * 100 if a else 0.0
            L.append(f"- Re {re}, {name}: {fmt(a, unit, digits_of(key))} → "
                     f"{fmt(b, unit, digits_of(key))} ({change:+.1f} %).")
        L.append("")

    lines = reading(by, grids_run)
    if lines:
        L.append("## Reading the studies")
        L.append("")
        for line in lines:
            L.append(f"- {line}")
        L.append("")

    best = next((g for g in reversed(GRID_ORDER) if g in grids_run), None)
    if best:
        inside = [(re, name) for re, key, name, unit, lo, hi, src in BANDS
                  if figure(by.get((re, best)), key) is not None
                  and distance(figure(by.get((re, best)), key), lo, hi) == 0]
        counted = [b for b in BANDS if by.get((b[0], best))]
        L.append(f"On the {best} grid ({GRIDS[best]['label']}, outer ring at "
                 f"{outer_radius(GRIDS[best]):.4g} D), {len(inside)} of the {len(counted)} "
                 "figures lie inside their published bands.")
        L.append("")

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
                       "cl_friction"] or len(rows) != steps + 1:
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
                    help="a few hundred steps of two runs: checks the chain, not the figures")
    args = ap.parse_args()

    if not (os.path.isfile(args.batch) and os.access(args.batch, os.X_OK)):
        sys.exit(f"validate.py: no batch runner at {args.batch}: build it first (scripts/build.sh)")
    os.makedirs(args.out, exist_ok=True)
    doc = args.doc or (os.path.join(args.out, "validation.md") if args.short
                       else os.path.join(ROOT, "docs", "validation.md"))
    os.makedirs(os.path.dirname(os.path.abspath(doc)), exist_ok=True)
    image_dir = os.path.join(os.path.dirname(os.path.abspath(doc)), "validation")

    start = time.monotonic()
    results = [run_case(args.batch, args.out, c) for c in cases(args.short)]
    total = time.monotonic() - start
    deviations = write_doc(doc, image_dir, results, total, args.short, args.out)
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
