#!/usr/bin/env python3
"""A study through a real Slurm: starts a one-node cluster on this machine in a temporary folder
(munged, slurmctld, slurmd; no accounting database, no systemd), runs the same small study with
the local backend and as a job array, checks that both gather the same rows, deletes one summary
and checks that the next submission holds that case alone, and stops every daemon it started by
its pid file.

Beside these, a case that outlives its time limit of one minute: Slurm warns its task (USR1) a
margin before the limit, the runner stops with its checkpoint, the task goes back in the queue
and resumes, and the case's gathered figures and forces equal those of a run that never stopped;
a short case of the same array runs once. And the controller unreachable while the tool follows
an array: it reports squeue's failure and gives up after a few polls.

    slurm_cluster_test.py --sweep build/bin/viruraz-sweep --batch build/bin/viruraz-batch

Needs root and Debian's slurm-wlm and munge; exits 77 (skipped) without them.
"""

import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
DAEMONS = ("slurmd", "slurmctld", "munged")  # stopped in this order

# Slurm looks at time limits and their warnings every 30 s, so a task is warned at the first look
# after its start when the margin is over 30 s of a one-minute limit: up to 30 s in. The case that
# outlives its limit runs for about 40 s here, warned for certain in its first attempt.
LONG_RUN_S = 40


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def alive(pid):
    """True while the process runs (a zombie left to its reaper counts as gone)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


class Cluster:
    """One node, one partition, everything in folder."""

    def __init__(self, folder):
        self.dir = folder
        self.conf = os.path.join(folder, "slurm.conf")
        self.env = dict(os.environ, SLURM_CONF=self.conf)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write_config(self):
        node = socket.gethostname().split(".")[0]
        d = self.dir
        for sub in ("state", "spool"):
            os.makedirs(self.path(sub), exist_ok=True)
        with open(self.conf, "w", encoding="utf-8") as f:
            f.write(f"""ClusterName=viruraztest
