#!/usr/bin/env bash
# The flow at Re 100 as VTK files for ParaView: a grid file every 100 steps listed with its
# time in fields.pvd, and the wall ring with Cp and the wall shear in wall.vtp; then a result
# file (written as in continue-a-run.sh) converted into one grid file.
#
# In ParaView: File → Open → run/fields.pvd, Apply, and colour by vorticity, pressure, speed
# or velocity; open run/wall.vtp and Plot Data with angle as the X array for Cp round the
# cylinder.
set -euo pipefail
example=paraview-vtk
source "$(dirname "$0")/common.sh"
batch=$(program VIRURAZ_BATCH viruraz-batch)
enter

steps=15000 saved=2000 nx=61 ny=41
grid=()
if [[ $quick == 1 ]]; then
    steps=200 saved=20 nx=31 ny=21
    grid=(--nx "$nx" --ny "$ny")
fi

# The runner makes the folders run and converted.
run "$batch" --re 100 --steps "$steps" "${grid[@]}" --vtk run --vtk-every 100

# The result file of the batch runner's walkthrough, converted: --steps 0 computes nothing, the
# field of the file is read, checked and written as one grid file at the file's time.
run "$batch" --steps "$saved" "${grid[@]}" --save re100.txt --history re100.csv
run "$batch" --steps 0 "${grid[@]}" --load re100.txt --vtk converted

# A grid file every 100 steps, the last at t = steps · dt (dt 0.01).
check vtk run --nx $nx --ny $ny --steps "100:$steps:100" --t "$(awk "BEGIN{print $steps/100}")" \
    --wall
check vtk converted --nx $nx --ny $ny --steps 0 --t "$(awk "BEGIN{print $saved/100}")" --wall
echo "$example: run/fields.pvd, run/wall.vtp and converted/fields.pvd are in $PWD"
