#!/usr/bin/env bash
# Builds the Debian package, installs it with dpkg into a scratch root, runs the installed
# programs, validates the menu entry, renders both manual pages, checks lintian finds no error,
# and removes the package again. Usage: package_test.sh CPACK CPackConfig.cmake
set -euo pipefail
cpack=$1
config=$2

for tool in dpkg dpkg-shlibdeps desktop-file-validate man; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/viruraz-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== cpack"
"$cpack" -G DEB --config "$config" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log"; fail "cpack could not build the package"; }
debs=("$scratch"/out/viruraz_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "no single viruraz_*.deb in ${debs[*]}"
deb=${debs[0]}
dpkg-deb --info "$deb"

echo "== dpkg -i into $scratch/root"
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
# The scratch root has no other package: its dependencies are those of the machine. The log
# stays in the scratch folder too.
dpkg_root=(dpkg --root="$root" --log="$scratch/dpkg.log" --force-depends
           --force-script-chrootless)
[[ $(id -u) -eq 0 ]] || dpkg_root+=(--force-not-root)
"${dpkg_root[@]}" --path-include='/usr/share/man/*' --path-include='/usr/share/doc/viruraz/*' \
    -i "$deb"
[[ $("${dpkg_root[@]}" -s viruraz | grep '^Status:') == "Status: install ok installed" ]] \
    || fail "dpkg does not list viruraz as installed"

bin=$root/usr/bin
share=$root/usr/share
echo "== the installed programs"
cd "$scratch"
said=$("$bin/viruraz-batch" --steps 10 --quiet 2>&1) || fail "viruraz-batch --steps 10: $said"
echo "$said"
[[ $said == *"10 steps"* ]] || fail "viruraz-batch did not report its 10 steps"
said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/viruraz" --help) \
    || fail "viruraz --help failed"
[[ $said == *"Usage: viruraz"* ]] || fail "viruraz --help printed: $said"
[[ $("$bin/viruraz" --version) =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "viruraz --version"
# The sweep tool: its launcher finds its package in Debian's Python path of the same root and
# the runner beside itself; a tiny study runs and is gathered.
pkg=$root/usr/lib/python3/dist-packages/viruraz_sweep
[[ -f $pkg/cli.py && -f $pkg/reference.py ]] || fail "no package viruraz_sweep in $pkg"
[[ $("$bin/viruraz-sweep" --version) =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] \
    || fail "viruraz-sweep --version"
said=$("$bin/viruraz-sweep" run --out "$scratch/study" --re 40,60 --no-plots --quiet \
    -- --nx 21 --ny 15 --steps 3 2>&1) || fail "viruraz-sweep run: $said"
[[ $(grep -c ',done,' "$scratch/study/sweep.csv") -eq 2 ]] \
    || fail "viruraz-sweep did not run both cases: $(cat "$scratch/study/sweep.csv")"
grep -q "\"batch\": \"$bin/viruraz-batch\"" "$scratch/study/cases.json" \
    || fail "viruraz-sweep did not run the viruraz-batch beside it"
if [[ -n ${VIRURAZ_PYTHON_MODULE:-} ]]; then
    # The module where Debian's python3 looks for packages, here under the scratch root.
    said=$(PYTHONPATH=$root/usr/lib/python3/dist-packages /usr/bin/python3 -c \
        'import viruraz; r = viruraz.Run(nx=31, ny=21, gr=1.3); print(r.step(10), r.steps)' 2>&1) \
        || fail "import viruraz: $said"
    [[ $said == "running 10" ]] || fail "the installed module said: $said"
fi

echo "== menu entry and icon"
desktop-file-validate "$share/applications/viruraz.desktop"
[[ -f $share/icons/hicolor/scalable/apps/viruraz.svg ]] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
    [[ -f $share/icons/hicolor/${size}x${size}/apps/viruraz.png ]] || fail "no ${size}px icon"
done

echo "== manual pages"
for program in viruraz viruraz-batch viruraz-sweep; do
    page=$share/man/man1/$program.1.gz
    [[ -f $page ]] || fail "no manual page $page"
    MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l "$page" >"$scratch/$program.txt" \
        2>"$scratch/$program.warnings" || fail "man -l $page"
    [[ ! -s $scratch/$program.warnings ]] \
        || { cat "$scratch/$program.warnings"; fail "man warns about $page"; }
    grep -q "^NAME" "$scratch/$program.txt" || fail "$page has no NAME section"
    grep -q -- "--help" "$scratch/$program.txt" || fail "$page does not list --help"
done
grep -q -- "--steps" "$scratch/viruraz-batch.txt" || fail "viruraz-batch.1 lacks --steps"

if command -v lintian >/dev/null; then
    echo "== lintian"
    lintian --fail-on error "$deb" || fail "lintian finds errors in the package"
fi

echo "== dpkg -r"
"${dpkg_root[@]}" -r viruraz
for f in "$bin/viruraz" "$bin/viruraz-batch" "$bin/viruraz-sweep" "$pkg" \
    "$share/applications/viruraz.desktop" "$root/usr/lib/python3/dist-packages/viruraz"; do
    [[ ! -e $f ]] || fail "$f is still there after removal"
done
echo "package installed, used and removed"
