#!/usr/bin/env bash
# The velocity and pressure at two points of the wake, every step of the vortex street at
# Re 100: (2, 0.5), one diameter and a half behind the cylinder's rear and half a diameter off
# the axis, and (5, 0) on the axis further down. Each point adds its columns u_xX_yY,
# v_xX_yY and p_xX_yY to the history, interpolated in the grid cell that holds it.
#
# The quick mode keeps the default rings (the outer ring must lie beyond x = 5) with fewer
# nodes round the cylinder.
set -euo pipefail
example=re100-probes
source "$(dirname "$0")/common.sh"
batch=$(program VIRURAZ_BATCH viruraz-batch)
enter

steps=30000
grid=()
if [[ $quick == 1 ]]; then
    steps=300
    grid=(--nx 31)
fi

run "$batch" --re 100 --steps "$steps" "${grid[@]}" --history history.csv --probe 2,0.5 \
    --probe 5,0

check csv history.csv --rows "$steps" \
    --columns step,t,err,verdict,u_x2_y0.5,v_x2_y0.5,p_x2_y0.5,u_x5_y0,v_x5_y0,p_x5_y0
echo "$example: history.csv is in $PWD"
