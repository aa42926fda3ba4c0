#!/usr/bin/python3
"""The --vtk files of viruraz-batch read by VTK itself (Debian's python3-vtk9): the grid files
by vtkXMLStructuredGridReader, the wall by vtkXMLPolyDataReader, the collection as XML with
every file it lists opened and its time checked. Values are compared with the result file of
the same step to the last bit.

Usage: vtk_read_test.py --batch build/bin/viruraz-batch [unittest options]
"""
import argparse
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

try:
    from vtkmodules.vtkCommonCore import VTK_DOUBLE
    from vtkmodules.vtkFiltersCore import vtkCleanPolyData
    from vtkmodules.vtkFiltersGeometry import vtkGeometryFilter
    from vtkmodules.vtkIOImage import vtkPNGReader
    from vtkmodules.vtkIOXML import vtkXMLPolyDataReader, vtkXMLStructuredGridReader
except ImportError as e:  # a clear word instead of a stack of import errors
    sys.exit(f"vtk_read_test.py: VTK for Python is missing ({e}); install python3-vtk9")

BATCH = None
PICTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                       "vtk_picture.py")
NX, NY = 31, 21
COUNTS = ["--nx", str(NX), "--ny", str(NY)]


def run(args, cwd, check=True):
    done = subprocess.run([BATCH, "--quiet", *args], cwd=cwd, capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"viruraz-batch {' '.join(args)} ended with {done.returncode}: "
                             f"{done.stderr}")
    return done


def read_result(path):
    """Header (nx, ny, t, re) and {(i, j): (u, v, p)} of a result file."""
    with open(path) as f:
        nx, ny, t, re = f.readline().split(",")
        nodes = {}
        for i in range(1, int(ny) + 1):
            for j in range(1, int(nx) + 1):
                nodes[i, j] = tuple(float(x) for x in f.readline().split())
    return (int(nx), int(ny), float(t), float(re)), nodes


def read_grid(path):
    reader = vtkXMLStructuredGridReader()
    reader.SetFileName(path)
    reader.Update()
    if reader.GetErrorCode() != 0:
        raise AssertionError(f"{path}: the reader failed")
    return reader.GetOutput()


def time_value(data):
    return data.GetFieldData().GetArray("TimeValue").GetValue(0)


def history_times(path):
    with open(path) as f:
        head = f.readline().strip().split(",")
        rows = [dict(zip(head, line.strip().split(","))) for line in f]
    return {int(r["step"]): float(r["t"]) for r in rows}


def index(i, j):
    """VTK's point id of node (i, j): ξ (j) varies fastest."""
    return (i - 1) * NX + (j - 1)


