"""The example script examples/soil_moisture_sweep.py runs and plots."""
import os
import subprocess
import sys

from run_support import EXAMPLES


def test_soil_moisture_sweep_runs_and_plots(tmp_path):
    plot = tmp_path / "plot.png"
    done = subprocess.run([sys.executable, "-W", "ignore", str(EXAMPLES / "soil_moisture_sweep.py"),
                           str(EXAMPLES / "forest_stand"), str(plot)],
                          capture_output=True, text=True, cwd=tmp_path, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    rows = [line for line in done.stdout.splitlines() if line[:4] in ("0.05", "0.10", "0.45")]
    assert len(rows) == 3, done.stdout
    # Wetter soil backscatters more in the like polarisations.
    hh_dry, hh_wet = float(rows[0].split()[-1]), float(rows[-1].split()[-1])
    assert hh_wet > hh_dry
    assert plot.stat().st_size > 10000


def test_pine_hv_rises_with_biomass_at_p_band(tmp_path):
    plot = tmp_path / "hv.png"
    done = subprocess.run([sys.executable, str(EXAMPLES / "pine_hv_biomass.py"), str(plot)],
                          capture_output=True, text=True, cwd=tmp_path, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    lines = {line.split()[1]: [float(v) for v in line.split()[3:]] for line in done.stdout.splitlines()
             if line.startswith("HV ")}
    biomass = [float(v) for v in done.stdout.splitlines()[0].split()[2:]]
    assert biomass == sorted(biomass)
    p_band = lines["0.44"]
    assert p_band == sorted(p_band) and p_band[-1] - p_band[0] > 10
    assert plot.stat().st_size > 10000
