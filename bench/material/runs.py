"""What the cut and silence measures share: running `snipwright render`, a pool of workers,
and markdown figures."""
import json
import os
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np

WORKERS = int(os.environ.get("SNIPWRIGHT_MATERIAL_JOBS", "4"))  # the machine is shared


def render(build, song, out_dir, **options):
    """Runs `snipwright render` into the new folder `out_dir`; returns its JSON summary."""
    command = [os.path.join(build, "bin", "snipwright"), "render", song, "--out", out_dir]
    for name, value in options.items():
        command += [f"--{name}", str(value)]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed: {done.stderr.strip()}")
    return json.loads(done.stdout.strip().splitlines()[-1])


def parallel(function, jobs):
    with ThreadPoolExecutor(WORKERS) as pool:
        return list(pool.map(function, jobs))


def scratch_dir():
    """A new folder under $TMPDIR, which the calling script removes at the end."""
    return tempfile.mkdtemp()


def percent(part, whole):
    return f"{100.0 * part / whole:.1f} %" if whole else "-"


def median_ms(values):
    return f"{np.median(values):+.2f} ms" if len(values) else "-"
