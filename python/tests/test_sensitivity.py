"""tarven.sensitivity: derivatives of sigma0_db by four in-process runs per quantity, checked
against quantities that cannot matter and against separate command-line runs."""
import csv
import subprocess
import warnings

import numpy as np
import pytest

import tarven
from run_support import BINARY, deck_path, run_cli

BARE_SOIL = deck_path("bare_soil")


@pytest.fixture(autouse=True)
def quiet_warnings():
    # The bare-soil deck's 1.25 GHz lies below the soil model's fitted range.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tarven.TarvenWarning)
        yield


def test_a_quantity_bare_soil_does_not_use_has_derivative_zero_where_sigma0_exists():
    ds = tarven.sensitivity(BARE_SOIL, ["vegetation_temperature", "tree_density"], threads=2)
    assert ds.derivative_db.dims == (
        "quantity", "frequency", "look_angle", "term", "polarization_received", "polarization_transmitted")
    assert list(ds.quantity.values) == ["vegetation_temperature", "tree_density"]
    assert ds.sigma0_db.dims == ("frequency", "look_angle", "term", "polarization_received",
                                 "polarization_transmitted")
    exists = np.isfinite(ds.sigma0_db.values)
    assert exists.sum() == 15 * 2 * 4  # total and direct ground
    for key in ("vegetation_temperature", "tree_density"):
        d = ds.derivative_db.sel(quantity=key).values
        assert np.array_equal(np.isfinite(d), exists)
        assert np.all(d[exists] == 0)
        assert np.all(ds.error_db.sel(quantity=key).values[exists] == 0)
    assert ds.derivative_units.sel(quantity="vegetation_temperature").item() == "dB per degree_Celsius"
    assert ds.derivative_db.attrs["units"] == "dB per unit of each quantity (see derivative_units)"
    assert ds.value.sel(quantity="vegetation_temperature").values.tolist() == [[20.0] * 5] * 3


def _results_db(output):
    """sigma0 in dB by (combination, term, pair) from a command line run's results.csv."""
    with open(output / "results.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    return {(int(r["combination"]), r["term"], pair): float(r[f"sigma0_{pair}_db"])
            for r in rows for pair in ("vv", "hh") if r[f"sigma0_{pair}_db"]}


def test_soil_moisture_agrees_with_separate_command_line_runs(tmp_path):
    ds = tarven.sensitivity(BARE_SOIL, "soil_moisture", threads=2)
    assert ds.derivative_db.attrs["units"] == "dB per cm3 cm-3"
    assert float(ds.relative_step.item()) == 0.01
    runs = {}
    for value in ("0.225", "0.2375", "0.2625", "0.275"):
        deck = tarven.Deck.read(BARE_SOIL)
        deck["soil_moisture"] = float(value)
        deck.write(tmp_path / value / "deck")
        done = run_cli(tmp_path / value / "deck", tmp_path / value / "output", "--formats", "csv")
        assert done.returncode == 0, done.stderr
        runs[value] = _results_db(tmp_path / value / "output")
    pairs = {"vv": ("v", "v"), "hh": ("h", "h")}
    for combination in range(1, 16):
        frequency, angle = divmod(combination - 1, 5)
        for term in ("total", "direct_ground"):
            for pair, (received, transmitted) in pairs.items():
                at = dict(quantity="soil_moisture", frequency=ds.frequency[frequency], look_angle=ds.look_angle[angle],
                          term=term, polarization_received=received, polarization_transmitted=transmitted)
                d = float(ds.derivative_db.sel(at))
                error = float(ds.error_db.sel(at))
                assert d > 1.0  # wetter soil reflects more, in hh and vv
                assert error < 1e-3 * d
                key = (combination, term, pair)
                plain = (runs["0.2625"][key] - runs["0.2375"][key]) / 0.025
                wide = (runs["0.275"][key] - runs["0.225"][key]) / 0.05
                # The truncation of the plain difference (a quarter of the wide one's) and the
                # printed decibels' rounding.
                assert abs(d - plain) <= error + abs(wide - plain) / 3 + 1e-3
                per_percent = float(ds.derivative_db_per_percent.sel(at))
                assert per_percent == pytest.approx(d * 0.25 / 100, rel=1e-12)


# A quantity's value and the four values its fields write at 1 - 2h, 1 - h, 1 + h and 1 + 2h
# (h = 1 %). 33.33 degrees in a field of two decimals rounds them to steps 0.66 and 1.34 apart,
# not 1 to 2: the extrapolation must use the ratio of the steps written.
WRITTEN_VALUES = {
    "look_angle": (33.33, (32.66, 33.00, 33.66, 34.00)),
    "soil_moisture": (0.25, (0.245, 0.2475, 0.2525, 0.255)),
}


