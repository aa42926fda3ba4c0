"""The study folder and its case folders: where a case lives (never outside the study folder),
whether it is done, the lock that keeps a second run out, and one run of a case with its record
beside its files."""

import datetime
import errno
import fcntl
import os
import shlex
import signal
import socket
import stat
import subprocess
import time

from . import files
from .study import (CASES_FILE, CHECKPOINT_FILE, FOLDER_OUTPUTS, LOCK_FILE, OUTPUTS, check_name)
from .values import StudyError, short

PROG = "viruraz-sweep"
RECORD_FILE = "run.json"
COMMAND_FILE = "command.txt"
STDERR_FILE = "stderr.txt"
TAIL_LINES = 12

# The signals that stop a run with its checkpoint written: SIGUSR1 is Slurm's early warning
# before a time limit, SIGTERM the limit itself, scancel or a stopped pool, SIGINT Ctrl-C. The
# runner then exits 128 + the signal; one that gets the signal before it can catch it dies of it,
# and so does one that gets a second: each run must be sent exactly one.
STOP_SIGNALS = (signal.SIGUSR1, signal.SIGTERM, signal.SIGINT)

# The runner's exit status when a step overflowed: the run's result (its summary says so), which
# the same command would give again; any other failure (an output not written, a signal) is
# tried again at the next run of the study.
DIVERGED = 3


def now_text():
    return datetime.datetime.now().astimezone().isoformat(timespec="seconds")


def study_folder(folder, create):
    """The study folder, made when create; refuses a path that is not a folder."""
    try:
        st = os.stat(folder)
    except FileNotFoundError:
        if not create:
            raise StudyError(f"{folder} does not exist")
        try:
            os.makedirs(folder)
        except OSError as e:
            raise StudyError(f"cannot make the study folder {folder}: {e.strerror}")
        return
    except OSError as e:
        raise StudyError(f"cannot use the study folder {folder}: {e.strerror}")
    if not stat.S_ISDIR(st.st_mode):
        raise StudyError(f"{folder} is not a folder: --out names the study folder")


def case_dir(folder, case, create=False):
    """The case's folder, inside the study folder and nowhere else: a name that is not a safe
    folder name, or a case folder that is a link, is refused."""
    name = case["name"]
    check_name(name, "case")
    path = os.path.join(folder, name)
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        if create:
            try:
                os.mkdir(path)
            except OSError as e:
                raise StudyError(f"cannot make the case folder {path}: {e.strerror}")
        return path
    except OSError as e:
        raise StudyError(f"cannot use the case folder {path}: {e.strerror}")
    if not stat.S_ISDIR(st.st_mode):
        raise StudyError(f"{path} is {files.kind_of(st.st_mode)}, not a case folder")
    if os.path.dirname(os.path.realpath(path)) != os.path.realpath(folder):
        raise StudyError(f"{path} leads out of the study folder")
    return path


def case_file(folder, case, name):
    return os.path.join(case_dir(folder, case), name)


def lock_study(folder):
    """Holds the study folder for this run of the tool: a second run on the same folder is
    refused at once. The lock goes with the process (the file stays)."""
    path = os.path.join(folder, LOCK_FILE)
    try:
        fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o644)
    except OSError as e:
        raise StudyError(f"cannot lock the study folder ({path}: {e.strerror})")
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError as e:
        holder = ""
        try:
            holder = os.read(fd, 64).decode("ascii", "replace").strip()
        except OSError:
            pass
        os.close(fd)
        if e.errno in (errno.EWOULDBLOCK, errno.EAGAIN):
            raise StudyError(f"{folder} is in use by another {PROG}"
                             + (f" (process {short(holder, 20)})" if holder else "")
                             + ": wait for it to end")
        raise StudyError(f"cannot lock the study folder ({path}: {e.strerror})")
    try:
        os.ftruncate(fd, 0)
        os.write(fd, f"{os.getpid()}\n".encode())
    except OSError:
        pass
    return fd


