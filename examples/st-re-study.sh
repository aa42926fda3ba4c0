#!/usr/bin/env bash
# A study of the Strouhal number and the mean drag against the Reynolds number with
# viruraz-sweep: Re from 40 to 200 by 20 and 50, 150, 180 besides, each on 61 and 121 nodes
# round the cylinder, 30000 steps (t = 300) each; 22 cases, the costliest first, on every
# core. Then gather: sweep.csv and sweep.json, a row per case with its St, mean Cd and
# lift amplitude, and with matplotlib the charts st-re.png and cd-re.png.
#
# Run again, it resumes: a case that ran to its end with the same command is not run again.
# The quick mode sweeps three Reynolds numbers on two small grids for 200 steps: the wakes do
# not shed yet and St is empty, but every case runs, and is gathered, as in the full study.
set -euo pipefail
example=st-re-study
source "$(dirname "$0")/common.sh"
batch=$(program VIRURAZ_BATCH viruraz-batch)
sweep=$(program VIRURAZ_SWEEP viruraz-sweep)
enter

re=40:200:20,50,150,180 nx=61,121 steps=30000 cases=22
if [[ $quick == 1 ]]; then
    re=40:100:60,70 nx=31,41 steps=200 cases=6
fi

# --batch: the runner this script found, which is the sweep's own when both come from one
# build.
run "$sweep" run --out study --re $re --nx $nx --steps $steps --batch "$batch"
# The run gathers at its end; gather alone collects a study again, e.g. one that Slurm ran.
run "$sweep" gather study

shedding=--some
[[ $quick == 0 ]] || shedding=--maybe
check sweep study --cases $cases --numbers cd_mean "$shedding" st,cl_amplitude
echo "$example: study/sweep.csv and study/sweep.json are in $PWD"
