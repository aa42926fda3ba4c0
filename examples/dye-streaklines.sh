#!/usr/bin/env bash
# Dye in the vortex street at Re 100: particles released near the cylinder's shoulders and from a
# rake upstream, carried by the flow and drawn as dots coloured by their age (viridis, the same
# ages 0 to 10 in every frame), a frame every 200 steps and a picture of the last field, each
# with its colour bar. By t = 200 the dye from the shoulders has rolled up into the two rows of
# the street. The quick mode stops long before the wake sheds: the dye is still two bubbles.
set -euo pipefail
example=dye-streaklines
source "$(dirname "$0")/common.sh"
batch=$(program VIRURAZ_BATCH viruraz-batch)
enter

steps=20000
grid=()
if [[ $quick == 1 ]]; then
    steps=400
    grid=(--nx 41 --ny 31)
fi

run "$batch" --re 100 --steps "$steps" "${grid[@]}" --plot dye --scale 2.5 --xo 2500 \
    --png dye.png --frames dye --frame-every 200 --colours viridis --colour-range 0,10

check png dye.png dye/frame_000200.png "dye/frame_$(printf %06d "$steps").png"
echo "$example: dye.png and the frames in dye/ are in $PWD"
