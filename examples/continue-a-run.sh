#!/usr/bin/env bash
# A run saved and continued: 2000 steps from rest at Re 100 saved as a result file with the
# history of every step, then 1000 steps more from that file. The clock goes on from the file's
# time, so the second field is at t = 30; the window's Open reads either file.
set -euo pipefail
example=continue-a-run
source "$(dirname "$0")/common.sh"
batch=$(program VIRURAZ_BATCH viruraz-batch)
enter

first=2000 more=1000 nx=61 ny=41
grid=()
if [[ $quick == 1 ]]; then
    first=200 more=100 nx=31 ny=21
    grid=(--nx "$nx" --ny "$ny")
fi

run "$batch" --steps $first "${grid[@]}" --save re100.txt --history re100.csv
# A loaded file keeps its Reynolds number unless --re is given; its node counts must be the
# run's (--nx, --ny).
run "$batch" --load re100.txt --steps $more "${grid[@]}" --save re100-more.txt

# dt 0.01: t = 20 after the first run, 30 after the second.
check result re100.txt --nx $nx --ny $ny --re 100 --t "$(awk "BEGIN{print $first/100}")"
check result re100-more.txt --nx $nx --ny $ny --re 100 \
    --t "$(awk "BEGIN{print ($first+$more)/100}")"
check csv re100.csv --rows $first \
    --columns step,t,err,verdict,pressure_sweeps,momentum_sweeps
echo "$example: re100.txt, re100.csv and re100-more.txt are in $PWD"