def validate_cases(doc, where):
    """Refuses a cases.json that the tool did not write as it is: each case needs a safe name,
    its parameters, options, outputs and command as texts."""
    if not isinstance(doc, dict) or not isinstance(doc.get("cases"), list):
        raise StudyError(f"{where} holds no study ({CASES_FILE} is missing or unreadable)")
    if not isinstance(doc.get("batch"), str):
        raise StudyError(f"{where}: {CASES_FILE} names no batch runner")
    names = set()
    for n, case in enumerate(doc["cases"]):
        ok = (isinstance(case, dict)
              and isinstance(case.get("params"), dict)
              and all(isinstance(k, str) and isinstance(v, str) for k, v in case["params"].items())
              and isinstance(case.get("command"), list)
              and all(isinstance(w, str) for w in case["command"])
              and isinstance(case.get("outputs", []), list)
              and all(o in OUTPUTS for o in case.get("outputs", [])))
        if not ok:
            raise StudyError(f"{where}: case {n + 1} of {CASES_FILE} is malformed")
        check_name(case.get("name"), f"{where}: case {n + 1} of {CASES_FILE}")
        if case["name"] in names:
            raise StudyError(f"{where}: {CASES_FILE} names {case['name']} twice")
        names.add(case["name"])
    return doc


def load_cases(folder):
    doc = files.read_json(os.path.join(folder, CASES_FILE))
    return validate_cases(doc, folder)


def summary_of(folder, case):
    """The case's summary, or None when it has none that parses."""
    path = case_file(folder, case, OUTPUTS["summary"][1])
    doc = files.read_json(path)
    return doc if isinstance(doc, dict) and isinstance(doc.get("run"), dict) else None


def record_of(folder, case):
    doc = files.read_json(case_file(folder, case, RECORD_FILE))
    return doc if isinstance(doc, dict) else None


def command_run(folder, case):
    """The runner's command the case's last attempt ran, without its --resume; None when it is
    not known."""
    raw = files.read_bounded(case_file(folder, case, COMMAND_FILE), missing_ok=True)
    if raw is None:
        return None
    try:
        words = shlex.split(raw.decode("utf-8"))
    except (ValueError, UnicodeDecodeError):
        return None
    words = words[1:]
    if words[-2:] == ["--resume", CHECKPOINT_FILE]:
        words = words[:-2]
    return words


def is_done(folder, case):
    """Done: the case ran to its end (or to an overflow, its result) with exactly the command it
    has now, and its summary parses."""
    rec = record_of(folder, case)
    if rec is None or rec.get("status") != "done" and rec.get("exit_status") != DIVERGED:
        return False
    recorded = rec.get("command")
    if recorded is None:
        recorded = command_run(folder, case)
    return recorded == case["command"] and summary_of(folder, case) is not None


def can_resume(folder, case):
    """The case's checkpoint was written by a run of the command it has now."""
    path = case_file(folder, case, CHECKPOINT_FILE)
    return os.path.isfile(path) and not os.path.islink(path) \
        and command_run(folder, case) == case["command"]


def tail(text, lines=TAIL_LINES):
    kept = [l for l in text.splitlines() if l.strip()][-lines:]
    return "\n".join(kept)[-4000:]


def status_text(code):
    """How a process ended: "exit 3", "signal SIGKILL"."""
    if code is not None and code < 0:
        try:
            return f"signal {signal.Signals(-code).name}"
        except ValueError:
            return f"signal {-code}"
    return f"exit {code}"


def stopped_by_signal(code):
    """True when one of the stop signals ended the run: the runner caught it and wrote its
    checkpoint (exit 128 + the signal), or it came before the runner could catch it."""
    return code is not None and (code - 128 in STOP_SIGNALS or -code in STOP_SIGNALS)


def record_result(folder, case, code, seconds, stderr):
    """What became of a run, beside its files: done, failed, or stopped by a signal (the case goes
    on from its checkpoint the next time it runs), with the command it ran."""
    status = "done" if code == 0 else "stopped" if stopped_by_signal(code) else "failed"
    rec = dict(name=case["name"], status=status, exit_status=code, ended=status_text(code),
               wall_time_s=round(seconds, 3), stderr_tail=tail(stderr), host=socket.gethostname(),
               finished=now_text(), command=case["command"])
    files.write_json(case_file(folder, case, RECORD_FILE), rec)
    return rec


def earlier_wall_time(folder, case):
    """The wall time of the stopped attempts the case's checkpoint goes on from (0 when it starts
    afresh)."""
    rec = record_of(folder, case)
    if rec and rec.get("status") == "stopped" and can_resume(folder, case):
        return rec.get("wall_time_s") or 0.0
    return 0.0


def remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass
    except IsADirectoryError:
        raise StudyError(f"{path} is a folder where the tool keeps a file")
    except OSError as e:
        raise StudyError(f"cannot remove {path}: {e.strerror}")