# Nodes looked at: the wall, the outer ring, both sides of the seam, the rear axis.
NODES = [(1, 1), (1, NX), (2, 2), (2, NX - 1), (NY // 2, (NX + 1) // 2), (NY - 1, NX),
         (NY, 1), (NY, 7)]


class VtkFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory(prefix="viruraz-vtk-")
        cls.work = cls.scratch.name
        os.mkdir(os.path.join(cls.work, "run"))
        os.mkdir(os.path.join(cls.work, "conv"))
        # 20 steps with a file every 10, the field saved at the end; the same run stopped at
        # step 10 gives the result file of the first file (the run is deterministic).
        run([*COUNTS, "--steps", "20", "--vtk", "run", "--vtk-every", "10", "--save", "r20.txt",
             "--history", "h.csv", "--surface", "wall.csv"], cls.work)
        run([*COUNTS, "--steps", "10", "--save", "r10.txt"], cls.work)
        run([*COUNTS, "--steps", "0", "--load", "r20.txt", "--vtk", "conv"], cls.work)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def check_against_result(self, vts, result):
        (nx, ny, t, _), nodes = read_result(self.path(result))
        g = read_grid(self.path(vts))
        self.assertEqual(g.GetNumberOfPoints(), nx * ny)
        self.assertEqual(g.GetDimensions(), (nx, ny, 1))
        self.assertEqual(g.GetNumberOfCells(), (nx - 1) * (ny - 1))
        pd = g.GetPointData()
        names = [pd.GetArrayName(k) for k in range(pd.GetNumberOfArrays())]
        self.assertEqual(names, ["velocity", "pressure", "vorticity", "speed"])
        self.assertEqual(pd.GetVectors().GetName(), "velocity")
        self.assertEqual(pd.GetScalars().GetName(), "pressure")
        for name in names:
            self.assertEqual(pd.GetArray(name).GetDataType(), VTK_DOUBLE, name)
        self.assertEqual(pd.GetArray("velocity").GetNumberOfComponents(), 3)
        self.assertEqual(time_value(g), t)
        velocity, pressure, speed = (pd.GetArray(n) for n in ("velocity", "pressure", "speed"))
        for i, j in NODES:
            with self.subTest(node=(i, j)):
                u, v, p = nodes[i, j]
                k = index(i, j)
                self.assertEqual(velocity.GetTuple3(k), (u, v, 0.0))  # exact, bit for bit
                self.assertEqual(pressure.GetValue(k), p)
                self.assertEqual(speed.GetValue(k), math.sqrt(v * v + u * u))
        return g

    def test_grid_files_hold_the_result_file_values(self):
        for vts, result in [("run/field_000010.vts", "r10.txt"),
                            ("run/field_000020.vts", "r20.txt"),
                            ("conv/field_000000.vts", "r20.txt")]:
            with self.subTest(file=vts):
                self.check_against_result(vts, result)

    def test_points_are_the_ogrid_and_the_seam_closes(self):
        g = read_grid(self.path("run/field_000020.vts"))
        for i in range(1, NY + 1):
            self.assertEqual(g.GetPoint(index(i, NX)), g.GetPoint(index(i, 1)))
            radius = math.hypot(*g.GetPoint(index(i, 1))[:2])
            for j in (2, NX // 2, NX - 1):
                x, y, z = g.GetPoint(index(i, j))
                self.assertAlmostEqual(math.hypot(x, y), radius, delta=1e-12 * radius)
                self.assertEqual(z, 0.0)
        self.assertEqual(g.GetPoint(index(1, 1)), (0.5, 0.0, 0.0))
        # Ray j lies at the angle (j − 1)·2π/(nx − 1), counter-clockwise.
        for j in (4, (NX + 1) // 2 - 1):
            x, y, _ = g.GetPoint(index(1, j))
            self.assertAlmostEqual(math.atan2(y, x), (j - 1) * 2 * math.pi / (NX - 1),
                                   delta=1e-12)

    def test_merging_points_closes_the_ring_into_one_surface(self):
        # What ParaView's Clean does: coincident points merged, with no tolerance at all.
        surface = vtkGeometryFilter()
        surface.SetInputData(read_grid(self.path("run/field_000020.vts")))
        clean = vtkCleanPolyData()
        clean.SetInputConnection(surface.GetOutputPort())
        clean.SetTolerance(0.0)
        clean.PointMergingOn()
        clean.Update()
        ring = clean.GetOutput()
        self.assertEqual(ring.GetNumberOfPoints(), (NX - 1) * NY)  # the seam column merged
        self.assertEqual(ring.GetNumberOfPolys(), (NX - 1) * (NY - 1))  # every cell once

    def test_vorticity_is_the_curl_of_the_velocity_on_the_grid(self):
        g = read_grid(self.path("run/field_000020.vts"))
        vel = g.GetPointData().GetArray("velocity")
        w = g.GetPointData().GetArray("vorticity")

        def at(i, j):
            return g.GetPoint(index(i, j)), vel.GetTuple3(index(i, j))

        biggest = max(abs(w.GetValue(k)) for k in range(g.GetNumberOfPoints()))
        self.assertGreater(biggest, 1.0)  # the boundary layer has formed
        for i, j in [(2, 2), (3, NX), (NY // 2, 5), (NY - 1, NX // 3)]:
            jp = 2 if j == NX else j + 1  # ray nx is ray 1: the next one is ray 2
            (xp, yp, _), (up, vp, _) = at(i, jp)
            (xm, ym, _), (um, vm, _) = at(i, j - 1)
            (xn, yn, _), (un, vn, _) = at(i + 1, j)
            (xs, ys, _), (us, vs, _) = at(i - 1, j)
            xxi, yxi, uxi, vxi = (xp - xm) / 2, (yp - ym) / 2, (up - um) / 2, (vp - vm) / 2
            xet, yet, uet, vet = (xn - xs) / 2, (yn - ys) / 2, (un - us) / 2, (vn - vs) / 2
            want = (yet * vxi - yxi * vet - xxi * uet + xet * uxi) / (xxi * yet - xet * yxi)
            with self.subTest(node=(i, j)):
                self.assertAlmostEqual(w.GetValue(index(i, j)), want, delta=1e-9 * biggest)
        # Column 1 and column nx are one node.
        for i in range(1, NY + 1):
            self.assertEqual(w.GetValue(index(i, 1)), w.GetValue(index(i, NX)))

    def check_collection(self, folder, want_steps, times):
        tree = ET.parse(self.path(folder, "fields.pvd"))
        root = tree.getroot()
        self.assertEqual(root.get("type"), "Collection")
        sets = root.findall("./Collection/DataSet")
        self.assertEqual([d.get("file") for d in sets],
                         [f"field_{s:06d}.vts" for s in want_steps])
        for d, step in zip(sets, want_steps):
            g = read_grid(self.path(folder, d.get("file")))
            self.assertEqual(g.GetDimensions(), (NX, NY, 1))
            self.assertEqual(float(d.get("timestep")), time_value(g))
            if times is not None:
                self.assertEqual(float(d.get("timestep")), times[step])

    def test_collection_lists_every_file_with_its_time(self):
        self.check_collection("run", [10, 20], history_times(self.path("h.csv")))
        (_, _, t, _), _ = read_result(self.path("r20.txt"))
        self.check_collection("conv", [0], {0: t})

    def test_wall_is_a_closed_polyline_with_cp_and_shear(self):
        reader = vtkXMLPolyDataReader()
        reader.SetFileName(self.path("run", "wall.vtp"))
        reader.Update()
        wall = reader.GetOutput()
        self.assertEqual(wall.GetNumberOfPoints(), NX - 1)
        self.assertEqual(wall.GetNumberOfLines(), 1)
        ids = wall.GetCell(0).GetPointIds()
        self.assertEqual([ids.GetId(k) for k in range(ids.GetNumberOfIds())],
                         [*range(NX - 1), 0])
        pd = wall.GetPointData()
        for k in range(NX - 1):
            x, y, _ = wall.GetPoint(k)
            self.assertAlmostEqual(math.hypot(x, y), 0.5, delta=1e-15)
        # The CSV of the same wall, written with 10 significant digits.
        with open(self.path("wall.csv")) as f:
            head = f.readline().strip().split(",")
            rows = [dict(zip(head, map(float, line.split(",")))) for line in f]
        self.assertEqual(len(rows), NX - 1)
        for k, row in enumerate(rows):
            for array, column in [("cp", "cp"), ("wall_shear", "wall_shear"), ("angle", "angle")]:
                got = pd.GetArray(array).GetValue(k)
                self.assertAlmostEqual(got, row[column], delta=1e-9 * max(1.0, abs(got)))
        self.assertEqual(time_value(wall), history_times(self.path("h.csv"))[20])

    def test_killed_run_leaves_a_valid_collection(self):
        folder = self.path("killed")
        os.mkdir(folder)
        proc = subprocess.Popen([BATCH, "--quiet", *COUNTS, "--steps", "100000", "--vtk",
                                 "killed", "--vtk-every", "3"], cwd=self.work,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                names = os.listdir(folder)
                if sum(n.endswith(".vts") for n in names) >= 5:
                    break
                time.sleep(0.01)
        finally:
            proc.send_signal(signal.SIGKILL)  # no chance to tidy up
            proc.wait()
        root = ET.parse(os.path.join(folder, "fields.pvd")).getroot()
        sets = root.findall("./Collection/DataSet")
        self.assertGreaterEqual(len(sets), 4)
        for d in sets:
            g = read_grid(os.path.join(folder, d.get("file")))
            self.assertEqual(g.GetNumberOfPoints(), NX * NY)
            self.assertEqual(float(d.get("timestep")), time_value(g))

    @unittest.skipUnless(os.environ.get("DISPLAY") or shutil.which("xvfb-run"),
                         "Debian's VTK renders through X: needs a display or xvfb-run")
    def test_picture_script_draws_a_grid_file(self):
        command = ["/usr/bin/python3", PICTURE, "run/field_000020.vts", "picture.png",
                   "--size", "320x200", "--centre", "0,0", "--height", "2"]
        if not os.environ.get("DISPLAY"):
            command = ["xvfb-run", "-a", *command]
        done = subprocess.run(command, cwd=self.work, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        png = vtkPNGReader()
        png.SetFileName(self.path("picture.png"))
        png.Update()
        image = png.GetOutput()
        self.assertEqual(image.GetDimensions(), (320, 200, 1))
        # Not one flat colour: the field, the grid lines and the hole of the cylinder.
        pixels = image.GetPointData().GetScalars()
        colours = {pixels.GetTuple(k) for k in range(0, 320 * 200, 7)}
        self.assertGreater(len(colours), 50)

    def test_bad_folder_is_refused_before_the_run(self):
        with open(self.path("plain"), "w") as f:
            f.write("x")
        for folder, why in [("plain", "cannot make the --vtk folder plain: Not a directory"),
                            ("plain/below", "cannot make the --vtk folder plain/below")]:
            with self.subTest(folder=folder):
                done = run([*COUNTS, "--steps", "5", "--vtk", folder, "--save", "bad.txt"],
                           self.work, check=False)
                self.assertEqual(done.returncode, 2)
                self.assertIn(why, done.stderr)
                self.assertFalse(os.path.exists(self.path("bad.txt")))

    def test_missing_folder_is_made_with_its_parents(self):
        run([*COUNTS, "--steps", "5", "--vtk", "made/below"], self.work)
        self.assertIn("fields.pvd", os.listdir(self.path("made/below")))

    def test_vtk_every_needs_a_folder_and_a_positive_count(self):
        for args, why in [(["--vtk-every", "5"], "--vtk-every needs --vtk DIR"),
                          (["--vtk", "run", "--vtk-every", "0"], "--vtk-every must be"),
                          (["--vtk", ""], "--vtk needs a folder")]:
            with self.subTest(args=args):
                done = run([*COUNTS, "--steps", "1", *args], self.work, check=False)
                self.assertEqual(done.returncode, 2)
                self.assertIn(why, done.stderr)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--batch", required=True, help="the viruraz-batch executable")
    args, rest = parser.parse_known_args()
    BATCH = os.path.abspath(args.batch)
    unittest.main(argv=[sys.argv[0], *rest])
