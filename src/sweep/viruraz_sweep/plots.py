"""The plots of a gathered study: St and mean Cd against Re, one line per grid, the published
figures beside. They need matplotlib (Debian's python3-matplotlib); without it the tables are
gathered alone."""

import math
import os
import subprocess
import sys

from . import files, reference

SYSTEM_PYTHON = "/usr/bin/python3"


class NoMatplotlib(Exception):
    """matplotlib cannot be imported by this Python."""


def grid_name(row):
    if row.get("grid"):
        return f"{row['grid']} ({row['nx']} × {row['ny']}, gr {row['gr']})"
    return f"{row['nx']} × {row['ny']}, gr {row['gr']}, dt {row['dt']}"


def number(value):
    """A finite number of a gathered row, else None (a summary may hold anything)."""
    if isinstance(value, bool) or not isinstance(value, (int, float, str)):
        return None
    try:
        x = float(value)
    except (ValueError, OverflowError):
        return None
    return x if math.isfinite(x) else None


def by_grid(rows, key):
    """{grid name: [(Re, value)]} of the rows that have the figure as a number, sorted by Re."""
    lines = {}
    for r in rows:
        if not isinstance(r, dict):
            continue
        re, value = number(r.get("re")), number(r.get(key))
        if re is not None and value is not None:
            lines.setdefault(grid_name(r), []).append((re, value))
    return {g: sorted(v) for g, v in lines.items()}


def write_plots(folder, rows):
    """St and Cd against Re, one line per grid, the literature beside; the PNG files written.
    Raises NoMatplotlib when matplotlib cannot be imported."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except Exception as e:  # noqa: BLE001 — any failure to import means no plots, not no study
        raise NoMatplotlib(str(e))
    written = []
    st = by_grid(rows, "st")
    cd = by_grid(rows, "cd_mean")

    def finish(fig, ax, ylabel, title, name):
        """Labels, grid and legend of a chart against Re, saved into the folder; its path."""
        ax.set_xlabel("Re")
        ax.set_ylabel(ylabel)
        ax.set_title(title)
        ax.grid(alpha=0.3)
        ax.legend(fontsize=8)
        fig.tight_layout()
        path = os.path.join(folder, name)
        fig.savefig(path)
        plt.close(fig)
        return path

    fig, ax = plt.subplots(figsize=(7, 4.5), dpi=110)
    lo, hi = reference.WILLIAMSON_RANGE
    xs = [lo + (hi - lo) * k / 100 for k in range(101)]
    ax.plot(xs, [reference.williamson_st(x) for x in xs], "k--", lw=1.2,
            label=reference.WILLIAMSON_FIT_LABEL)
    for g, pts in st.items():
        ax.plot([p[0] for p in pts], [p[1] for p in pts], "o-", ms=4, label=g)
    written.append(finish(fig, ax, "St", "Strouhal number against Reynolds number", "st-re.png"))

    fig, ax = plt.subplots(figsize=(7, 4.5), dpi=110)
    for g, pts in cd.items():
        ax.plot([p[0] for p in pts], [p[1] for p in pts], "o-", ms=4, label=g)
    for (source, pts), marker in zip(reference.PUBLISHED_CD, "sD^v<>"):
        ax.plot([p[0] for p in pts], [p[1] for p in pts], marker, mfc="none", color="k",
                ms=6, ls="none", label=source)
    written.append(finish(fig, ax, "mean Cd", "Mean drag coefficient against Reynolds number",
                          "cd-re.png"))
    return written


def plots_anywhere(folder, rows):
    """The plots through this Python's matplotlib, or else through the system's Python, where
    Debian's python3-matplotlib lives (this one may be a virtual environment's). Returns (the
    files written, None) or (None, why there are none)."""
    try:
        return write_plots(folder, rows), None
    except NoMatplotlib:
        pass
    except Exception as e:  # noqa: BLE001 — a plot that cannot be drawn is no lost study
        return None, f"the plots could not be drawn: {e}"
    if not os.path.exists(SYSTEM_PYTHON) or \
            os.path.realpath(sys.executable or "") == os.path.realpath(SYSTEM_PYTHON):
        return None, "matplotlib cannot be imported"
    main = os.path.join(os.path.dirname(os.path.abspath(__file__)), "__main__.py")
    try:
        proc = subprocess.run([SYSTEM_PYTHON, main, "plot", folder], capture_output=True,
                              text=True, timeout=300)
    except (OSError, subprocess.SubprocessError) as e:
        return None, f"the system's Python could not draw them: {e}"
    if proc.returncode == 3:
        return None, "matplotlib cannot be imported"
    if proc.returncode != 0:
        said = [l for l in proc.stderr.splitlines() if l.strip()]
        return None, "the plots could not be drawn" + (f": {said[-1]}" if said else "")
    return [l for l in proc.stdout.splitlines() if l.strip()], None


def plot_main(folder):
    """Draws the plots of a gathered study (the fallback through the system's Python): exit 0
    drawn, 3 no matplotlib, 2 not drawn."""
    doc = files.read_json(os.path.join(folder, "sweep.json"))
    if not isinstance(doc, dict) or not isinstance(doc.get("cases"), list):
        print(f"viruraz-sweep: {folder} has no sweep.json", file=sys.stderr)
        return 2
    try:
        written = write_plots(folder, doc["cases"])
    except NoMatplotlib:
        return 3
    print("\n".join(written))
    return 0
