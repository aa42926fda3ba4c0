# shellcheck shell=bash
# Sourced by every example after it sets $example (its name): reads the command line and gives
# the helpers below, which find the programs and go into the output folder.
#
#   examples/NAME.sh [--quick] [DIR]
#
# DIR is where the example writes (default: ./NAME); the commands run inside it, so the file
# names are those of the README. --quick (or VIRURAZ_EXAMPLE_QUICK=1) runs the same commands on
# a small grid for a few steps: seconds instead of minutes, the same options and files
# otherwise. The tests run every example that way.
#
# The programs: VIRURAZ_BATCH and VIRURAZ_SWEEP (a path, or a name looked up on PATH), else
# viruraz-batch and viruraz-sweep on PATH, else those of build/bin/ in this tree.

: "${example:?is set by the example before it sources common.sh}"
quick=${VIRURAZ_EXAMPLE_QUICK:-0}
[[ $quick == 0 || $quick == 1 ]] || {
    echo "$example: VIRURAZ_EXAMPLE_QUICK is 0 or 1 (it is \"$quick\")" >&2
    exit 2
}
out=
for arg in "$@"; do
    case $arg in
    --quick) quick=1 ;;
    -h | --help)
        # The script's own opening comment.
        sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
        echo "Usage: $0 [--quick] [DIR]   (DIR: where to write, ./$example unless given)"
        exit 0
        ;;
    -*)
        echo "$example: unknown option $arg (only --quick and a folder)" >&2
        exit 2
        ;;
    *)
        [[ -z $out ]] || {
            echo "$example: one folder only (\"$out\", then \"$arg\")" >&2
            exit 2
        }
        out=$arg
        ;;
    esac
done
out=${out:-$example}

examples_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# program VARIABLE NAME: the absolute path of a program, from the variable, PATH or build/bin/.
program() {
    local given=${!1:-} found
    if [[ -n $given ]]; then
        found=$(command -v "$given") || {
            echo "$example: $1=$given is no program" >&2
            exit 2
        }
    else
        found=$(command -v "$2") || found=$examples_dir/../build/bin/$2
        [[ -x $found ]] || {
            echo "$example: cannot find $2 (not on PATH nor in build/bin/; set $1)" >&2
            exit 2
        }
    fi
    readlink -f "$found"
}

# The Python that reads the outputs: Debian's, where python3-vtk9 lives.
python=/usr/bin/python3
[[ -x $python ]] || python=python3

# check WHAT FILE...: the outputs read back by check_outputs.py; a fault ends the example.
check() {
    "$python" "$examples_dir/check_outputs.py" "$@"
}

# run PROGRAM ARGS...: shows the command as the README writes it, then runs it.
run() {
    echo "\$ $(basename "$1") ${*:2}"
    "$@"
}

# enter: makes the output folder and goes into it, once the programs are found (a relative
# path in VIRURAZ_BATCH is the caller's).
enter() {
    mkdir -p -- "$out"
    cd -- "$out" || exit 2
    if [[ $quick == 1 ]]; then
        echo "$example: quick mode, in $PWD"
    else
        echo "$example: in $PWD"
    fi
}