@pytest.mark.parametrize("key", list(WRITTEN_VALUES))
def test_the_extrapolated_derivative_is_that_of_the_cubic_through_the_four_runs(key):
    """The extrapolation of the two central differences is exact for a cubic: its derivative is
    the slope at the value of the cubic through sigma0_db at the four values written, here
    computed from a run at each of them."""
    value, xs = WRITTEN_VALUES[key]
    deck = tarven.Deck.read(BARE_SOIL)
    deck[key] = value
    ds = tarven.sensitivity(deck, [key], threads=2).sel(quantity=key)
    assert np.allclose(ds.value.values, value) and np.allclose(ds.step.values, (xs[2] - xs[1]) / 2)
    runs = []
    for x in xs:
        moved = tarven.Deck.read(BARE_SOIL)
        moved[key] = x
        runs.append(tarven.run(moved, threads=2).sigma0_db.transpose(*ds.derivative_db.dims).values)
    f = np.array(runs, dtype=np.float64)  # the four runs first
    exists = np.isfinite(f).all(axis=0)
    assert exists.sum() >= 2 * 4 * 3  # the total and the direct ground term at least
    offsets = np.array(xs) - value
    # The interpolating cubic's coefficients of each sigma0_db, lowest power first; its slope at
    # the value is the coefficient of the first power.
    vandermonde = np.vander(offsets, 4, increasing=True)
    slope = np.linalg.solve(vandermonde, f.reshape(4, -1))[1].reshape(f.shape[1:])
    derivative = ds.derivative_db.values
    assert np.array_equal(np.isfinite(derivative), exists)
    np.testing.assert_allclose(derivative[exists], slope[exists], rtol=1e-9, atol=1e-9)
    # error_db: the two central differences apart.
    wide = (f[3] - f[0]) / (xs[3] - xs[0])
    plain = (f[2] - f[1]) / (xs[2] - xs[1])
    np.testing.assert_allclose(ds.error_db.values[exists], np.abs(plain - wide)[exists], rtol=1e-9, atol=1e-12)
    # The truncation shows, so that a wrong weight of the two differences would too.
    assert np.median(np.abs(plain - wide)[exists]) > 1e-6


def test_the_command_line_writes_the_same_derivatives(tmp_path):
    ds = tarven.sensitivity(BARE_SOIL, ["look_angle"], threads=1)
    out = tmp_path / "out"
    out.mkdir()
    done = subprocess.run([BINARY, "sensitivity", "--deck", str(BARE_SOIL), "--output", str(out),
                           "--quantities", "look_angle", "--threads", "3"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    with open(out / "sensitivity.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert len(rows) == 15 * 8 * 4
    pol = {"vv": ("v", "v"), "hh": ("h", "h"), "hv": ("h", "v"), "vh": ("v", "h")}
    for r in rows:
        at = dict(quantity="look_angle", frequency=float(r["frequency_ghz"]), look_angle=float(r["look_angle_deg"]),
                  term=r["term"], polarization_received=pol[r["polarization"]][0],
                  polarization_transmitted=pol[r["polarization"]][1])
        d = float(ds.derivative_db.sel(at))
        if r["derivative_db_per_unit"] == "":
            assert np.isnan(d)
        else:
            assert np.float32(d) == np.float32(r["derivative_db_per_unit"])  # thread count does not matter
            assert float(r["step"]) == pytest.approx(float(r["look_angle_deg"]) * 0.01, rel=1e-6)


def test_a_deck_object_with_a_list_and_an_explicit_step():
    deck = tarven.Deck.read(BARE_SOIL)
    deck["look_angle"] = 35.0
    ds = tarven.sensitivity(deck, ["frequency"], steps={"frequency": 0.02})
    assert float(ds.relative_step.item()) == 0.02
    assert ds.step.sel(quantity="frequency").values.tolist() == pytest.approx([0.025, 0.106, 0.192])
    hh = ds.derivative_db.sel(quantity="frequency", term="direct_ground", polarization_received="h",
                              polarization_transmitted="h")
    assert np.all(np.isfinite(hh.values))


def test_refusals_name_the_quantity():
    with pytest.raises(tarven.DeckError, match='unknown quantity "soil_wetness"'):
        tarven.sensitivity(BARE_SOIL, ["soil_wetness"])
    with pytest.raises(tarven.DeckError, match="leaf_moisture is not in this deck"):
        tarven.sensitivity(BARE_SOIL, ["leaf_moisture"])
    with pytest.raises(tarven.DeckError, match="rms_height: a step is given"):
        tarven.sensitivity(BARE_SOIL, ["soil_moisture"], steps={"rms_height": 0.01})
    deck = tarven.Deck.read(BARE_SOIL)
    deck["soil_moisture"] = 0.99
    with pytest.raises(tarven.DeckError, match=r"soil_moisture: its values moved to x \(1 \+ 2h\)"):
        tarven.sensitivity(deck, ["soil_moisture"])
