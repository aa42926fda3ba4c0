#!/usr/bin/env bash
# The steady wake at Re 40, run until it no longer changes: the drag, the length of the
# recirculation bubble behind the cylinder and the two separation angles from the summary, and
# the pressure and shear along the wall.
#
# --until-steady ends the run once the means of Cd and Cl over its last 10 time units differ
# from those over the 10 before by at most 1e-4 and the bubble length by at most 1e-3; --steps
# stays the limit. On the default grid that is near t = 43 (L/D 2.10, separation 53.7°). The
# quick mode takes a coarser grid on a smaller domain and a longer step, which settle
# sooner (near t = 26, after 1700 steps).
set -euo pipefail
example=re40-steady-wake
source "$(dirname "$0")/common.sh"
batch=$(program VIRURAZ_BATCH viruraz-batch)
enter

steps=15000
grid=()
if [[ $quick == 1 ]]; then
    steps=4000
    grid=(--nx 31 --ny 31 --dt 0.015)
fi

run "$batch" --re 40 --steps "$steps" "${grid[@]}" --until-steady --summary re40.json \
    --surface re40-wall.csv

# A run that hit --steps has not settled: its figures are then not the steady wake's.
check summary re40.json --ended-by steady,converged \
    --numbers steady_cd,recirculation_length,separation_upper,separation_lower
# The wall from the rear stagnation point round the cylinder, at the end and as means over the
# last half of the run; one row per node of the wall ring.
nx=61
[[ $quick == 0 ]] || nx=31
check csv re40-wall.csv --rows $((nx - 1)) \
    --columns angle,cp,wall_shear,cp_mean,wall_shear_mean
echo "$example: re40.json and re40-wall.csv are in $PWD"
