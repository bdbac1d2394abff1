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


def test_pine_age_series_trends_are_those_its_docs_describe(tmp_path):
    plot = tmp_path / "hv.png"
    done = subprocess.run([sys.executable, str(EXAMPLES / "pine_hv_biomass.py"), str(plot)],
                          capture_output=True, text=True, cwd=tmp_path, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    lines = {(line.split()[0], line.split()[1]): [float(v) for v in line.split()[3:]]
             for line in done.stdout.splitlines() if line[:3] in ("HH ", "HV ", "VV ")}
    biomass = [float(v) for v in done.stdout.splitlines()[0].split()[2:]]
    # Seven stands growing in biomass, the oldest near the published 105 t/ha.
    assert len(biomass) == 7 and biomass == sorted(biomass) and 100 < biomass[-1] < 130
    hv_range = {f: max(v) - min(v) for (p, f), v in lines.items() if p == "HV"}
    # HV rises with biomass at P-band; its range falls with frequency.
    assert lines[("HV", "0.44")] == sorted(lines[("HV", "0.44")]) and hv_range["0.44"] > 8
    assert hv_range["0.44"] > hv_range["1.25"] > hv_range["5.30"]
    # At L-band HV peaks within the series and falls after it.
    l_band = lines[("HV", "1.25")]
    assert 0 < l_band.index(max(l_band)) < 6 and l_band[-1] < max(l_band) - 1
    assert plot.stat().st_size > 10000
