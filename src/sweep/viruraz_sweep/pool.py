"""The local backend: the cases not done yet, a few at a time on this machine, the costliest
first, with one line of progress; stopped by HUP, INT or TERM, it passes one SIGTERM to each
runner (which writes its checkpoint) and waits for them."""

import signal
import sys
import time

from .cases import PROG, finish_case, is_done, start_case

# The signals that stop the tool itself: its terminal closed, Ctrl-C, kill.
TOOL_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGTERM)
# A runner that has not stopped this long after its SIGTERM is killed.
STOP_GRACE_S = 120


class Stopped(Exception):
    """The tool was stopped by a signal; it exits 128 + the signal."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


class StopSignals:
    """Notes the first of the tool's stop signals instead of dying of it, so that the loop it
    guards can stop its children before it ends; later signals are noted and ignored."""

    def __init__(self):
        self.signum = None
        self.previous = {}

    def __enter__(self):
        def note(signum, frame):
            if self.signum is None:
                self.signum = signum
        self.previous = {s: signal.signal(s, note) for s in TOOL_SIGNALS}
        return self

    def __exit__(self, *exc):
        for s, handler in self.previous.items():
            signal.signal(s, handler)
        return False

    def sleep(self, seconds):
        """Sleeps, waking early when a signal has come."""
        end = time.monotonic() + seconds
        while self.signum is None and time.monotonic() < end:
            time.sleep(min(0.1, max(0.0, end - time.monotonic())))


def clock(seconds):
    if seconds is None:
        return "?"
    seconds = max(0, int(round(seconds)))
    if seconds < 60:
        return f"{seconds} s"
    if seconds < 3600:
        return f"{seconds // 60} min {seconds % 60:02d} s"
    return f"{seconds // 3600} h {seconds % 3600 // 60:02d} min"


class Progress:
    """One line: cases done, running, failed, and the time left."""

    def __init__(self, total, skipped, quiet):
        self.total, self.skipped, self.quiet = total, skipped, quiet
        self.tty = sys.stderr.isatty()
        self.last = ""
        self.counts = ""
        self.shown_at = 0.0

    def show(self, done, running, failed, left):
        """On a terminal the line is redrawn in place; in a log, a line whenever a count
        changes."""
        counts = (f"{PROG}: {done + self.skipped}/{self.total} done"
                  + (f" ({self.skipped} before)" if self.skipped else "")
                  + f", {running} running, {failed} failed")
        line = f"{counts}, time left {clock(left)}"
        now = time.monotonic()
        if self.quiet:
            return
        if self.tty:
            if line != self.last and (counts != self.counts or now - self.shown_at >= 0.5):
                sys.stderr.write("\r" + line.ljust(len(self.last)))
                sys.stderr.flush()
                self.last, self.counts, self.shown_at = line, counts, now
        elif counts != self.counts:
            print(line, file=sys.stderr, flush=True)
            self.last, self.counts = line, counts

    def interrupt(self):
        """Ends the line so that a message can follow; the next show starts afresh."""
        self.end()
        self.last, self.counts = "", ""

    def end(self):
        if self.tty and self.last and not self.quiet:
            sys.stderr.write("\n")
            sys.stderr.flush()


def cost(case, defaults):
    """Relative cost of a case: steps × nodes, the runner's defaults where the case leaves them
    out."""
    p = case["params"]
    try:
        return float(p.get("steps", defaults["steps"])) * float(p.get("nx", defaults["nx"])) \
            * float(p.get("ny", defaults["ny"]))
    except (ValueError, KeyError, TypeError):
        return 1.0


def stop_runners(folder, running):
    """One SIGTERM to each runner: it finishes its step, writes its checkpoint and stops. One
    that has not stopped after STOP_GRACE_S is killed."""
    for proc in running:
        try:
            proc.terminate()
        except OSError:
            pass
    deadline = time.monotonic() + STOP_GRACE_S
    for proc, (case, t0, earlier) in running.items():
        try:
            code = proc.wait(timeout=max(0.1, deadline - time.monotonic()))
        except Exception:  # noqa: BLE001 — the timeout: the runner does not stop
            proc.kill()
            code = proc.wait()
        try:
            finish_case(folder, case, code, earlier + time.monotonic() - t0)
        except Exception:  # noqa: BLE001 — the others are stopped all the same
            pass


def run_local(folder, cases, batch, jobs, defaults, quiet=False, threads_option=False):
    """Runs the cases not done yet, jobs at a time; returns the records of those run. Raises
    Stopped once every runner has stopped when a signal stopped the tool. With more than one job
    at a time, a runner that takes --threads (threads_option) is given one thread a case."""
    todo = [c for c in cases if not is_done(folder, c)]
    progress = Progress(len(cases), len(cases) - len(todo), quiet)
    # The costliest first: the pool ends sooner than in the list's order (the list and the
    # folders keep their order whatever runs first).
    pending = sorted(todo, key=lambda c: cost(c, defaults), reverse=True)
    running = {}  # Popen → (case, start, wall time of its earlier attempts)
    records, failed = [], 0
    spent, spent_cost = 0.0, 0.0

    def left():
        if not spent_cost:
            return None
        rate = spent / spent_cost
        now = time.monotonic()
        busy = sum(max(cost(c, defaults) * rate - (now - t0 + earlier), 0.0)
                   for c, t0, earlier in running.values())
        return (busy + sum(cost(c, defaults) for c in pending) * rate) / max(1, jobs)

    # Killed, interrupted or its terminal closed (SIGHUP, which the runners in their sessions do
    # not get), the pool stops its runs too rather than leave them behind.
    with StopSignals() as stop:
        try:
            while (pending or running) and stop.signum is None:
                while pending and len(running) < jobs and stop.signum is None:
                    case = pending.pop(0)
                    proc, earlier = start_case(folder, case, batch,
                                               one_thread=threads_option and jobs > 1)
                    if proc is None:
                        records.append(finish_case(folder, case, 127, earlier))
                        failed += 1
                        continue
                    running[proc] = (case, time.monotonic(), earlier)
                progress.show(len(records) - failed, len(running), failed, left())
                ended = [p for p in running if p.poll() is not None]
                if not ended:
                    stop.sleep(0.1)
                    continue
                for proc in ended:
                    case, t0, earlier = running.pop(proc)
                    seconds = earlier + time.monotonic() - t0
                    rec = finish_case(folder, case, proc.returncode, seconds)
                    records.append(rec)
                    if proc.returncode != 0:
                        failed += 1
                        if not quiet:
                            progress.interrupt()
                            last = rec["stderr_tail"].splitlines()[-1] \
                                if rec["stderr_tail"] else ""
                            print(f"{PROG}: {case['name']} {rec['status']} ({rec['ended']}): "
                                  f"{last}", file=sys.stderr, flush=True)
                    spent += seconds
                    spent_cost += cost(case, defaults)
        finally:
            # A stop signal, or an error of the tool itself (a full disk): no runner is left.
            if running:
                stop_runners(folder, running)
        progress.end()
        if stop.signum is not None:
            print(f"{PROG}: stopped by {signal.Signals(stop.signum).name}; the cases that ran to "
                  "their end are kept, the others go on from their checkpoints next time",
                  file=sys.stderr, flush=True)
            raise Stopped(stop.signum)
    return records
