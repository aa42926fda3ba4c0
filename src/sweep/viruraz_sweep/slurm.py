"""The Slurm backend: the cases not done yet as one job array, each task one case through this
tool's task command, requeued after Slurm's early warning before its time limit; and the array
followed with squeue until it ends."""

import datetime
import os
import re as regex
import shlex
import subprocess
import sys

from . import files
from .cases import PROG, RECORD_FILE, is_done, prepare_case, record_of, status_text, tail
from .pool import Progress, cost
from .study import OUTPUTS
from .values import StudyError

# Polls of squeue that may fail one after another (the controller down, the network lost) before
# --wait gives up following the array.
MAX_FAILED_POLLS = 5


class SlurmLost(StudyError):
    """squeue failed poll after poll: the array's state cannot be known."""


def slurm_command(name):
    """A Slurm client command; SLURM_BIN may point at the folder that holds them."""
    where = os.environ.get("SLURM_BIN")
    return os.path.join(where, name) if where else name


# The batch script of every task; sbatch keeps a copy, which a requeued task runs again.
TASK_SCRIPT = """\
#!/bin/bash
# One case of the study: line SLURM_ARRAY_TASK_ID (from 0) of the list "$1".
#
# Slurm's early warning before the time limit (sbatch --signal=B:USR1@margin) reaches this shell
# alone, so the case runs in the background, where a trap can pass the signal on: its runner
# writes its checkpoint and stops, and the task goes back in the queue to resume from it. The
# time limit itself and scancel send TERM to every process of the task: the runner writes its
# checkpoint then too, and the next run of the study resumes it.
study={study}
name=$(sed -n "$((SLURM_ARRAY_TASK_ID + 1))p" "$1")
warned=
case_pid=
warn() {{
    warned=1
    [ -n "$case_pid" ] && kill -USR1 "$case_pid" 2>/dev/null
}}
trap warn USR1
# TERM and INT reach the runner itself; passed on as well, a second one would end it at once.
trap : TERM INT
{tool} task "$study" "$1" "$SLURM_ARRAY_TASK_ID" &
case_pid=$!
[ -n "$warned" ] && kill -USR1 "$case_pid" 2>/dev/null
# A signal caught by a trap ends wait early: wait until the case itself has ended.
wait "$case_pid"
status=$?
while kill -0 "$case_pid" 2>/dev/null; do
    wait "$case_pid"
    status=$?
done
# Warned and not finished: back in the queue, this array task alone (the last task's
# SLURM_JOB_ID is the array's own, and requeueing that would requeue every task).
if [ -n "$warned" ] && [ -n "$name" ] && [ ! -e "$study/$name/{summary}" ]; then
    {scontrol} requeue "${{SLURM_ARRAY_JOB_ID}}_${{SLURM_ARRAY_TASK_ID}}" && exit 0
    echo "{prog}: $name cannot go back in the queue; run the study again to resume it" >&2
fi
exit "$status"
"""


def slurm_seconds(text):
    """The seconds of a Slurm time limit (minutes, minutes:seconds, hours:minutes:seconds,
    days-hours, days-hours:minutes, days-hours:minutes:seconds); None for no limit."""
    if text.strip().upper() in ("INFINITE", "UNLIMITED"):
        return None
    m = regex.fullmatch(r"(?:(\d+)-)?(\d+)(?::(\d+))?(?::(\d+))?", text.strip())
    if not m:
        raise StudyError(f"--time {text}: a Slurm time limit is minutes, MM:SS, HH:MM:SS, D-HH, "
                         "D-HH:MM or D-HH:MM:SS")
    days, a, b, c = (int(g) if g is not None else None for g in m.groups())
    if days is not None:
        hours, minutes, seconds = a, b or 0, c or 0
    elif c is not None:
        hours, minutes, seconds = a, b, c
    else:
        hours, minutes, seconds = 0, a, b or 0
    total = (((days or 0) * 24 + hours) * 60 + minutes) * 60 + seconds
    return total or None  # a limit of 0 is none


