#!/usr/bin/env bash
# The vortex street at Re 100, t = 300, drawn by VTK itself from the runner's grid file: the
# vorticity from blue (clockwise) to red with the grid lines over it, as in the README.
#
# It needs Debian's python3-vtk9, which renders through X even offscreen: without a display it
# draws on Xvfb (xvfb-run). Without either it says so and ends with status 77 (skipped).
set -euo pipefail
example=vtk-picture
source "$(dirname "$0")/common.sh"
batch=$(program VIRURAZ_BATCH viruraz-batch)
picture=$(readlink -f "${VIRURAZ_VTK_PICTURE:-$examples_dir/../scripts/vtk_picture.py}")

if ! /usr/bin/python3 -c 'import vtkmodules.vtkRenderingOpenGL2' 2>/dev/null; then
    echo "$example: VTK for Python is missing (Debian's python3-vtk9); skipped" >&2
    exit 77
fi
x=()
if [[ -z ${DISPLAY:-} ]]; then
    command -v xvfb-run >/dev/null || {
        echo "$example: no display and no xvfb-run (Debian's xvfb); skipped" >&2
        exit 77
    }
    x=(xvfb-run -a)
fi
enter

steps=30000
grid=()
if [[ $quick == 1 ]]; then
    steps=200
    grid=(--nx 31)
fi

# One grid file only, that of the last step, in the folder run (the runner makes it).
run "$batch" --re 100 --steps $steps "${grid[@]}" --vtk run --vtk-every $steps
field=run/$(printf 'field_%06d.vts' $steps)
run "${x[@]}" /usr/bin/python3 "$picture" "$field" vtk-vorticity.png

check vtk run --steps $steps --wall
check png vtk-vorticity.png
echo "$example: vtk-vorticity.png is in $PWD"