SlurmctldHost={node}(127.0.0.1)
SlurmctldPort={free_port()}
SlurmdPort={free_port()}
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={d}/munge.socket
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SlurmUser=root
SlurmdUser=root
StateSaveLocation={d}/state
SlurmdSpoolDir={d}/spool
SlurmctldPidFile={d}/slurmctld.pid
SlurmdPidFile={d}/slurmd.pid
SlurmctldLogFile={d}/slurmctld.log
SlurmdLogFile={d}/slurmd.log
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
JobRequeue=1
MpiDefault=none
NodeName={node} NodeAddr=127.0.0.1 CPUs={os.cpu_count() or 1} State=UNKNOWN
PartitionName=sweep Nodes=ALL Default=YES MaxTime=INFINITE State=UP
""")

    def start(self):
        self.write_config()
        key = self.path("munge.key")
        with open(key, "wb") as f:
            f.write(os.urandom(1024))
        os.chmod(key, 0o400)
        d = self.dir
        self.daemon(["munged", "--force", f"--key-file={key}", f"--socket={d}/munge.socket",
                     f"--pid-file={d}/munged.pid", f"--log-file={d}/munged.log",
                     f"--seed-file={d}/munge.seed"])
        self.daemon(["slurmctld", "-i"])
        self.daemon(["slurmd"])
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            out = subprocess.run(["sinfo", "-h", "-o", "%T"], env=self.env, capture_output=True,
                                 text=True).stdout.split()
            if out == ["idle"]:
                return
            time.sleep(0.1)
        raise RuntimeError(f"the node did not become idle: sinfo says {out}")

    def daemon(self, cmd):
        proc = subprocess.run(cmd, env=self.env, capture_output=True, text=True)
        if proc.returncode != 0:
            raise RuntimeError(f"{cmd[0]} did not start (exit {proc.returncode}): "
                               f"{proc.stderr.strip()}")

    def stop(self):
        """Cancels the jobs left (a test that failed half-way), then SIGTERM to every daemon by
        its pid file, SIGKILL to one still running after 10 s."""
        subprocess.run(["scancel", "--full", "--user=root"], env=self.env, capture_output=True)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and subprocess.run(
                ["squeue", "-h"], env=self.env, capture_output=True, text=True).stdout.strip():
            time.sleep(0.2)
        for name in DAEMONS:
            try:
                with open(self.path(f"{name}.pid"), encoding="utf-8") as f:
                    pid = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                continue
            if not alive(pid):
                continue
            os.kill(pid, signal.SIGTERM)
            deadline = time.monotonic() + 10
            while alive(pid) and time.monotonic() < deadline:
                time.sleep(0.05)
            if alive(pid):
                os.kill(pid, signal.SIGKILL)

    def logs(self):
        for name in ("slurmctld.log", "slurmd.log", "munged.log"):
            try:
                with open(self.path(name), encoding="utf-8", errors="replace") as f:
                    lines = f.read().splitlines()[-15:]
            except OSError:
                continue
            print(f"--- {name}", *lines, sep="\n", file=sys.stderr)


def run(cmd, env):
    proc = subprocess.run(cmd, env=env, capture_output=True, text=True)
    print(f"$ {' '.join(cmd)}  (exit {proc.returncode})\n{proc.stdout}{proc.stderr}", flush=True)
    return proc


def rows(folder, keep_resumes=False):
    with open(os.path.join(folder, "sweep.json"), encoding="utf-8") as f:
        out = json.load(f)["cases"]
    for r in out:
        r.pop("wall_time_s")
        if not keep_resumes:
            r.pop("resumes")
    return out


def read(path, mode="r"):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return None


def expedite(env, stop):
    """Starts requeued tasks soon. Slurm holds a requeued job back for two minutes or so (its
    begin time), which a busy cluster's queue would hide and this test need not wait out. Not at
    once: slurmd revokes the credential of the attempt it killed by the second, and refuses a
    new attempt of the same job launched within that second ("Job credential revoked")."""
    first_seen = {}
    while not stop.is_set():
        q = subprocess.run(["squeue", "-h", "-r", "-t", "PD", "-o", "%i %r"], env=env,
                           capture_output=True, text=True)
        for line in q.stdout.splitlines():
            task, _, reason = line.partition(" ")
            if reason.strip() != "BeginTime":
                continue
            seen = first_seen.setdefault(task, time.monotonic())
            if time.monotonic() - seen >= 2.5:
                print(f"starting requeued task {task} now", flush=True)
                subprocess.run(["scontrol", "update", f"JobId={task}", "StartTime=now"], env=env,
                               capture_output=True)
                del first_seen[task]
        stop.wait(0.5)


def long_steps(batch, folder):
    """Steps of about LONG_RUN_S seconds at Re 100 on the default grid, as the runner times runs
    of 300 and 1800 steps. The first 300 hold the impulsive start, whose pressure solves take ten
    times the sweeps of the later steps: the rate is that of the 1500 after them."""
    seconds = {}
    for steps in (300, 1800):
        path = os.path.join(folder, f"speed-{steps}.json")
        subprocess.run([batch, "--steps", str(steps), "--quiet", "--summary", path],
                       capture_output=True, check=True)
        seconds[steps] = json.loads(read(path))["run"]["wall_time_s"]
    rate = 1500 / max(seconds[1800] - seconds[300], 0.01)
    return 1800 + max(0, round((LONG_RUN_S - seconds[1800]) * rate / 100) * 100)


def check_requeued(folder, reference, steps):
    """The faults of the study out of time: its long case resumed to the reference's figures and
    forces, its short one ran once."""
    faults = []
    got = {r["case"]: r for r in rows(folder, keep_resumes=True)}
    ref = rows(reference, keep_resumes=True)[0]
    long, short = got.get(f"steps{steps}"), got.get("steps300")
    if long is None or short is None or long["status"] != "done":
        return [f"the study out of time did not finish: {list(got.values())}"]
    if long["resumes"] < 1:
        faults.append("the case out of time was not resumed")
    if {**long, "resumes": 0} != ref:
        faults.append(f"the resumed case differs from the run that never stopped:\n{long}\n{ref}")
    forces = [read(os.path.join(d, f"steps{steps}", "forces.csv"), "rb")
              for d in (folder, reference)]
    if forces[0] is None or forces[0] != forces[1]:
        faults.append("the resumed case's forces differ from the run that never stopped")
    job = jobs(folder)[0]["job_id"]
    said = [read(os.path.join(folder, "slurm", f"{job}_{n}.out")) or "" for n in (0, 1)]
    if "resumes from checkpoint.bin" not in said[1]:
        faults.append(f"the long task's output shows no resumed attempt:\n{said[1]}")
    # Requeueing the whole array (the long task's SLURM_JOB_ID is the array's) starts the short
    # one again too.
    if short["resumes"] != 0 or "is done" in said[0]:
        faults.append(f"the short case ran again:\n{said[0]}")
    return faults


def check_controller_down(args, env, folder):
    """The controller unreachable while --wait follows an array: squeue (a stand-in first on
    PATH, failing as Slurm's does) fails poll after poll, and the tool says so and ends with
    exit 2 instead of showing "0/1 done" for ever. The array it submitted is cancelled here."""
    fake = os.path.join(folder, "controller-down")
    os.makedirs(fake)
    with open(os.path.join(fake, "squeue"), "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\necho 'squeue: error: slurm_receive_msg: Unable to contact slurm "
                "controller (connect failure)' >&2\nexit 1\n")
    os.chmod(os.path.join(fake, "squeue"), 0o755)
    down = dict(env, PATH=fake + ":" + env.get("PATH", os.environ["PATH"]))
    out = os.path.join(folder, "controller-down-study")
    try:
        p = subprocess.run([args.sweep, "run", "--out", out, "--backend", "slurm", "--wait",
                            "--poll", "0.2", "--re", "40", "--steps", "20", "--batch",
                            args.batch, "--no-plots"], env=down, capture_output=True, text=True,
                           timeout=120)
    except subprocess.TimeoutExpired:
        return ["with squeue failing, --wait did not end within 120 s"]
    finally:
        for job in jobs(out) if os.path.exists(os.path.join(out, "slurm", "jobs.json")) else []:
            subprocess.run(["scancel", job["job_id"]], env=env, capture_output=True)
    print(f"$ controller down: exit {p.returncode}\n{p.stdout}{p.stderr}", flush=True)
    last = p.stderr.strip().splitlines()[-1:] or [""]
    faults = []
    if p.returncode != 2 or "Traceback" in p.stderr:
        faults.append(f"with squeue failing, the tool exited {p.returncode}, not 2")
    if "Unable to contact slurm controller" not in last[0] or "in a row" not in last[0]:
        faults.append(f"with squeue failing, the last line was: {last[0]}")
    return faults


def jobs(folder):
    with open(os.path.join(folder, "slurm", "jobs.json"), encoding="utf-8") as f:
        return json.load(f)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--sweep", required=True)
    ap.add_argument("--batch", required=True)
    ap.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = ap.parse_args()
    if os.geteuid() != 0:
        print("skipped: starting the Slurm daemons needs root")
        return SKIP
    missing = [p for p in ("munged", "slurmctld", "slurmd", "sbatch", "squeue", "sinfo")
               if shutil.which(p) is None and not os.path.exists(f"/usr/sbin/{p}")]
    if missing:
        print(f"skipped: not installed: {', '.join(missing)} (Debian's slurm-wlm and munge)")
        return SKIP
    os.environ["PATH"] = os.environ.get("PATH", "") + ":/usr/sbin"

    started = time.monotonic()
    folder = tempfile.mkdtemp(prefix="viruraz-slurm-")
    cluster = Cluster(folder)
    faults = []
    background = []
    stop = threading.Event()
    try:
        cluster.start()
        print(f"cluster up in {time.monotonic() - started:.1f} s ({folder})", flush=True)
        env = cluster.env
        study = ["--re", "40,100", "--steps", "300", "--batch", args.batch, "--no-plots"]
        local = os.path.join(folder, "local")
        array = os.path.join(folder, "array")

        p = run([args.sweep, "run", "--out", local, "-j", "2"] + study, env)
        if p.returncode != 0:
            faults.append(f"the local study failed (exit {p.returncode})")

        # Out of time: a case of LONG_RUN_S seconds under a limit of one minute, warned 50 s
        # before it, and a short one beside it; the same long case without a limit, on this
        # machine. Both run while the studies below go on.
        steps = long_steps(args.batch, folder)
        out_of_time = os.path.join(folder, "out-of-time")
        reference = os.path.join(folder, "reference")
        common = ["--batch", args.batch, "--no-plots", "--quiet"]
        background = [
            subprocess.Popen([args.sweep, "run", "--out", out_of_time, "--backend", "slurm",
                              "--time", "1", "--signal-margin", "50", "--wait", "--poll", "0.5",
                              "--steps", f"300,{steps}"] + common, env=env),
            subprocess.Popen([args.sweep, "run", "--out", reference, "--steps", str(steps)]
                             + common, env=env),
        ]
        threading.Thread(target=expedite, args=(env, stop), daemon=True).start()

        p = run([args.sweep, "run", "--out", array, "--backend", "slurm", "--wait", "--poll",
                 "0.5"] + study, env)
        if p.returncode != 0:
            faults.append(f"the Slurm study failed (exit {p.returncode})")
        if not faults:
            a, b = rows(local), rows(array)
            if len(a) != 2 or any(r["status"] != "done" for r in a):
                faults.append(f"the local study did not finish both cases: {a}")
            if a != b:
                faults.append(f"the rows differ:\nlocal {a}\nslurm {b}")

            # Resuming: one summary gone, the next array holds that case alone. Without
            # --wait: the job id now, the gathering later.
            gone = b[1]["case"]
            os.remove(os.path.join(array, gone, "summary.json"))
            p = run([args.sweep, "run", "--out", array, "--backend", "slurm"] + study, env)
            last = jobs(array)[-1]
            if p.returncode != 0 or last["job_id"] not in p.stdout:
                faults.append("the second submission did not print its job id")
            if last["cases"] != [gone]:
                faults.append(f"the second submission held {last['cases']}, not [{gone}]")
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline:
                q = subprocess.run(["squeue", "-h", "-j", last["job_id"]], env=env,
                                   capture_output=True, text=True)
                if q.returncode != 0 or not q.stdout.strip():
                    break
                time.sleep(0.5)
            p = run([args.sweep, "gather", "--no-plots", array], env)
            if p.returncode != 0 or rows(array) != a:
                faults.append(f"after the rerun the rows differ: {rows(array)}")

        codes = [proc.wait(timeout=240) for proc in background]
        if codes != [0, 0]:
            faults.append(f"the study out of time or its reference failed (exit {codes})")
        else:
            print(f"the study out of time, {steps} steps:", flush=True)
            run([args.sweep, "gather", "--no-plots", out_of_time], env)
            faults += check_requeued(out_of_time, reference, steps)

        faults += check_controller_down(args, env, folder)
    except (RuntimeError, OSError, subprocess.SubprocessError) as e:
        faults.append(str(e))
    finally:
        stop.set()
        for proc in background:
            if proc.poll() is None:
                proc.kill()
        cluster.stop()
        left = [n for n in DAEMONS if os.path.exists(cluster.path(f"{n}.pid"))
                and alive(int(open(cluster.path(f"{n}.pid"), encoding="utf-8").read().split()[0]))]
        if left:
            faults.append(f"still running after the stop: {', '.join(left)}")
        if faults:
            cluster.logs()
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)
    for f in faults:
        print(f"FAULT: {f}", file=sys.stderr)
    print(f"{'failed' if faults else 'passed'} in {time.monotonic() - started:.1f} s")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