def check_signal_margin(options):
    """Refuses an early warning that Slurm cannot give, or one that would come before the case
    could run at all."""
    margin = options.signal_margin
    if not 1 <= margin <= 65535:
        raise StudyError(f"--signal-margin is 1 to 65535 seconds (it is {margin})")
    limit = slurm_seconds(options.time) if options.time else None
    if limit is not None and margin >= limit:
        raise StudyError(f"--signal-margin {margin} s: the warning must come before the time "
                         f"limit, and --time {options.time} is {limit} s; give a smaller margin or "
                         "a longer time")


def submit_slurm(folder, cases, tool, options):
    """Writes the list of cases not done yet and submits it as one job array; returns
    (job id, the cases submitted), or (None, []) when every case is done. tool is the command
    that runs this tool (a Python and the tool's script)."""
    todo = [c for c in cases if not is_done(folder, c)]
    if not todo:
        return None, []
    sdir = os.path.join(folder, "slurm")
    files.make_folder(sdir, "the study's folder of Slurm files")
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S-%f")
    listing = os.path.join(sdir, f"cases-{stamp}.txt")
    files.write_text(listing, "".join(case["name"] + "\n" for case in todo))
    for case in todo:
        prepare_case(folder, case)
    script = os.path.join(sdir, "task.sh")
    python = options.python or sys.executable or "python3"
    files.write_text(script, TASK_SCRIPT.format(
        study=shlex.quote(os.path.abspath(folder)), tool=shlex.join([python] + tool),
        scontrol=shlex.quote(slurm_command("scontrol")), summary=OUTPUTS["summary"][1],
        prog=PROG))
    os.chmod(script, 0o755)
    limit = options.max_running or len(todo)
    cmd = [slurm_command("sbatch"), "--parsable", f"--array=0-{len(todo) - 1}%{limit}",
           f"--job-name={options.job_name}", f"--chdir={os.path.abspath(folder)}",
           "--output=slurm/%A_%a.out", "--open-mode=append", "--ntasks=1",
           f"--cpus-per-task={options.cpus_per_task}", "--requeue",
           f"--signal=B:USR1@{options.signal_margin}"]
    if options.partition:
        cmd.append(f"--partition={options.partition}")
    if options.time:
        cmd.append(f"--time={options.time}")
    for extra in options.sbatch_arg or []:
        cmd += shlex.split(extra)
    cmd += [script, os.path.abspath(listing)]
    try:
        proc = subprocess.run(cmd, capture_output=True, text=True)
    except OSError as e:
        raise StudyError(f"cannot run sbatch ({e.strerror}): is Slurm's client installed and on "
                         "PATH (or SLURM_BIN set)?")
    if proc.returncode != 0:
        raise StudyError(f"sbatch refused the job array ({status_text(proc.returncode)}): "
                         f"{proc.stderr.strip() or proc.stdout.strip()}")
    job = proc.stdout.strip().split(";")[0]
    jobs_file = os.path.join(sdir, "jobs.json")
    jobs = files.read_json(jobs_file)
    jobs = jobs if isinstance(jobs, list) else []
    jobs.append(dict(job_id=job, list=os.path.relpath(listing, folder),
                     cases=[c["name"] for c in todo], command=shlex.join(cmd),
                     submitted=datetime.datetime.now().astimezone().isoformat(timespec="seconds")))
    files.write_json(jobs_file, jobs)
    return job, todo