def prepare_case(folder, case):
    """The case folder and the runner's arguments for its next attempt, which resumes from the
    case's checkpoint when a run of the same command wrote it. An earlier attempt's record is
    cleared, unless the attempt was stopped: the next record adds its wall time. A checkpoint
    and a summary of another command are removed: the case starts afresh."""
    cdir = case_dir(folder, case, create=True)
    resume = can_resume(folder, case)
    rec = record_of(folder, case)
    if not (rec and rec.get("status") == "stopped" and resume):
        remove(os.path.join(cdir, RECORD_FILE))
    if not resume:
        remove(os.path.join(cdir, CHECKPOINT_FILE))
    remove(os.path.join(cdir, OUTPUTS["summary"][1]))
    # A link planted where the runner writes a file would lead its output elsewhere: gone.
    for name in [name for _, name in OUTPUTS.values()] + [STDERR_FILE]:
        if os.path.islink(os.path.join(cdir, name)):
            remove(os.path.join(cdir, name))
    for out in case["outputs"]:
        if out in FOLDER_OUTPUTS:
            files.make_folder(os.path.join(cdir, OUTPUTS[out][1]), f"a folder of the case's {out}")
    command = case["command"] + (["--resume", CHECKPOINT_FILE] if resume else [])
    files.write_text(os.path.join(cdir, COMMAND_FILE),
                     shlex.join(["viruraz-batch"] + command) + "\n")
    return cdir, command


def start_case(folder, case, batch, one_thread=False):
    """Starts the case's runner; returns the process (None when it cannot start) and the wall time
    of the earlier attempts it goes on from. A resumed run adds its error output to theirs. With
    one_thread (several cases at once, each wanting a core of its own) the runner is given
    --threads 1 unless the case says otherwise; it is not part of the case's command, as it does
    not change a bit of the results."""
    earlier = earlier_wall_time(folder, case)
    cdir, command = prepare_case(folder, case)
    if one_thread and "--threads" not in command:
        command = command + ["--threads", "1"]
    path = os.path.join(cdir, STDERR_FILE)
    flags = os.O_WRONLY | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC \
        | (os.O_APPEND if "--resume" in command else os.O_TRUNC)
    try:
        fd = os.open(path, flags, 0o644)
    except OSError as e:
        raise StudyError(f"cannot write {path}: {e.strerror}")
    try:
        # A session of its own: Ctrl-C at the terminal reaches the pool alone, which passes on
        # one SIGTERM (Slurm's signals reach every process of a task whatever its session).
        proc = subprocess.Popen([batch] + command, cwd=cdir, stdin=subprocess.DEVNULL,
                                stdout=fd, stderr=fd, start_new_session=True)
    except OSError as e:
        try:
            os.write(fd, f"{PROG}: cannot start {batch}: {e.strerror}\n".encode())
        except OSError:
            pass
        os.close(fd)
        return None, earlier
    os.close(fd)
    return proc, earlier


def finish_case(folder, case, code, seconds):
    stderr = files.read_tail(case_file(folder, case, STDERR_FILE))
    return record_result(folder, case, code, seconds, stderr)


def run_one(folder, case, batch):
    """Runs one case to its end (the Slurm task's work); the runner's exit status. Slurm's early
    warning, SIGUSR1, reaches the task's shell alone, which passes it on to this process: it goes
    on to the runner, once. SIGTERM and SIGINT (the time limit, scancel) reach every process of
    the task, the runner too: this process only waits for it and records how it ended. A stop
    signal that comes before the runner has started leaves it unstarted (exit 128 + the signal,
    no record)."""
    state = dict(proc=None, pending=[], warned=False)

    def on_signal(signum, frame):
        if state["proc"] is None:
            state["pending"].append(signum)
        elif signum == signal.SIGUSR1 and not state["warned"] and state["proc"].poll() is None:
            state["warned"] = True
            state["proc"].send_signal(signum)

    previous = {s: signal.signal(s, on_signal) for s in STOP_SIGNALS}
    try:
        if state["pending"]:
            return 128 + state["pending"][0]
        start = time.monotonic()
        proc, earlier = start_case(folder, case, batch)
        if proc is None:
            code = 127
        else:
            # A warning while the runner started, before it was a process to pass it on to.
            state["proc"] = proc
            if signal.SIGUSR1 in state["pending"]:
                on_signal(signal.SIGUSR1, None)
            code = proc.wait()
        finish_case(folder, case, code, earlier + time.monotonic() - start)
        return code
    finally:
        for s, handler in previous.items():
            signal.signal(s, handler)
