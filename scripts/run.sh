#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program: the window when there is a display,
# otherwise the same flow computed headless, with its pictures and figures written into run/.
# Arguments are passed on to the program started.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
bin=${VIRURAZ_BUILD_DIR:-build}/bin
if [[ -x $bin/viruraz && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
    exec "$bin/viruraz" "$@"
fi

out=run
mkdir -p "$out"
echo "No display here: computing the flow without a window instead (the window itself runs on"
echo "a virtual display: xvfb-run -a $bin/viruraz)."
echo "Re 100 on the default grid until t = 300, when the vortex street sheds; pictures and"
echo "figures go into $out/."
[[ $# -eq 0 ]] || echo "Changed by the arguments: $*"
# The demonstration's options, each left out when the arguments give it another value.
defaults=(--re 100 --steps 30000 --png "$out/vorticity.png" --plot vorticity --scale 2.5
          --xo 2500 --force-plot "$out/forces.png" --forces "$out/forces.csv"
          --summary "$out/summary.json" --film "$out/street.mp4" --film-every 40)
options=()
for ((k = 0; k < ${#defaults[@]}; k += 2)); do
    name=${defaults[k]}
    given=no
    for arg in "$@"; do
        [[ $arg == "$name" || $arg == "$name="* ]] && given=yes
    done
    [[ $given == yes ]] || options+=("$name" "${defaults[k + 1]}")
done
stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT
status=0
"$bin/viruraz-batch" "${options[@]}" "$@" || status=$?
written=()
while read -r file what; do
    if [[ "$out/$file" -nt "$stamp" ]]; then
        written+=("$(printf '  %-14s %s' "$file" "$what")")
    fi
done <<'LIST'
vorticity.png the vorticity of the last field
forces.png Cd and Cl against t
forces.csv Cd and Cl with their pressure and friction parts, every step
summary.json the run and its figures
street.mp4 a film of the vorticity, a frame every 40 steps (30 s at 25 frames a second)
LIST
echo
if [[ ${#written[@]} -gt 0 ]]; then
    echo "Files written into $PWD/$out/:"
    printf '%s\n' "${written[@]}"
else
    echo "Nothing was written into $PWD/$out/."
fi
exit "$status"
