#!/usr/bin/python3
"""Reads back what an example wrote and says what is wrong with it: the summary's figures, the
CSV tables, result files, PNG pictures, the VTK files and a gathered study. Exit status 0 when
every file is sane, 1 with one line per fault otherwise.

    check_outputs.py summary run.json --numbers cd_mean --maybe st,cl_amplitude
    check_outputs.py csv forces.csv --columns step,t,cd,cl --rows 30000
    check_outputs.py result re100.txt --nx 61 --ny 41 --t 20
    check_outputs.py png street.png forces.png
    check_outputs.py vtk run --nx 61 --ny 41 --steps 100:15000:100 --wall
    check_outputs.py sweep study --cases 24 --numbers cd_mean --some st

The summary's figures are looked up through FIGURES alone: where the runner moves a key, that
table is the one place to follow it. Standard library only; the VTK files are read by VTK
itself when Debian's python3-vtk9 is there, and checked as text otherwise.
"""
import argparse
import csv
import json
import math
import os
import struct
import sys
import xml.etree.ElementTree as ET

# A figure of the summary: its path in the JSON, and the values a sane run can give (for a
# coarse grid too: these catch garbage, they do not validate the physics).
FIGURES = {
    "st": (("figures", "st"), 0.02, 1.0),
    "cd_mean": (("figures", "cd_mean"), 0.1, 50.0),
    "cl_amplitude": (("figures", "cl_amplitude"), 0.0, 10.0),
    "cd_amplitude": (("figures", "cd_amplitude"), 0.0, 10.0),
    "onset_t": (("figures", "onset_t"), 0.0, 1e6),
    "steady_cd": (("figures", "steady", "cd", "mean"), 0.1, 50.0),
    "recirculation_length": (("figures", "recirculation_length"), 0.0, 100.0),
    "separation_upper": (("figures", "separation_upper_deg"), 0.0, 180.0),
    "separation_lower": (("figures", "separation_lower_deg"), 0.0, 180.0),
    "pressure_sweep_caps": (("pressure_sweep_caps",), 0, math.inf),
    "momentum_sweep_caps": (("momentum_sweep_caps",), 0, math.inf),
    "steps": (("run", "steps"), 0, math.inf),
    "t": (("run", "t"), 0.0, math.inf),
    "resumes": (("run", "resumes"), 0, math.inf),
}
# Where the summary says why there is no periodic figure, and how the run ended.
NOT_PERIODIC_WHY = ("figures", "not_periodic_why")
ENDED_BY = ("run", "ended_by")
# The same figures as columns of a gathered study (sweep.json, sweep.csv).
SWEEP_COLUMNS = {"st": "st", "cd_mean": "cd_mean", "cl_amplitude": "cl_amplitude",
                 "steady_cd": "steady_cd", "recirculation_length": "recirculation_length",
                 "separation_upper": "separation_upper_deg",
                 "separation_lower": "separation_lower_deg", "onset_t": "onset_t"}
PERIODIC = {"st", "cl_amplitude", "cd_amplitude"}

# The point data of every grid file, and of the wall.
GRID_ARRAYS = ["velocity", "pressure", "vorticity", "speed"]
WALL_ARRAYS = ["cp", "wall_shear", "angle"]

faults = []


def fault(text):
    faults.append(text)


def names(text):
    return [n for n in (text or "").split(",") if n]


def lookup(doc, path):
    """(found, value) of a path in a JSON document."""
    node = doc
    for key in path:
        if not isinstance(node, dict) or key not in node:
            return False, None
        node = node[key]
    return True, node


def is_number(x):
    return isinstance(x, (int, float)) and not isinstance(x, bool) and math.isfinite(x)


def read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except OSError as e:
        fault(f"{path}: cannot be read ({e.strerror})")
    except json.JSONDecodeError as e:
        fault(f"{path}: not JSON ({e})")
    return None


