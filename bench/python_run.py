#!/usr/bin/python3
"""The cost of a run from Python against the command line, and of building its Dataset.

    PYTHONPATH=<build>/python /usr/bin/python3 bench/python_run.py <build>/tarven [threads]

Prints, for examples/forest_stand, the best of five wall times of the command line (default
formats, and results.nc alone) and of tarven.run; then, for a sweep of 15,015 combinations of
the bare soil deck (1001 soil moistures x 3 frequencies x 5 look angles), the time of the run
in the compiled core and of turning its arrays into the Dataset.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import warnings

import tarven
from tarven import _core, _run

ROOT = pathlib.Path(__file__).resolve().parents[1]


def best_of(n, f):
    times = []
    for _ in range(n):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)


def cli(binary, deck, threads, *options):
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([binary, "--deck", str(deck), "--output", out, "--quiet", "--threads", str(threads), *options],
                       check=True, capture_output=True)


def soil_moisture_sweep(target):
    """bare_soil with soil moisture 0.05 to 0.45 by 0.0004 at loop level 3."""
    shutil.copytree(ROOT / "examples" / "bare_soil", target)
    ground = (target / "ground.input").read_text().split("\n")
    line = ground[22]
    ground[22] = line[:17] + "0.0500" + line[23:42] + "0.4500" + line[48:67] + "0.0004" + line[73:]
    (target / "ground.input").write_text("\n".join(ground))
    nesting = (target / "parameter_nesting.input").read_text().split("\n")
    k = next(i for i, x in enumerate(nesting) if x.startswith("  3 soil moisture"))
    nesting[k] = nesting[k][:22] + "  3" + nesting[k][25:]
    (target / "parameter_nesting.input").write_text("\n".join(nesting))


def main():
    binary = sys.argv[1]
    threads = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    warnings.simplefilter("ignore", tarven.TarvenWarning)
    forest = ROOT / "examples" / "forest_stand"
    print(f"forest_stand, {threads} threads, best of 5:")
    print(f"  command line, fixed-format and CSV files  {best_of(5, lambda: cli(binary, forest, threads)):.3f} s")
    print(f"  command line, results.nc alone            "
          f"{best_of(5, lambda: cli(binary, forest, threads, '--formats', 'netcdf')):.3f} s")
    print(f"  tarven.run                                {best_of(5, lambda: tarven.run(forest, threads=threads)):.3f} s")

    with tempfile.TemporaryDirectory() as scratch:
        deck = pathlib.Path(scratch) / "deck"
        soil_moisture_sweep(deck)
        out = pathlib.Path(scratch) / "out"
        out.mkdir()
        cores, builds = [], []
        for _ in range(5):
            start = time.perf_counter()
            status, errors, cube = _core.run(str(deck), str(out), threads=threads)
            middle = time.perf_counter()
            ds = _run._dataset(cube)
            end = time.perf_counter()
            assert status == 0, errors
            cores.append(middle - start)
            builds.append(end - middle)
        combinations = ds.sizes["soil_moisture"] * ds.sizes["frequency"] * ds.sizes["look_angle"]
        core, build = min(cores), min(builds)
        print(f"bare soil, {combinations} combinations, {threads} threads, best of 5:")
        print(f"  run in the compiled core                  {core:.3f} s")
        print(f"  building the Dataset                      {build:.4f} s ({100 * build / core:.1f} % of the run)")


if __name__ == "__main__":
    main()
