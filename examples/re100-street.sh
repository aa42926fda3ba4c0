#!/usr/bin/env bash
# The vortex street at Re 100 on the default grid, 30000 steps to t = 300: the Strouhal number,
# the mean drag and the lift amplitude in the summary line and in run.json, the forces of every
# step, their chart, and a picture of the vorticity of the last field.
#
# On the default grid the lift starts to swing near t = 80 and the street is periodic from
# about t = 140, so by t = 300 the figures rest on some 24 whole cycles (St 0.154, Cd 1.35,
# Cl ± 0.32). The quick mode stops long before the wake sheds: its summary says "not periodic
# yet" with the reason, and St and the lift amplitude are null.
set -euo pipefail
example=re100-street
source "$(dirname "$0")/common.sh"
batch=$(program VIRURAZ_BATCH viruraz-batch)
enter

steps=30000
grid=()
if [[ $quick == 1 ]]; then
    steps=300
    grid=(--nx 41 --ny 31)
fi

# --plot vorticity: clockwise vorticity from cyan to blue, counter-clockwise from orange to
# red; --scale 2.5 --xo 2500 move the cylinder to the left to show the wake behind it.
run "$batch" --re 100 --steps "$steps" "${grid[@]}" --summary run.json --forces forces.csv \
    --force-plot forces.png --png street.png --plot vorticity --scale 2.5 --xo 2500

# The figures the summary line printed, from the JSON; null only while not periodic yet.
periodic=--numbers
[[ $quick == 0 ]] || periodic=--maybe
check summary run.json --numbers cd_mean,t,steps "$periodic" st,cl_amplitude --ended-by steps
check csv forces.csv --rows "$steps" \
    --columns step,t,cd,cl,cd_pressure,cd_friction,cl_pressure,cl_friction,cm
check png street.png forces.png
echo "$example: run.json, forces.csv, forces.png and street.png are in $PWD"