def check_figure(where, name, value, required):
    _, lo, hi = FIGURES[name]
    if value is None:
        if required:
            fault(f"{where}: {name} is null, a number was expected")
        return
    if not is_number(value):
        fault(f"{where}: {name} is {value!r}, not a finite number")
    elif not lo <= value <= hi:
        fault(f"{where}: {name} = {value} lies outside {lo}..{hi}")


def summary(args):
    doc = read_json(args.file)
    if doc is None:
        return
    for name in names(args.numbers) + names(args.maybe):
        if name not in FIGURES:
            sys.exit(f"check_outputs.py: no figure named {name} (known: {', '.join(FIGURES)})")
    for name, required in [(n, True) for n in names(args.numbers)] + \
                          [(n, False) for n in names(args.maybe)]:
        found, value = lookup(doc, FIGURES[name][0])
        if not found:
            fault(f"{args.file}: no {name} (at {'.'.join(FIGURES[name][0])})")
            continue
        check_figure(args.file, name, value, required)
        if value is None and name in PERIODIC:
            found, why = lookup(doc, NOT_PERIODIC_WHY)
            if not found or not isinstance(why, str) or not why:
                fault(f"{args.file}: {name} is null and the summary does not say why")
    if args.ended_by:
        found, how = lookup(doc, ENDED_BY)
        if how not in names(args.ended_by):
            fault(f"{args.file}: the run ended by {how!r}, not by {args.ended_by}")


