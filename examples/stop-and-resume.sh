#!/usr/bin/env bash
# A long run stopped and resumed to the same bits: the street at Re 100 with a checkpoint every
# 1000 steps, stopped part-way (here by SIGINT, as Ctrl-C, a time limit or a preemption would),
# then resumed from its checkpoint to the end. The resumed run's outputs are those of a run that
# never stopped; the summary counts the resume.
set -euo pipefail
example=stop-and-resume
source "$(dirname "$0")/common.sh"
batch=$(program VIRURAZ_BATCH viruraz-batch)
enter

steps=30000 grid=()
if [[ $quick == 1 ]]; then
    steps=3000 grid=(--nx 31 --ny 21)
fi
rm -f re100.ck

echo "\$ $(basename "$batch") --steps $steps ${grid[*]} --forces forces.csv --summary summary.json --checkpoint re100.ck --checkpoint-every 1000 --quiet &"
"$batch" --steps $steps "${grid[@]}" --forces forces.csv --summary summary.json \
    --checkpoint re100.ck --checkpoint-every 1000 --quiet &
pid=$!
# Stopped once the steps have begun; the checkpoint of the last step is written on the signal.
sleep 1
kill -INT $pid 2>/dev/null || true
status=0
wait $pid || status=$?
[[ $status == 130 || $status == 0 ]] || {
    echo "$example: the stopped run ended with $status (130 after SIGINT)" >&2
    exit 1
}
run "$batch" --resume re100.ck --quiet

check summary summary.json --numbers cd_mean,steps,resumes
# The resumed run is one run: every step's forces, and the summary counts its one resume.
"$python" -c 'import json, sys; n = json.load(open("summary.json"))["run"]["resumes"]
sys.exit(0 if n == 1 else "stop-and-resume: %s resumes, not 1" % n)'
check csv forces.csv --rows "$steps"
echo "$example: forces.csv, summary.json and the checkpoint re100.ck are in $PWD"
