"""The closed loop of examples/closed_loop_retrieval.py: truths off the table's grid, their sigma0
by the forward model with 0.5 dB of noise, retrieved with an uncertainty that covers the truth as
often as it says; an ill-posed case flagged; the command line giving the module's numbers; a
quantity the measurements barely move flagged as not determined."""
import csv
import runpy
import subprocess
import types

import numpy as np
import pandas as pd
import pytest
import xarray as xr

import tarven
from run_support import BINARY, EXAMPLES, deck_path, run_cli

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
    # Soil moisture is determined almost always; tree density, and the biomass that follows it,
    # keeps more than half its prior spread for some truths (docs/retrieval.md). Every flagged
    # truth names what is undetermined: its six measurements leave no several minima here.
    undetermined = stats["undetermined"]
    assert undetermined.get("soil_moisture", 0) <= 10
    assert 20 <= undetermined["tree_density"] <= 80
    assert undetermined["biomass"] == undetermined["tree_density"]
    assert stats["not_determined"] == int((retrieved["undetermined_quantities"] != "").sum())
    assert (retrieved["minima"] == 1).all()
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
    # The first truth's tree density, and with it the biomass, keeps more than half its prior spread.
    assert "2 observations, 1 not determined" in done.stdout
    module = tarven.retrieve(table_dir, observed)
    with open(tmp_path / "retrieval.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert [r["observation"] for r in rows] == list(module["observation"].values)
    for row, i in zip(rows, range(len(rows))):
        for column in ("soil_moisture_mean", "soil_moisture_sd", "tree_density_mean", "biomass_mean_t_ha", "chi2"):
            name = column.replace("_t_ha", "")
            assert float(row[column]) == pytest.approx(float(module[name].values[i]), rel=1e-12), column
        for column in ("trade_off", "undetermined_quantities"):
            assert row[column] == str(module[column].values[i]), column
        assert row["not_determined"] == str(bool(module["not_determined"].values[i])).lower()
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


# Soil moisture 0.05 to 0.40 by 0.01 on the L-band conifer stand, its tree density as the deck has
# it (one value): HV at 30 and 50 degrees moves by 0.5 and 0.2 dB over the whole range, HH and VV
# by several dB.
SOIL_MOISTURE_TRUTH = 0.35
UNCERTAINTY_DB = 0.3


@pytest.fixture(scope="module")
def soil_moisture_table(tmp_path_factory):
    """The table, swept by the command line: its directory and its results.nc as a Dataset."""
    root = tmp_path_factory.mktemp("soil_moisture_table")
    deck = closed_loop_module().l_band_deck()
    deck["soil_moisture"] = tarven.Range(0.05, 0.40, 0.01)
    deck.set_level("soil_moisture", 2)
    deck.write(root / "deck")
    done = run_cli(root / "deck", root / "table", "--formats", "netcdf")
    assert done.returncode == 0, done.stderr
    return root / "table", xr.load_dataset(root / "table" / "results.nc")


def posterior_and_prior_sd(table, observed, pols):
    """The sd of soil moisture under the Gaussian likelihood in dB and under the flat prior over
    the table, from the table's values alone."""
    total = table.sigma0_db.sel(term="total")
    chi2 = 0.0
    for _, row in observed.iterrows():
        for pol in pols:
            model = total.sel(look_angle=row["look_angle"], polarization_received=pol[0],
                              polarization_transmitted=pol[1]).values.astype(float)
            chi2 = chi2 + ((row[f"sigma0_{pol}_db"] - model) / row["uncertainty_db"]) ** 2
    weight = np.exp(-0.5 * (chi2 - chi2.min()))
    values = table.soil_moisture.values
    mean = np.sum(weight * values) / np.sum(weight)
    return float(np.sqrt(np.sum(weight * (values - mean) ** 2) / np.sum(weight))), float(values.std())


@pytest.mark.parametrize("pols, flagged, named", [
    (("hv",), True, "soil_moisture"),  # barely moved: the posterior keeps most of the prior spread
    (("hh", "hv", "vv"), False, ""),  # determined
])
def test_a_quantity_the_measurements_barely_move_is_not_determined(soil_moisture_table, tmp_path, pols, flagged,
                                                                    named):
    table_dir, table = soil_moisture_table
    truth = table.sigma0_db.sel(term="total").sel(soil_moisture=SOIL_MOISTURE_TRUTH, method="nearest")
    observed = pd.DataFrame([
        {"observation": "plot", "look_angle": angle, "uncertainty_db": UNCERTAINTY_DB,
         **{f"sigma0_{p}_db": float(truth.sel(look_angle=angle, polarization_received=p[0],
                                             polarization_transmitted=p[1])) for p in pols}}
        for angle in (30.0, 50.0)])
    observed.to_csv(tmp_path / "observed.csv", index=False)
    posterior_sd, prior_sd = posterior_and_prior_sd(table, observed, pols)
    assert (posterior_sd > 0.5 * prior_sd) == flagged  # the case is what it claims to be
    done = subprocess.run([BINARY, "retrieve", "--table", str(table_dir), "--observed", str(tmp_path / "observed.csv"),
                           "--output", str(tmp_path)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert f"1 observation, {int(flagged)} not determined" in done.stdout
    with open(tmp_path / "retrieval.csv", newline="") as f:
        reader = csv.DictReader(f)
        row = next(reader)
    # The new column after the others; the biomass, one value at one tree density, is not named.
    assert reader.fieldnames == [
        "observation", "channels", "chi2", "degrees_of_freedom", "chi2_per_dof", "soil_moisture_best",
        "soil_moisture_mean", "soil_moisture_sd", "biomass_best_t_ha", "biomass_mean_t_ha", "biomass_sd_t_ha",
        "minima", "not_determined", "trade_off", "undetermined_quantities"]
    assert float(row["soil_moisture_sd"]) == pytest.approx(posterior_sd, rel=1e-9)
    assert row["minima"] == "1" and row["trade_off"] == ""
    assert (row["not_determined"], row["undetermined_quantities"]) == (str(flagged).lower(), named)
    module = tarven.retrieve(table_dir, observed)
    assert (bool(module["not_determined"][0]), str(module["undetermined_quantities"].values[0])) == (flagged, named)


def test_a_table_that_is_no_regular_file_is_refused_at_once(tmp_path):
    import os
    fifo = tmp_path / "results.nc"
    os.mkfifo(fifo)
    (tmp_path / "observed.csv").write_text("sigma0_hh_db\n-10\n")
    for table in (fifo, tmp_path):  # the file, and the directory that holds it
        done = subprocess.run([BINARY, "retrieve", "--table", str(table), "--observed", str(tmp_path / "observed.csv"),
                               "--output", str(tmp_path)], capture_output=True, text=True, timeout=120)
        assert done.returncode == 1
        assert f"{fifo}: it is not a regular file (a device, a FIFO or a socket)" in done.stderr


# Bare soil over 0.05 to 0.40 cm3/cm3 of soil moisture, at its three frequencies and five angles.
@pytest.fixture(scope="module")
def bare_soil_table(tmp_path_factory):
    root = tmp_path_factory.mktemp("bare_soil_table")
    deck = tarven.Deck.read(deck_path("bare_soil"))
    deck["soil_moisture"] = tarven.Range(0.05, 0.40, 0.05)
    deck.set_level("soil_moisture", 3)
    deck.write(root / "deck")
    done = run_cli(root / "deck", root / "table", "--formats", "netcdf")
    assert done.returncode == 0, done.stderr
    return root / "table", xr.load_dataset(root / "table" / "results.nc")


# HH and VV at 1.25 GHz, 30 and 50 degrees: the table's sigma0 at 0.2 cm3/cm3 moved by a few
# tenths of a dB, so that no entry fits exactly.
MEASURED = [(30.0, "hh", 0.4), (30.0, "vv", -0.3), (50.0, "hh", -0.2), (50.0, "vv", 0.5)]


# How the uncertainty of each measurement is given: the CSV's columns (a value per row of the two
# angles, "" for an empty field), noise_db / --noise-db, and the uncertainty each measurement
# (angle, pair) then has.
UNCERTAINTY_CASES = {
    "the default 0.5 dB": ({}, None, lambda angle, pair: 0.5),
    "noise_db alone": ({}, 0.25, lambda angle, pair: 0.25),
    "uncertainty_db": ({"uncertainty_db": ["0.2", "0.2"]}, None, lambda angle, pair: 0.2),
    "uncertainty_db over noise_db": ({"uncertainty_db": ["0.2", "0.2"]}, 1.5, lambda angle, pair: 0.2),
    "uncertainty_db by row, noise_db where empty": (
        {"uncertainty_db": ["0.3", ""]}, 0.8, lambda angle, pair: 0.3 if angle == 30.0 else 0.8),
    "uncertainty_hh_db over uncertainty_db": (
        {"uncertainty_db": ["0.6", "0.6"], "uncertainty_hh_db": ["0.15", "0.15"]}, None,
        lambda angle, pair: 0.15 if pair == "hh" else 0.6),
}


@pytest.mark.parametrize("case", list(UNCERTAINTY_CASES))
def test_each_measurements_uncertainty_scales_its_share_of_chi_squared(bare_soil_table, tmp_path, case):
    columns, noise_db, uncertainty = UNCERTAINTY_CASES[case]
    table_dir, table = bare_soil_table
    total = table.sigma0_db.sel(term="total", frequency=1.25).astype(float)
    at = lambda angle, pair: total.sel(look_angle=angle, polarization_received=pair[0],  # noqa: E731
                                       polarization_transmitted=pair[1])
    measured = {(angle, pair): float(at(angle, pair).sel(soil_moisture=0.2)) + offset
                for angle, pair, offset in MEASURED}
    header = ["observation", "frequency", "look_angle", "sigma0_hh_db", "sigma0_vv_db", *columns]
    lines = [",".join(header)]
    for row, angle in enumerate((30.0, 50.0)):
        lines.append(",".join(["plot", "1.25", str(angle), repr(measured[angle, "hh"]), repr(measured[angle, "vv"]),
                               *(values[row] for values in columns.values())]))
    observed = "\n".join(lines) + "\n"
    # Chi-squared over the table's soil moistures: each residual in units of its uncertainty.
    chi2 = sum(((value - at(angle, pair).values) / uncertainty(angle, pair)) ** 2
               for (angle, pair), value in measured.items())
    weight = np.exp(-0.5 * (chi2 - chi2.min()))
    moisture = table.soil_moisture.values
    mean = np.sum(weight * moisture) / np.sum(weight)
    sd = np.sqrt(np.sum(weight * (moisture - mean) ** 2) / np.sum(weight))
    assert chi2.min() > 1  # no entry fits: the scale of chi-squared shows

    module = tarven.retrieve(table_dir, observed, **({} if noise_db is None else {"noise_db": noise_db}))
    (tmp_path / "observed.csv").write_text(observed)
    done = subprocess.run([BINARY, "retrieve", "--table", str(table_dir), "--observed", str(tmp_path / "observed.csv"),
                           "--output", str(tmp_path), *([] if noise_db is None else ["--noise-db", str(noise_db)])],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    with open(tmp_path / "retrieval.csv", newline="") as f:
        (row,) = list(csv.DictReader(f))
    for name, value in (("chi2", chi2.min()), ("soil_moisture_mean", mean), ("soil_moisture_sd", sd)):
        assert float(module[name].values[0]) == pytest.approx(value, rel=1e-9), name
        assert float(row[name]) == pytest.approx(value, rel=1e-9), name
    assert float(row["chi2_per_dof"]) == pytest.approx(chi2.min() / 3, rel=1e-9)  # 4 measurements, 1 unknown