def csv_table(args):
    try:
        with open(args.file, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
    except OSError as e:
        fault(f"{args.file}: cannot be read ({e.strerror})")
        return
    if not rows:
        fault(f"{args.file}: empty")
        return
    head, body = rows[0], rows[1:]
    missing = [c for c in names(args.columns) if c not in head]
    if missing:
        fault(f"{args.file}: no column {', '.join(missing)} (it has {','.join(head)})")
    if args.rows is not None and len(body) != args.rows:
        fault(f"{args.file}: {len(body)} rows, {args.rows} expected")
    if not body:
        fault(f"{args.file}: no rows")
    for k, row in enumerate(body, start=2):
        if len(row) != len(head):
            fault(f"{args.file}:{k}: {len(row)} cells under {len(head)} columns")
            break
        bad = [c for c, x in zip(head, row) if not finite_text(x, c)]
        if bad:
            fault(f"{args.file}:{k}: {', '.join(bad)} not a finite number")
            break


def finite_text(text, column):
    if column == "verdict":
        return text != ""
    try:
        return math.isfinite(float(text))
    except ValueError:
        return False


def result(args):
    """A result file: the line nx,ny,t,Re, then u v p of every node, ring after ring."""
    try:
        with open(args.file, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        fault(f"{args.file}: cannot be read ({e.strerror})")
        return
    try:
        nx, ny, t, re = lines[0].split(",")
        nx, ny, t, re = int(nx), int(ny), float(t), float(re)
    except (IndexError, ValueError):
        fault(f"{args.file}: the first line is not nx,ny,t,Re")
        return
    if (args.nx, args.ny) != (None, None) and (nx, ny) != (args.nx, args.ny):
        fault(f"{args.file}: {nx} × {ny} nodes, {args.nx} × {args.ny} expected")
    if args.t is not None and not math.isclose(t, args.t, abs_tol=1e-6):
        fault(f"{args.file}: t = {t}, {args.t} expected")
    if args.re is not None and re != args.re:
        fault(f"{args.file}: Re {re}, {args.re} expected")
    nodes = lines[1:]
    if len(nodes) != nx * ny:
        fault(f"{args.file}: {len(nodes)} nodes, {nx * ny} expected")
    for k, line in enumerate(nodes, start=2):
        values = line.split()
        if len(values) != 3 or not all(finite_text(v, "") for v in values):
            fault(f"{args.file}:{k}: not three finite numbers u v p")
            break


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(path):
    """(width, height) of a PNG file from its header chunk, or None after a fault."""
    try:
        with open(path, "rb") as f:
            head = f.read(33)
            f.seek(-12, os.SEEK_END)
            tail = f.read(12)
    except OSError as e:
        fault(f"{path}: cannot be read ({e.strerror})")
        return None
    if len(head) < 33 or head[:8] != PNG_SIGNATURE or head[12:16] != b"IHDR":
        fault(f"{path}: not a PNG file")
        return None
    if tail[4:8] != b"IEND":
        fault(f"{path}: a PNG file cut short (no IEND chunk at its end)")
        return None
    return struct.unpack(">II", head[16:24])


def png(args):
    for path in args.files:
        size = png_size(path)
        if size and (size[0] < 16 or size[1] < 16):
            fault(f"{path}: {size[0]} × {size[1]} pixels, too small for a picture")


def steps_of(text):
    """The steps of the grid files: a list and first:last:every ranges, as 100:1500:100,1550."""
    steps = []
    for part in names(text):
        if ":" in part:
            a, b, every = (int(x) for x in part.split(":"))
            steps.extend(range(a, b + 1, every))
        else:
            steps.append(int(part))
    return steps


def vtk_library():
    try:
        from vtkmodules.vtkIOXML import vtkXMLPolyDataReader, vtkXMLStructuredGridReader
    except ImportError:
        return None
    return vtkXMLStructuredGridReader, vtkXMLPolyDataReader


def read_vtk(reader_class, path):
    reader = reader_class()
    reader.SetFileName(path)
    reader.Update()
    data = reader.GetOutput()
    if reader.GetErrorCode() != 0 or data is None or data.GetNumberOfPoints() == 0:
        fault(f"{path}: VTK cannot read it")
        return None
    return data


def point_arrays(data):
    pd = data.GetPointData()
    return [pd.GetArrayName(k) for k in range(pd.GetNumberOfArrays())]


def vtk_header(path, kind):
    """The XML before the appended block, parsed: VTK's own structure, without VTK."""
    try:
        with open(path, "rb") as f:
            text = f.read()
    except OSError as e:
        fault(f"{path}: cannot be read ({e.strerror})")
        return None
    at = text.find(b"<AppendedData")
    if at < 0 or not text.rstrip().endswith(b"</VTKFile>"):
        fault(f"{path}: no appended block, or the file is cut short")
        return None
    try:
        root = ET.fromstring(text[:at] + b"</VTKFile>")
    except ET.ParseError as e:
        fault(f"{path}: its XML is malformed ({e})")
        return None
    if root.get("type") != kind:
        fault(f"{path}: a {root.get('type')} file, {kind} expected")
        return None
    return root


def check_grid(path, nx, ny, t, vtk):
    if vtk:
        g = read_vtk(vtk[0], path)
        if g is None:
            return
        if nx and g.GetDimensions() != (nx, ny, 1):
            fault(f"{path}: {g.GetDimensions()} points, ({nx}, {ny}, 1) expected")
        if point_arrays(g) != GRID_ARRAYS:
            fault(f"{path}: point data {point_arrays(g)}, {GRID_ARRAYS} expected")
        time = g.GetFieldData().GetArray("TimeValue")
        if time is None or (t is not None and time.GetValue(0) != t):
            fault(f"{path}: its TimeValue is not the collection's time {t}")
        for name in GRID_ARRAYS:
            a = g.GetPointData().GetArray(name)
            if a is not None and not all(math.isfinite(x) for c in range(a.GetNumberOfComponents())
                                         for x in a.GetRange(c)):
                fault(f"{path}: {name} holds a value that is not finite")
        return
    root = vtk_header(path, "StructuredGrid")
    if root is None:
        return
    piece = root.find("./StructuredGrid/Piece")
    if nx and (piece is None or piece.get("Extent") != f"0 {nx - 1} 0 {ny - 1} 0 0"):
        fault(f"{path}: the extent is not that of {nx} × {ny} nodes")
    arrays = [a.get("Name") for a in root.findall("./StructuredGrid/Piece/PointData/DataArray")]
    if arrays != GRID_ARRAYS:
        fault(f"{path}: point data {arrays}, {GRID_ARRAYS} expected")


def check_wall(path, nx, vtk):
    if vtk:
        wall = read_vtk(vtk[1], path)
        if wall is None:
            return
        if nx and wall.GetNumberOfPoints() != nx - 1:
            fault(f"{path}: {wall.GetNumberOfPoints()} points, {nx - 1} expected")
        if wall.GetNumberOfLines() != 1:
            fault(f"{path}: {wall.GetNumberOfLines()} lines, the closed ring expected")
        missing = [a for a in WALL_ARRAYS if a not in point_arrays(wall)]
        if missing:
            fault(f"{path}: no {', '.join(missing)}")
        return
    root = vtk_header(path, "PolyData")
    if root is not None:
        arrays = [a.get("Name") for a in root.findall("./PolyData/Piece/PointData/DataArray")]
        missing = [a for a in WALL_ARRAYS if a not in arrays]
        if missing:
            fault(f"{path}: no {', '.join(missing)}")


def vtk(args):
    """A --vtk folder: the collection, every grid file it lists, and the wall."""
    library = None if args.no_vtk_library else vtk_library()
    if library is None and not args.no_vtk_library:
        print("check_outputs.py: VTK for Python is missing (Debian's python3-vtk9); the VTK "
              "files are checked as text", file=sys.stderr)
    pvd = os.path.join(args.dir, "fields.pvd")
    try:
        root = ET.parse(pvd).getroot()
    except (OSError, ET.ParseError) as e:
        fault(f"{pvd}: not a readable collection ({e})")
        return
    sets = root.findall("./Collection/DataSet")
    listed = [d.get("file") for d in sets]
    if args.steps is not None:
        want = [f"field_{s:06d}.vts" for s in steps_of(args.steps)]
        if listed != want:
            fault(f"{pvd}: lists {len(listed)} files ({', '.join(listed[:3])} ...), "
                  f"{len(want)} expected ({', '.join(want[:3])} ...)")
    times = []
    for d in sets:
        path = os.path.join(args.dir, d.get("file") or "")
        try:
            t = float(d.get("timestep"))
        except (TypeError, ValueError):
            fault(f"{pvd}: {d.get('file')} has no time")
            t = None
        times.append(t)
        if not os.path.isfile(path):
            fault(f"{pvd}: lists {d.get('file')}, which is not there")
            continue
        check_grid(path, args.nx, args.ny, t, library)
    if any(t is None for t in times) or times != sorted(times):
        fault(f"{pvd}: the times do not grow from file to file")
    if args.t is not None and (not times or times[-1] is None
                               or not math.isclose(times[-1], args.t, abs_tol=1e-6)):
        fault(f"{pvd}: the last file is not at t = {args.t}")
    if args.wall:
        check_wall(os.path.join(args.dir, "wall.vtp"), args.nx, library)


def matplotlib_here():
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        return False
    return True


def sweep(args):
    """A gathered study: sweep.json and sweep.csv with a row per case, every case done."""
    doc = read_json(os.path.join(args.dir, "sweep.json"))
    if doc is None:
        return
    cases = doc.get("cases", [])
    if args.cases is not None and len(cases) != args.cases:
        fault(f"{args.dir}/sweep.json: {len(cases)} cases, {args.cases} expected")
    for c in cases:
        if c.get("status") != "done":
            fault(f"{args.dir}: case {c.get('case')} is {c.get('status')}: {c.get('error')}")
        if not os.path.isfile(os.path.join(args.dir, str(c.get("case")), "summary.json")):
            fault(f"{args.dir}: case {c.get('case')} has no summary.json")
    for name in names(args.numbers) + names(args.some) + names(args.maybe):
        column = SWEEP_COLUMNS[name]
        if column not in doc.get("columns", []):
            fault(f"{args.dir}/sweep.json: no column {column}")
            continue
        values = [c.get(column) for c in cases]
        for c, v in zip(cases, values):
            check_figure(f"{args.dir}/sweep.json, {c.get('case')}", name, v,
                         name in names(args.numbers))
        if name in names(args.some) and all(v is None for v in values):
            fault(f"{args.dir}/sweep.json: no case has {column}")
    for label in names(args.labels):
        if not any(c.get("grid") == label for c in cases):
            fault(f"{args.dir}/sweep.json: no case on the grid {label}")
    try:
        with open(os.path.join(args.dir, "sweep.csv"), encoding="utf-8", newline="") as f:
            rows = list(csv.DictReader(f))
    except OSError as e:
        fault(f"{args.dir}/sweep.csv: cannot be read ({e.strerror})")
        return
    if [r.get("case") for r in rows] != [c.get("case") for c in cases]:
        fault(f"{args.dir}/sweep.csv: its cases are not those of sweep.json")
    # The charts against Re come with matplotlib, through this Python as through the tool's.
    if matplotlib_here():
        png(argparse.Namespace(files=[os.path.join(args.dir, n)
                                      for n in ("st-re.png", "cd-re.png")]))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = ap.add_subparsers(dest="what", required=True)
    p = sub.add_parser("summary", help="the JSON of --summary and its figures")
    p.add_argument("file")
    p.add_argument("--numbers", help="figures that must be numbers: " + ",".join(FIGURES))
    p.add_argument("--maybe", help="figures that must be there, as numbers or null")
    p.add_argument("--ended-by", help="how the run must have ended (steps, steady, ...; a list)")
    p.set_defaults(check=summary)
    p = sub.add_parser("csv", help="a CSV table: its columns, its rows, finite numbers")
    p.add_argument("file")
    p.add_argument("--columns")
    p.add_argument("--rows", type=int)
    p.set_defaults(check=csv_table)
    p = sub.add_parser("result", help="a result file of --save")
    p.add_argument("file")
    p.add_argument("--nx", type=int)
    p.add_argument("--ny", type=int)
    p.add_argument("--t", type=float)
    p.add_argument("--re", type=float)
    p.set_defaults(check=result)
    p = sub.add_parser("png", help="PNG pictures")
    p.add_argument("files", nargs="+")
    p.set_defaults(check=png)
    p = sub.add_parser("vtk", help="a --vtk folder")
    p.add_argument("dir")
    p.add_argument("--nx", type=int)
    p.add_argument("--ny", type=int)
    p.add_argument("--steps", help="the steps of the grid files, as 100:15000:100")
    p.add_argument("--t", type=float, help="the time of the last grid file")
    p.add_argument("--wall", action="store_true", help="wall.vtp must be there")
    p.add_argument("--no-vtk-library", action="store_true", help="check as text even with VTK")
    p.set_defaults(check=vtk)
    p = sub.add_parser("sweep", help="a study folder after gather")
    p.add_argument("dir")
    p.add_argument("--cases", type=int)
    p.add_argument("--numbers", help="figures every case must have")
    p.add_argument("--some", help="figures at least one case must have")
    p.add_argument("--maybe", help="figures that must be columns, numbers or empty")
    p.add_argument("--labels", help="grid labels that must have cases")
    p.set_defaults(check=sweep)
    args = ap.parse_args()
    for attr in ("numbers", "some", "maybe"):
        for name in names(getattr(args, attr, None)):
            if args.what == "sweep" and name not in SWEEP_COLUMNS:
                sys.exit(f"check_outputs.py: no column for {name}")
    args.check(args)
    for text in faults:
        print(f"check_outputs.py: {text}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
