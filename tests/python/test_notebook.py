"""The README's notebook runs from its first cell to its last (its own assert compares the St of
the lift's spectrum with the run's), so it cannot rot."""

import os
from pathlib import Path

import nbformat
from nbclient import NotebookClient

NOTEBOOK = Path(os.environ["VIRURAZ_SOURCE_DIR"]) / "examples" / "notebooks" / "vortex-street.ipynb"


def test_the_vortex_street_notebook_runs(tmp_path):
    nb = nbformat.read(NOTEBOOK, as_version=4)
    # The kernel inherits this process's environment: the module's folder and no display.
    NotebookClient(nb, timeout=600, kernel_name="python3",
                   resources={"metadata": {"path": str(tmp_path)}}).execute()
    outputs = [o for cell in nb.cells if cell.cell_type == "code" for o in cell.outputs]
    assert not [o for o in outputs if o.output_type == "error"]
    # The run shows itself as a picture, and matplotlib drew the two figures.
    pictures = [o for o in outputs if "image/png" in o.get("data", {})]
    assert len(pictures) >= 3
    said = "".join(o.get("text", "") for o in outputs if o.output_type == "stream")
    assert "St measured by the run" in said
