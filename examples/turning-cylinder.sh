#!/usr/bin/env bash
# A turning cylinder and the onset of shedding, each run started with --kick, the short rotation
# pulse that breaks the mirror symmetry of the impulsive start (the figures begin after it):
# at Re 100 on the default grid with spin 1, the Magnus force (mean Cl < 0 for a
# counter-clockwise turn), the moment that brakes the cylinder (Cm < 0) and the street; at Re 55
# on the fine grid, the growth rate σ of the lift oscillation while it is small, positive above
# the threshold near Re 47.
#
# The quick mode runs a few hundred steps on a small grid: the forces and Cm are there, σ is
# null (too few cycles).
set -euo pipefail
example=turning-cylinder
source "$(dirname "$0")/common.sh"
batch=$(program VIRURAZ_BATCH viruraz-batch)
enter

steps=12000
onset_steps=30000
nx=121
ny=81
gr=1.074
if [[ $quick == 1 ]]; then
    steps=300
    onset_steps=300
    nx=41
    ny=31
    gr=1.155
fi

run "$batch" --re 100 --spin 1 --kick --steps "$steps" --summary spin1.json --forces spin1.csv
run "$batch" --re 55 --nx "$nx" --ny "$ny" --gr "$gr" --kick --steps "$onset_steps" \
    --summary re55.json

check summary spin1.json --numbers cd_mean,t,steps --ended-by steps
check csv spin1.csv --rows "$steps" \
    --columns step,t,cd,cl,cd_pressure,cd_friction,cl_pressure,cl_friction,cm
check summary re55.json --numbers cd_mean,t,steps --ended-by steps
python3 - spin1.json <<'PY'
import json, sys
f = json.load(open(sys.argv[1]))["figures"]
if not (f["cl_mean"] < 0 and f["cm_mean"] < 0):
    sys.exit(f"turning-cylinder: a counter-clockwise turn gave Cl {f['cl_mean']}, Cm {f['cm_mean']}")
PY
echo "$example: spin1.json, spin1.csv and re55.json are in $PWD"
