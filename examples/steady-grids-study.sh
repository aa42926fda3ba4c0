#!/usr/bin/env bash
# The steady wakes at Re 20 and 40 on two grids at once, each run until steady: a coarse grid
# (61 × 41 nodes, the default) and a fine one (121 × 81, growth ratio 1.074, reaching 20
# diameters out). A grid is a set of options that change together, named by its label in the
# case folders (re20-coarse-steps15000 ...); every grid names the same options. The options
# after -- go to every case unchanged.
#
# The quick mode runs two small grids for 400 steps: the same four cases, far from steady.
set -euo pipefail
example=steady-grids-study
source "$(dirname "$0")/common.sh"
batch=$(program VIRURAZ_BATCH viruraz-batch)
sweep=$(program VIRURAZ_SWEEP viruraz-sweep)
enter

coarse=label=coarse,nx=61,ny=41,gr=1.155 fine=label=fine,nx=121,ny=81,gr=1.074 steps=15000
if [[ $quick == 1 ]]; then
    coarse=label=coarse,nx=31,ny=21,gr=1.155 fine=label=fine,nx=41,ny=31,gr=1.074 steps=400
fi

run "$sweep" run --out study --re 20,40 --grid $coarse --grid $fine --steps $steps \
    --batch "$batch" -- --until-steady

# The wake's figures, null in the quick mode while the flow is still attached.
wake=--numbers
[[ $quick == 0 ]] || wake=--maybe
check sweep study --cases 4 --labels coarse,fine --numbers steady_cd \
    "$wake" recirculation_length,separation_upper,separation_lower
echo "$example: study/sweep.csv and study/sweep.json are in $PWD"
