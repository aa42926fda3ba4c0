"""The impulsively started flow past a circular cylinder, computed step by step.

    >>> import viruraz
    >>> run = viruraz.Run(re=100)
    >>> run.step(1000)
    'running'
    >>> run.u.shape            # (ny, nx): ring i = 1 (the wall) .. ny, ray j = 1 .. nx
    (41, 61)

A Run takes the batch runner's options as keywords (nx, ny, re, dt, gr, pressure_sweeps,
momentum_sweeps, threads) and refuses a bad value with the runner's message, as ValueError. Its fields
u, v, p, x and y are read-only NumPy views of the run's own storage (no copy); they show the new
values after each step() and keep the run alive. vorticity is computed when it is read.
"""

from ._core import Run, __version__

__all__ = ["Run", "__version__"]
