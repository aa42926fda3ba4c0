#!/usr/bin/env bash
# A study written as a file (examples/study.toml): listed first, the cases with the runner's
# command line of each, without running them; then run, and gathered. The steady wakes at
# Re 20 and 40 and the periodic ones from 60 to 200 on the 20-diameter fine grid: 10 cases,
# each writing summary.json, forces.csv and surface.csv.
#
# The quick mode runs a copy of the file with a small grid, fewer steps and fewer Reynolds
# numbers, its two tables otherwise as they are.
set -euo pipefail
example=study-file
source "$(dirname "$0")/common.sh"
batch=$(program VIRURAZ_BATCH viruraz-batch)
sweep=$(program VIRURAZ_SWEEP viruraz-sweep)
enter

cp "$examples_dir/study.toml" study.toml
cases=10
if [[ $quick == 1 ]]; then
    sed -i -e 's/nx = 121, ny = 81/nx = 41, ny = 31/' -e 's/steps = [0-9]*/steps = 200/' \
        -e 's/"60:200:20"/"60:100:40"/' study.toml
    cases=4
fi

run "$sweep" list --study study.toml
run "$sweep" run --out study --study study.toml --batch "$batch"

check sweep study --cases $cases --labels fine20 --numbers cd_mean --maybe st
for summary in study/*/surface.csv; do
    check csv "$summary" --columns angle,cp,wall_shear,cp_mean,wall_shear_mean
done
echo "$example: study/sweep.csv and study/sweep.json are in $PWD"