def squeue_states(job):
    """{array task id: state} of the job's tasks still known to squeue; None once it has none.
    Raises SlurmLost with squeue's reason when it fails."""
    try:
        proc = subprocess.run([slurm_command("squeue"), "-h", "-r", "-j", job, "-o", "%K %T"],
                              capture_output=True, text=True, timeout=60)
    except OSError as e:
        raise SlurmLost(f"cannot run squeue: {e.strerror}")
    except subprocess.SubprocessError:
        raise SlurmLost("squeue did not answer within 60 s")
    if proc.returncode != 0:
        # A job that ended long enough ago is unknown to squeue.
        if "Invalid job id" in proc.stderr:
            return None
        said = tail(proc.stderr or proc.stdout, 1)
        raise SlurmLost(f"squeue failed ({status_text(proc.returncode)})"
                        + (f": {said[:200]}" if said else ""))
    states = {}
    for line in proc.stdout.splitlines():
        parts = line.split()
        if len(parts) == 2:
            states[parts[0]] = parts[1]
    return states or None


def scontrol_states(job):
    """{array task id: final state} as scontrol still remembers them."""
    try:
        proc = subprocess.run([slurm_command("scontrol"), "-o", "show", "job", job],
                              capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.SubprocessError):
        return {}
    states = {}
    for line in proc.stdout.splitlines():
        task = regex.search(r"\bArrayTaskId=(\S+)", line)
        state = regex.search(r"\bJobState=(\S+)", line)
        if task and state:
            states[task.group(1)] = state.group(1)
    return states


def wait_slurm(folder, job, todo, defaults, poll, quiet, stop):
    """Follows the array until squeue no longer lists it; cases whose task ended without a
    record (cancelled, out of time, the node lost) are recorded with the scheduler's state.
    Gives up, raising SlurmLost, when squeue fails MAX_FAILED_POLLS times in a row; returns
    at once when a signal stopped the tool (the array goes on)."""
    progress = Progress(len(todo), 0, quiet)
    failures = 0
    while True:
        if stop.signum is not None:
            progress.end()
            return
        try:
            states = squeue_states(job)
            failures = 0
        except SlurmLost as e:
            failures += 1
            progress.interrupt()
            print(f"{PROG}: {e} ({failures} of {MAX_FAILED_POLLS})", file=sys.stderr, flush=True)
            if failures >= MAX_FAILED_POLLS:
                raise SlurmLost(f"{e}, {failures} times in a row: stopped following job {job}, "
                                f"which may still run; when it ends: {PROG} gather {folder}")
            stop.sleep(poll)
            continue
        recs = [record_of(folder, c) for c in todo]
        # A stopped case is neither: its task is back in the queue, or ended out of time.
        failed = sum(1 for r in recs if r and r.get("status") == "failed")
        done = sum(1 for r in recs if r and r.get("status") == "done")
        if states is None:
            break
        running = sum(1 for s in states.values() if s in ("RUNNING", "COMPLETING"))
        progress.show(done, running, failed, left_slurm(todo, recs, running, defaults))
        stop.sleep(poll)
    progress.show(done, 0, failed, 0)
    progress.end()
    final = scontrol_states(job)
    for n, case in enumerate(todo):
        if record_of(folder, case) is None and not is_done(folder, case):
            state = final.get(str(n), "ended without a record")
            rec = dict(name=case["name"], status="failed", exit_status=None,
                       command=case["command"],
                       ended=f"slurm {state}", wall_time_s=None,
                       stderr_tail=tail(slurm_output(folder, job, n)), host=None,
                       finished=datetime.datetime.now().astimezone().isoformat(timespec="seconds"))
            files.write_json(os.path.join(folder, case["name"], RECORD_FILE), rec)


def left_slurm(todo, recs, running, defaults):
    """The time left, from the cases ended so far, as if the running ones went on at once."""
    final = [r is not None and r.get("status") in ("done", "failed") for r in recs]
    ended = [(c, r) for c, r, f in zip(todo, recs, final) if f and r.get("wall_time_s")]
    if not ended or not running:
        return None
    rate = sum(r["wall_time_s"] for _, r in ended) / sum(cost(c, defaults) for c, _ in ended)
    return sum(cost(c, defaults) for c, f in zip(todo, final) if not f) * rate / running


def slurm_output(folder, job, task):
    return files.read_tail(os.path.join(folder, "slurm", f"{job}_{task}.out"))
