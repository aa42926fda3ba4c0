"""Runs the tool: python3 -m viruraz_sweep, or this file by its path (a Slurm task and the
plots through the system's Python start it so, wherever the package lies)."""

import os
import sys

sys.dont_write_bytecode = True  # as the launcher: nothing written beside the installed package
if not __package__:
    # Started by its path: the folder that holds the package, not the package itself, is where
    # Python looks for it (the package's modules are not top-level modules).
    sys.path[0] = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))

from viruraz_sweep.cli import main  # noqa: E402

sys.exit(main())
