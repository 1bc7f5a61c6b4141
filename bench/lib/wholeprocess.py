"""Whole-process measurements for the bench/compare pieces.

Every run starts a fresh process (its memory is cold: nothing is reused from an earlier run) and
is timed from outside: CPU time (user + system) and peak resident memory from the kernel's
accounting of the finished process, the same figures `/usr/bin/time -f "%U %S %M"` prints, and
wall time around it. Figures are medians of the runs. Ratios are ours / reference.
"""
import os
import statistics
import subprocess
import tempfile
import time

# A child forked from this (large) interpreter would report the interpreter's memory as its own
# peak; /usr/bin/time forks from a small process, so its %M is the command's own.
_TIME = "/usr/bin/time"


def _timed(command):
    """`command` under /usr/bin/time writing the peak in KB to a file; returns (list, file)."""
    handle, path = tempfile.mkstemp(prefix="peak-")
    os.close(handle)
    return [_TIME, "-f", "%M", "-o", path] + list(command), path


def _peak_mb(path):
    with open(path) as f:
        kilobytes = float(f.read().split()[-1])
    os.remove(path)
    return kilobytes / 1024.0


def _run_once(command, figures, before=None, env=None):
    if before:
        before()
    timed, peak_file = _timed(command)
    start = time.perf_counter()
    child = subprocess.Popen(timed, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise RuntimeError(f"{command[0]} failed with exit code {child.returncode}")
    figures["user"].append(usage.ru_utime)
    figures["sys"].append(usage.ru_stime)
    figures["cpu"].append(usage.ru_utime + usage.ru_stime)
    figures["wall"].append(wall)
    figures["peak_mb"].append(_peak_mb(peak_file))


def _new_figures():
    return {"cpu": [], "user": [], "sys": [], "wall": [], "peak_mb": []}


def _medians(figures):
    return {name: statistics.median(values) for name, values in figures.items()}


def measure(command, runs=3, before=None, env=None):
    """Medians of `runs` runs of `command` (a list). `before` (optional) runs untimed before
    each, e.g. to remove the previous run's output. Returns a dict: cpu, user, sys, wall in
    seconds, peak_mb."""
    figures = _new_figures()
    for _ in range(runs):
        _run_once(command, figures, before, env)
    return _medians(figures)


def measure_pair(ours, reference, runs=5, before=None):
    """`measure` of two commands whose ratio is a goal, their runs taken in turn (ours, reference,
    ours, ...), so a burst of load from other work on the machine falls on both alike instead of
    on the three runs of one side. Returns (ours, reference)."""
    figures = (_new_figures(), _new_figures())
    for _ in range(runs):
        _run_once(ours, figures[0], before)
        _run_once(reference, figures[1])
    return _medians(figures[0]), _medians(figures[1])


def seconds(value):
    return f"{value * 1000:.1f} ms" if value < 1.0 else f"{value:.3f} s"


def cell(m):
    text = f"{seconds(m['cpu'])} cpu, {seconds(m['wall'])} wall"
    if m.get("peak_mb"):
        text += f", {m['peak_mb']:.0f} MB"
    return text


def ratio(ours, reference):
    parts = []
    for name in ("cpu", "wall"):
        if reference.get(name):
            parts.append(f"{name} {ours[name] / reference[name]:.2f}x")
    return ", ".join(parts)


def row(what, ours, reference, reference_name, goal):
    """One table row: | what | ours | reference | ratio | goal |."""
    if reference is None:
        print(f"| {what} | {cell(ours)} | {reference_name} | | {goal} |")
    else:
        print(f"| {what} | {cell(ours)} | {cell(reference)} ({reference_name}) | {ratio(ours, reference)} | {goal} |")


def measure_reported(command, runs=3, before=None):
    """Like measure, for a command that prints its own phase as JSON {"cpu": s, "wall": s} on
    stdout (the part of a fresh process after its input is in memory); peak_mb is the whole
    process's."""
    import json

    figures = {"cpu": [], "wall": [], "peak_mb": []}
    for _ in range(runs):
        if before:
            before()
        timed, peak_file = _timed(command)
        child = subprocess.Popen(timed, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        output = child.stdout.read()
        _, status, usage = os.wait4(child.pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            raise RuntimeError(f"{command[0]} failed")
        reported = json.loads(output)
        figures["cpu"].append(reported["cpu"])
        figures["wall"].append(reported["wall"])
        figures["peak_mb"].append(_peak_mb(peak_file))
    return {name: statistics.median(values) for name, values in figures.items()}
