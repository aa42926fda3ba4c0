"""The Python module against the batch runner: the same steps give the same bits, the fields are
views of the run's own storage, a bad value is refused with the runner's message, and a long
step() lets other threads and Ctrl-C in."""

import gc
import json
import os
import signal
import subprocess
import threading
import time
import tracemalloc
from pathlib import Path

import numpy as np
import pytest
from matplotlib.image import imread

import viruraz

BATCH = os.environ["VIRURAZ_BATCH"]
SMALL = dict(nx=31, ny=21, gr=1.3)  # a grid of a few milliseconds a step


def batch(*args):
    """Runs the batch runner quietly; returns its exit status and its messages."""
    done = subprocess.run([BATCH, "--quiet", *args], capture_output=True, text=True)
    return done.returncode, done.stderr


def batch_args(**kw):
    return [f"--{k.replace('_', '-')}={v}" for k, v in kw.items()]


# -- The same bits as the batch runner -----------------------------------------------------------

@pytest.mark.parametrize("kw, steps", [
    ({}, 120),                                        # the defaults
    (dict(SMALL, re=40, dt=0.02), 250),
    (dict(SMALL, re=200, pressure_sweeps=20, momentum_sweeps=5), 90),
    (dict(SMALL, re=100, threads=2), 150),            # u and v side by side: the same bits
])
def test_steps_give_the_batch_runners_field(tmp_path, kw, steps):
    run = viruraz.Run(**kw)
    # Steps in uneven portions: how they are asked for must not matter.
    for n in (1, steps // 3, steps - 1 - steps // 3):
        run.step(n)
    assert run.steps == steps
    run.save(tmp_path / "python.txt")
    status, err = batch(*batch_args(**kw), f"--steps={steps}", f"--save={tmp_path / 'batch.txt'}",
                        f"--summary={tmp_path / 'summary.json'}")
    assert status == 0, err
    assert (tmp_path / "python.txt").read_bytes() == (tmp_path / "batch.txt").read_bytes()

    # The figures are the summary's, but for the wall time.
    summary = json.loads((tmp_path / "summary.json").read_text())
    assert run.figures() == summary["figures"]
    mine = run.summary()
    for part in (mine, summary):
        del part["run"]["wall_time_s"]
    assert mine == summary


def test_loaded_and_resumed_runs_go_on_as_the_runners_do(tmp_path):
    status, err = batch(*batch_args(**SMALL), "--steps=60", f"--save={tmp_path / 'half.txt'}",
                        f"--checkpoint={tmp_path / 'half.ck'}")
    assert status == 0, err

    loaded = viruraz.Run.load(str(tmp_path / "half.txt"), **SMALL, re=150)
    assert any("restart" in m for m in loaded.messages)
    loaded.step(40)
    loaded.save(tmp_path / "loaded_py.txt")
    status, err = batch(*batch_args(**SMALL), "--re=150", f"--load={tmp_path / 'half.txt'}",
                        "--steps=40", f"--save={tmp_path / 'loaded_batch.txt'}")
    assert status == 0, err
    assert (tmp_path / "loaded_py.txt").read_bytes() == (tmp_path / "loaded_batch.txt").read_bytes()

    resumed = viruraz.Run.resume(str(tmp_path / "half.ck"))
    assert resumed.steps == 60
    resumed.step(40)
    resumed.save(tmp_path / "resumed_py.txt")
    status, err = batch(*batch_args(**SMALL), "--steps=100", f"--save={tmp_path / 'whole.txt'}")
    assert status == 0, err
    assert (tmp_path / "resumed_py.txt").read_bytes() == (tmp_path / "whole.txt").read_bytes()
    # Finished, it writes the outputs of the run it goes on from, as --resume would.
    resumed.finish()
    assert (tmp_path / "half.txt").read_bytes() == (tmp_path / "whole.txt").read_bytes()
    assert any("100 steps" in m for m in resumed.messages)
    with pytest.raises(RuntimeError, match="finished"):
        resumed.step()


def test_history_forces_and_probe_are_the_runners(tmp_path):
    run = viruraz.Run(**SMALL)
    run.step(50)
    status, err = batch(*batch_args(**SMALL), "--steps=50", f"--forces={tmp_path / 'f.csv'}",
                        f"--history={tmp_path / 'h.csv'}", "--probe=2,0.5")
    assert status == 0, err
    forces_rows = (tmp_path / "f.csv").read_text().splitlines()
    columns = forces_rows[0].split(",")
    forces = {c: [row.split(",")[k] for row in forces_rows[1:]] for k, c in enumerate(columns)}
    history = np.genfromtxt(tmp_path / "h.csv", delimiter=",", names=True, dtype=None,
                            encoding="utf-8")
    h = run.history
    assert len(h["t"]) == 50
    assert [str(k) for k in h["step"]] == forces["step"]
    # The forces file has ten digits of each coefficient.
    for key in ("cd", "cl", "cd_pressure", "cd_friction", "cl_pressure", "cl_friction"):
        assert [f"{c:.10g}" for c in h[key]] == forces[key], key
    for key in ("t", "err", "pressure_sweeps", "momentum_sweeps"):
        np.testing.assert_array_equal(h[key], history[key], err_msg=key)
    assert run.forces() == {k: h[k][-1] for k in run.forces()}
    probe = run.probe(2, 0.5)
    assert (probe["u"], probe["v"], probe["p"]) == (history["u_x2_y05"][-1],
                                                    history["v_x2_y05"][-1],
                                                    history["p_x2_y05"][-1])


# -- The fields as views -------------------------------------------------------------------------

def address(a):
    return a.__array_interface__["data"][0]


def test_fields_are_read_only_views_that_keep_the_run_alive():
    run = viruraz.Run(**SMALL)
    views = {name: getattr(run, name) for name in ("u", "v", "p", "x", "y")}
    for name, a in views.items():
        assert a.shape == (21, 31), name
        assert not a.flags.owndata and not a.flags.writeable, name
        assert a.base is run, name
        assert address(getattr(run, name)) == address(a), name  # no copy at each reading
        with pytest.raises(ValueError):
            a[0, 0] = 1.0
    # Node (i, j) is [i - 1, j - 1]: ring 1 is the wall, of radius 0.5; ray 1 lies on +x.
    np.testing.assert_allclose(np.hypot(views["x"][0], views["y"][0]), 0.5, rtol=1e-12)
    assert views["x"][0, 0] > 0 and abs(views["y"][0, 0]) < 1e-12
    assert np.all(np.hypot(views["x"][-1], views["y"][-1]) > np.hypot(views["x"][1], views["y"][1]))

    before = views["u"].copy()
    run.step(3)
    assert not np.array_equal(views["u"], before)  # the view sees the new step
    after = views["u"].copy()
    del run
    gc.collect()
    np.testing.assert_array_equal(views["u"], after)  # the run lives on in its views


def test_reading_the_views_copies_nothing():
    run = viruraz.Run()
    field_bytes = 41 * 61 * 8
    tracemalloc.start()  # NumPy reports the data it allocates to tracemalloc
    views = [getattr(run, name) for _ in range(200) for name in ("u", "v", "p", "x", "y")]
    taken, _ = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    # A thousand views take their array objects (some hundred bytes each), not the 20 MB of a
    # copy each.
    assert len(views) == 1000 and taken < 1000 * field_bytes / 50, taken
    vorticity = run.vorticity  # computed: a field of its own
    assert vorticity.nbytes == field_bytes


def test_vorticity_is_a_fresh_array_of_the_field():
    run = viruraz.Run(**SMALL)
    run.step(20)
    w = run.vorticity
    assert w.shape == (21, 31) and w.flags.owndata
    np.testing.assert_array_equal(w[:, 0], w[:, -1])  # ray nx is ray 1
    assert np.abs(w[0]).max() > 1  # the wall's vorticity of an impulsive start


# -- Refusals ------------------------------------------------------------------------------------

@pytest.mark.parametrize("kw", [
    dict(nx=3), dict(ny=600), dict(re=0), dict(re=float("nan")), dict(dt=-0.01),
    dict(dt="x"), dict(gr=0.5), dict(gr=1.5, ny=200), dict(pressure_sweeps=0), dict(threads=0),
])
def test_bad_values_are_refused_with_the_runners_message(kw):
    with pytest.raises(ValueError) as refused:
        viruraz.Run(**kw)
    status, err = batch(*batch_args(**kw), "--steps=0")
    assert status == 2
    assert err.strip() == f"viruraz-batch: {refused.value}"


@pytest.mark.parametrize("kw, exception, says", [
    (dict(re=True), ValueError, "--re must be a number, not bool"),
    (dict(nx=None), ValueError, "--nx must be a number, not NoneType"),
    (dict(steps=10), TypeError, "unexpected keyword argument 'steps'"),
])
def test_keywords_that_are_no_option_are_refused(kw, exception, says):
    with pytest.raises(exception, match=says):
        viruraz.Run(**kw)


def test_bad_files_and_outputs_are_refused_with_the_file_named(tmp_path):
    with pytest.raises(ValueError, match="cannot load /dev/zero"):
        viruraz.Run.load("/dev/zero")
    with pytest.raises(ValueError, match="no such file"):
        viruraz.Run.resume(str(tmp_path / "missing.ck"))
    run = viruraz.Run(**SMALL)
    with pytest.raises(ValueError, match="--plot"):
        run.png(str(tmp_path / "a.png"), plot="streamlines")
    with pytest.raises(ValueError, match="--scale"):
        run.png(str(tmp_path / "a.png"), scale=0)
    with pytest.raises(RuntimeError, match="no_such_folder"):
        run.save(tmp_path / "no_such_folder" / "a.txt")
    with pytest.raises(ValueError, match="count of steps"):
        run.step(-1)
    assert list(tmp_path.iterdir()) == []


def test_an_overflowed_run_says_so_and_writes_no_field(tmp_path):
    run = viruraz.Run(**SMALL, dt=5, re=1e6)
    verdict = run.step(1000)
    assert verdict == "overflow" and run.steps < 1000
    with pytest.raises(RuntimeError, match="overflowed"):
        run.step()
    with pytest.raises(RuntimeError, match="overflowed"):
        run.save(tmp_path / "nan.txt")
    assert run.figures()["nearly_steady"] is False or run.figures()["nearly_steady"] is None
    assert not (tmp_path / "nan.txt").exists()


# -- Pictures and VTK files ----------------------------------------------------------------------

def test_pictures_and_vtk_files(tmp_path):
    run = viruraz.Run(**SMALL)
    run.step(10)
    run.png(tmp_path / "v.png", plot="vorticity")
    assert (tmp_path / "v.png").read_bytes().startswith(b"\x89PNG\r\n\x1a\n")
    assert run._repr_png_().startswith(b"\x89PNG\r\n\x1a\n")
    status, err = batch(*batch_args(**SMALL), "--steps=10", "--plot=vorticity",
                        f"--png={tmp_path / 'batch.png'}")
    assert status == 0, err
    (tmp_path / "python.png").write_bytes(run.png_bytes(plot="vorticity"))
    np.testing.assert_array_equal(imread(tmp_path / "python.png"), imread(tmp_path / "batch.png"))

    (tmp_path / "vtk").mkdir()
    run.vtk(tmp_path / "vtk")
    assert sorted(p.name for p in (tmp_path / "vtk").iterdir()) == [
        "field_000010.vts", "fields.pvd", "wall.vtp"]


# -- The interpreter while it computes -----------------------------------------------------------

def test_other_threads_run_while_it_steps():
    run = viruraz.Run()
    ticks = 0
    stop = threading.Event()

    def count():
        nonlocal ticks
        while not stop.is_set():
            ticks += 1
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    start = time.monotonic()
    run.step(1500)
    took = time.monotonic() - start
    stop.set()
    counter.join()
    # With the GIL held for the whole call the counter would be stuck near 0.
    assert ticks > 0.2 * took / 0.001 / 5, (ticks, took)


def test_ctrl_c_stops_between_steps_and_the_run_goes_on():
    run = viruraz.Run()
    threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
    with pytest.raises(KeyboardInterrupt):
        run.step(10 ** 9)
    made = run.steps
    assert 0 < made < 10 ** 9
    run.step(2)
    assert run.steps == made + 2
