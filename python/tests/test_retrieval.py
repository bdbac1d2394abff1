"""The closed loop of examples/closed_loop_retrieval.py: truths off the table's grid, their sigma0
by the forward model with 0.5 dB of noise, retrieved with an uncertainty that covers the truth as
often as it says; an ill-posed case flagged; the command line giving the module's numbers."""
import csv
import runpy
import subprocess
import types

import numpy as np
import pandas as pd
import pytest

import tarven
from run_support import BINARY, EXAMPLES

pytestmark = pytest.mark.filterwarnings("ignore::tarven.TarvenWarning")


def closed_loop_module():
    """The example script's functions, as attributes (its main() is not run)."""
    return types.SimpleNamespace(**runpy.run_path(str(EXAMPLES / "closed_loop_retrieval.py")))


def test_closed_loop_uncertainty_is_honest_and_an_ill_posed_case_is_flagged():
    stats, retrieved, true = closed_loop_module().closed_loop(n_truths=200, seed=1)
    for name in ("soil_moisture", "biomass"):
        assert 0.55 <= stats[name]["coverage"] <= 0.80, (name, stats[name])
    # Unbiased within a fraction of the stated uncertainty.
    assert abs(stats["soil_moisture"]["bias"]) < 0.5 * float(np.mean(retrieved["soil_moisture_sd"]))
    assert stats["soil_moisture"]["rmse"] < 0.06
    assert stats["not_determined"] == 0
    assert stats["ill_posed_flagged"] == 5
    assert stats["ill_posed_trade_off"] == ["tree_density and soil_moisture"]


def test_the_command_line_retrieves_what_the_module_does(tmp_path):
    loop = closed_loop_module()
    _, table_dir = loop.table(tmp_path)
    rng = np.random.default_rng(3)
    truths = loop.truths_sigma0(np.array([0.1234, 0.3321]), np.array([0.0555, 0.1011]))
    observed = loop.observations(truths, rng)
    observed.to_csv(tmp_path / "observed.csv", index=False)
    done = subprocess.run([BINARY, "retrieve", "--table", str(table_dir), "--observed", str(tmp_path / "observed.csv"),
                           "--output", str(tmp_path)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert "2 observations, 0 not determined" in done.stdout
    module = tarven.retrieve(table_dir, observed)
    with open(tmp_path / "retrieval.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert [r["observation"] for r in rows] == list(module["observation"].values)
    for row, i in zip(rows, range(len(rows))):
        for column in ("soil_moisture_mean", "soil_moisture_sd", "tree_density_mean", "biomass_mean_t_ha", "chi2"):
            name = column.replace("_t_ha", "")
            assert float(row[column]) == pytest.approx(float(module[name].values[i]), rel=1e-12), column
    # The table itself as a Dataset gives the same.
    again = tarven.retrieve(_open(table_dir), observed)
    np.testing.assert_array_equal(again["soil_moisture_mean"].values, module["soil_moisture_mean"].values)
    with pytest.raises(ValueError, match="column z is not one of"):
        tarven.retrieve(table_dir, pd.DataFrame({"z": [1.0], "sigma0_hh_db": [-10.0]}))


def _open(table_dir):
    import xarray as xr
    return xr.load_dataset(table_dir / "results.nc")


class NoNoise:
    """A random generator that adds nothing: measurements as the forward model gives them."""

    def normal(self, mean, sd):
        return mean


def test_refinement_by_least_squares_finds_a_truth_between_the_grid_points(tmp_path):
    loop = closed_loop_module()
    _, table_dir = loop.table(tmp_path)
    truth = {"soil_moisture": 0.2345, "tree_density": 0.0777}
    # A second truth, so that the forward run sweeps them.
    truths = loop.truths_sigma0(np.array([truth["soil_moisture"], 0.3]), np.array([truth["tree_density"], 0.1]))
    ds = tarven.retrieve(table_dir, loop.observations(truths[:1], NoNoise()), refine=loop.l_band_deck())
    for q, value in truth.items():
        assert float(ds[f"{q}_best"][0]) != value  # the grid does not hold it
        assert float(ds[f"{q}_refined"][0]) == pytest.approx(value, rel=0.01), q
        assert 0 < float(ds[f"{q}_refined_se"][0]) < 0.1
    assert float(ds["refined_chi2"][0]) < 0.01
    assert -1 <= float(ds["correlation_tree_density_soil_moisture"][0]) <= 1
    assert ds["refined_evaluations"][0] > 3


def test_the_command_line_refines_as_the_module_does(tmp_path):
    loop = closed_loop_module()
    _, table_dir = loop.table(tmp_path)
    truths = loop.truths_sigma0(np.array([0.2345, 0.3]), np.array([0.0777, 0.1]))
    observed = loop.observations(truths[:1], NoNoise())
    observed.to_csv(tmp_path / "observed.csv", index=False)
    deck = tmp_path / "deck"
    loop.l_band_deck().write(deck)
    done = subprocess.run([BINARY, "retrieve", "--table", str(table_dir), "--observed", str(tmp_path / "observed.csv"),
                           "--output", str(tmp_path), "--refine", str(deck)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    with open(tmp_path / "retrieval.csv", newline="") as f:
        row = next(csv.DictReader(f))
    module = tarven.retrieve(table_dir, observed, refine=deck)
    for column in ("soil_moisture_refined", "tree_density_refined_se", "correlation_tree_density_soil_moisture"):
        assert float(row[column]) == pytest.approx(float(module[column].values[0]), rel=1e-12), column
