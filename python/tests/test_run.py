"""tarven.run and results.nc against the command line's results.csv and layers.csv, value for
value, and what a run in this process must do: report progress, release the GIL, stop on Ctrl-C,
SIGTERM and SIGHUP, refuse an impossible deck with the command line's text."""
import csv
import os
import signal
import threading

import netCDF4
import numpy as np
import pytest
import xarray as xr

import tarven
from run_support import BINARY, GOLDEN_DECKS, deck_path, run_cli, scratch_deck

# The decks run at 1.25 GHz, below the soil model's fitted range; that warning is tested once.
pytestmark = pytest.mark.filterwarnings("ignore::tarven.TarvenWarning")

RESULT_DIMS = {"term", "polarization_received", "polarization_transmitted", "phase_pair", "direction",
               "polarization", "stokes_row", "stokes_column"}
TERMS = ["total", "ground_crown_ground", "crown_ground", "ground_crown", "direct_crown", "trunk_ground",
         "ground_trunk", "direct_ground"]
PARTS = ["trunks", "branch1", "branch2", "branch3", "branch4", "branch5", "branch6", "leaves", "needles"]
# CSV polarisation pairs: received first.
POLS = {"vv": (0, 0), "hh": (1, 1), "hv": (1, 0), "vh": (0, 1)}


def read_csv(path):
    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        return reader.fieldnames, list(reader)


def assert_same(value, text, what):
    """A value of the cube is the CSV's, as the same single-precision number; empty is NaN."""
    if text == "":
        assert np.isnan(value), f"{what}: {value} where the CSV has no value"
    else:
        assert np.float32(value) == np.float32(float(text)), f"{what}: {value!r} where the CSV has {text}"


def assert_matches_csv(ds, out_dir):
    """Every value of results.csv and layers.csv is the Dataset's at the combination's place."""
    sweep = [d for d in ds["sigma0"].dims if d not in RESULT_DIMS]
    shape = tuple(ds.sizes[d] for d in sweep)
    along = [name for name, c in ds.coords.items() if len(c.dims) == 1 and c.dims[0] in sweep]
    sigma0 = ds["sigma0"].transpose(*sweep, "term", "polarization_received", "polarization_transmitted").values
    db = ds["sigma0_db"].transpose(*sweep, "term", "polarization_received", "polarization_transmitted").values
    phase = ds["phase_difference"].transpose(*sweep, "term", "phase_pair").values
    assert list(ds["term"].values) == TERMS
    assert list(ds["polarization_received"].values) == ["v", "h"]
    assert list(ds["phase_pair"].values) == ["hh_vv", "vh_vv", "hv_vv"]

    def place(row, header):
        n = int(row["combination"]) - 1
        index = np.unravel_index(n, shape) if shape else ()
        varying = header[2:header.index("term")] if "term" in header else header[2:2 + len(along)]
        # The varying inputs, as the deck means them, are the coordinates there.
        csv_values = sorted(float(row[c]) for c in varying)
        ds_values = sorted(float(ds[name].values[index[sweep.index(ds[name].dims[0])]]) for name in along)
        assert csv_values == ds_values, f"combination {n + 1}: inputs {csv_values} and {ds_values}"
        return index

    header, rows = read_csv(out_dir / "results.csv")
    assert len(rows) == 8 * int(np.prod(shape))
    for row in rows:
        index = place(row, header)
        m = TERMS.index(row["term"])
        for pol, (r, t) in POLS.items():
            what = f"combination {row['combination']} {row['term']} {pol}"
            assert_same(sigma0[index + (m, r, t)], row[f"sigma0_{pol}"], "sigma0 " + what)
            assert_same(db[index + (m, r, t)], row[f"sigma0_{pol}_db"], "sigma0_db " + what)
        for k, pair in enumerate(["hh_vv", "vh_vv", "hv_vv"]):
            assert_same(phase[index + (m, k)], row[f"phase_{pair}_deg"], f"phase {pair} {row['combination']}")

    header, rows = read_csv(out_dir / "layers.csv")
    assert len(rows) == int(np.prod(shape))
    layers = {name: ds[name].transpose(*sweep, "direction", "polarization").values
              for name in ["canopy_transmissivity", "crown_transmissivity", "trunk_transmissivity",
                           "crown_extinction", "trunk_extinction"]}
    biomass = ds["biomass"].transpose(*sweep, "constituent").values
    biomass_total = ds["biomass_total"].transpose(*sweep).values
    permittivities = permittivity_variables(ds, header, sweep)
    assert list(ds["constituent"].values) == PARTS
    for row in rows:
        index = place(row, header)
        for d, direction in enumerate(["up", "down"]):
            for p, pol in enumerate(["v", "h"]):
                for layer in ["canopy", "crown", "trunk"]:
                    column = f"{layer}_transmissivity_{pol}_{direction}"
                    assert_same(layers[f"{layer}_transmissivity"][index + (d, p)], row[column], column)
                for layer in ["crown", "trunk"]:
                    column = f"{layer}_extinction_{pol}_{direction}_np_per_m"
                    assert_same(layers[f"{layer}_extinction"][index + (d, p)], row[column], column)
        assert_same(biomass_total[index], row["biomass_t_ha"], "biomass_t_ha")
        for k, part in enumerate(PARTS):
            assert_same(biomass[index + (k,)], row[f"biomass_{part}_t_ha"], f"biomass_{part}_t_ha")
        for name in permittivities:
            value = permittivities[name][index]
            assert value.tobytes() == np.float32(float(row[name])).tobytes(), f"{name}: {value!r}, the CSV {row[name]}"


def permittivity_variables(ds, header, sweep):
    """The permittivities of the stand's media: the columns eps_* of layers.csv, after all the others, are the
    Dataset's variables of those names, in the same order, dimensionless; their values along the sweep."""
    columns = [name for name in header if name.startswith("eps_")]
    assert header[len(header) - len(columns):] == columns
    assert columns == [name for name in ds.data_vars if name.startswith("eps_")]
    for name in columns:
        assert ds[name].attrs["units"] == "1", name
        assert "relative permittivity" in ds[name].attrs["long_name"], name
    return {name: ds[name].transpose(*sweep).values.astype(np.float32) for name in columns}


@pytest.mark.parametrize("threads", [1, 7])
@pytest.mark.parametrize("deck", GOLDEN_DECKS)
def test_dataset_and_netcdf_agree_with_the_command_line(deck, threads, tmp_path):
    out = tmp_path / "cli"
    cli = run_cli(deck_path(deck), out, "--netcdf", "--threads", str(threads))
    assert cli.returncode == 0, cli.stderr
    ds = tarven.run(deck_path(deck), threads=threads)
    assert_matches_csv(ds, out)
    with xr.open_dataset(out / "results.nc") as nc:
        assert_matches_csv(nc.load(), out)
        # The file holds what the Dataset holds, names and attributes alike.
        assert set(nc.variables) == set(ds.variables)
        assert nc.attrs == ds.attrs
        for name in ds.variables:
            assert nc[name].dims == ds[name].dims, name
            assert nc[name].attrs == ds[name].attrs, name
    assert float(ds["frequency"].values.flat[0]) > 0  # frequency is always there


def test_layout_names_the_polarisations_and_keeps_single_values():
    with pytest.warns(tarven.TarvenWarning, match="soil permittivity model is fitted from 1.4 to 18 GHz"):
        ds = tarven.run(deck_path("forest_stand"))
    # forest_stand sweeps three frequencies outside and five look angles inside.
    assert ds["sigma0"].dims == ("frequency", "look_angle", "term", "polarization_received",
                                 "polarization_transmitted")
    assert list(ds["frequency"].values) == [1.25, 5.3, 9.6]
    assert ds["frequency"].attrs["standard_name"] == "radiation_frequency"
    assert ds["look_angle"].attrs["standard_name"] == "angle_of_incidence"
    assert ds["sigma0"].attrs["standard_name"] == "surface_backwards_scattering_coefficient_of_radar_wave"
    assert ds["sigma0"].attrs["units"] == "1"
    # A quantity with one value is a scalar coordinate, as the deck writes it.
    assert ds["soil_moisture"].dims == ()
    assert ds["soil_moisture"].attrs["units"] == "cm3 cm-3"
    assert "leaf_density" in ds.coords
    assert "needle_density" not in ds.coords  # the stand has no needles
    assert "(level 2, 3 values)" in ds.attrs["nesting"]
    assert "configuration.input" in ds.attrs["deck_sha256"]
    # sigma0_db is 10 log10 of sigma0 wherever sigma0 is above zero.
    linear = ds["sigma0"].values
    positive = linear > 0
    np.testing.assert_allclose(ds["sigma0_db"].values[positive], 10 * np.log10(linear[positive]), rtol=1e-5)
    assert np.isnan(ds["sigma0_db"].values[~positive]).all()
    # The Mueller matrices: the deck asks for polarimetric.out.
    assert ds["mueller"].dims[-2:] == ("stokes_row", "stokes_column")


def test_to_netcdf_writes_a_finite_fill_value(tmp_path):
    ds = tarven.run(deck_path("bare_soil"))
    path = tmp_path / "copy.nc"
    ds.to_netcdf(path)
    with netCDF4.Dataset(path) as raw:
        raw.set_auto_mask(False)
        for name, var in raw.variables.items():
            if var.dtype == np.float32:
                assert np.isfinite(var[...]).all(), name
    with xr.open_dataset(path) as back:
        xr.testing.assert_identical(back.load(), ds)


NETCDF_FILL = np.float32(9.96921e36)  # the netCDF default fill of a float


def bare_soil_shaped(sweep):
    """Bare soil swept over soil moisture, frequency and look angle, or one combination."""
    deck = tarven.Deck.read(deck_path("bare_soil"))
    if sweep:
        deck["soil_moisture"] = tarven.Range(0.2, 0.3, 0.1)
        deck.set_level("soil_moisture", 3)
    else:
        deck["look_angle"], deck["frequency"] = 40.0, 1.25
    return deck


@pytest.mark.parametrize("sweep", [True, False], ids=["three_levels", "one_combination"])
def test_netcdf_files_hold_the_fill_value_where_a_value_is_missing_and_chunk_alike(sweep, tmp_path):
    """results.nc and the Dataset's to_netcdf, read without masking: the float fill value
    exactly where the Dataset has NaN (sigma0_db of a term that scatters nothing, its phase
    differences), and the same chunks, filters and fill value, variable by variable."""
    deck = bare_soil_shaped(sweep)
    deck.write(tmp_path / "deck")
    done = run_cli(tmp_path / "deck", tmp_path / "cli", "--formats", "netcdf")
    assert done.returncode == 0, done.stderr
    ds = tarven.run(tmp_path / "deck")
    ds.to_netcdf(tmp_path / "copy.nc")
    with netCDF4.Dataset(tmp_path / "cli" / "results.nc") as cli, netCDF4.Dataset(tmp_path / "copy.nc") as copy:
        missing = 0
        for raw in (cli, copy):
            raw.set_auto_mask(False)
            for name, var in raw.variables.items():
                if var.dtype != np.float32:
                    continue
                values, expected = var[...], ds[name].values
                assert var._FillValue == NETCDF_FILL, name
                absent = np.isnan(expected)
                assert not np.isnan(values).any(), name
                assert (values[absent] == NETCDF_FILL).all(), name
                assert (values[~absent] == expected[~absent]).all(), name
                missing += int(absent.sum())
        assert np.isnan(ds["sigma0_db"].sel(term="direct_crown")).all()
        assert missing > 0
        assert set(copy.variables) == set(cli.variables)
        for name, var in cli.variables.items():
            other = copy.variables[name]
            assert other.dimensions == var.dimensions, name
            assert other.chunking() == var.chunking(), name
            assert other.filters() == var.filters(), name
            assert getattr(other, "_FillValue", None) == getattr(var, "_FillValue", None), name
        if sweep:  # a family a chunk: the innermost sweep dimension whole, one of each outer value
            assert cli.variables["sigma0"].chunking() == [1, 1, 5, 8, 2, 2]


def test_netcdf_bytes_repeat_and_nothing_else_is_written(tmp_path):
    first, second = tmp_path / "a", tmp_path / "b"
    for out in (first, second):
        cli = run_cli(deck_path("forest_stand"), out, "--formats", "netcdf")
        assert cli.returncode == 0, cli.stderr
    assert (first / "results.nc").read_bytes() == (second / "results.nc").read_bytes()
    assert sorted(p.name for p in first.iterdir()) == ["console.log", "manifest.json", "results.nc"]


def test_progress_counts_every_combination():
    calls = []
    tarven.run(deck_path("forest_stand"), threads=2, progress=lambda done, total: calls.append((done, total)))
    assert calls == [(n, 15) for n in range(1, 16)]


def test_the_gil_is_released_while_it_computes():
    ticks = []
    running = threading.Event()
    stop = threading.Event()

    def count():
        running.set()
        while not stop.is_set():
            ticks.append(1)

    counter = threading.Thread(target=count)
    counter.start()
    running.wait()
    try:
        before = len(ticks)
        tarven.run(deck_path("forest_stand"), threads=1)
        during = len(ticks) - before
    finally:
        stop.set()
        counter.join()
    assert during > 1000


def caught_signals():
    """The signals this process has a handler of its own for, as the system sees it."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("SigCgt:"):
                mask = int(line.split()[1], 16)
                return {s for s in signal.Signals if mask >> (s - 1) & 1}
    raise AssertionError("no SigCgt line in /proc/self/status")


@pytest.mark.parametrize("number", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP], ids=lambda s: s.name)
def test_a_signal_stops_the_run_with_keyboard_interrupt(number):
    """Ctrl-C, a kill and a closed terminal alike, after the combination in hand."""
    def interrupt(done, total):
        if done == 2:
            os.kill(os.getpid(), number)

    handler = signal.getsignal(number)
    caught = caught_signals()
    said = f"(?m)^interrupted by {number.name} after combination 2 of 15;"
    with pytest.raises(KeyboardInterrupt, match=said):
        tarven.run(deck_path("forest_stand"), threads=1, progress=interrupt)
    # Python's own handler is back, in Python and in the process.
    assert signal.getsignal(number) is handler
    assert caught_signals() == caught


def test_an_exception_of_the_progress_callable_stops_the_run():
    def fail(done, total):
        raise ZeroDivisionError("from the callable")

    with pytest.raises(ZeroDivisionError, match="from the callable"):
        tarven.run(deck_path("forest_stand"), progress=fail)


def test_an_impossible_value_raises_the_command_lines_text(tmp_path):
    deck = scratch_deck(tmp_path, "bare_soil")
    ground = (deck / "ground.input").read_text().splitlines(keepends=True)
    line = ground[22]
    ground[22] = line[:17] + "1.5000" + line[23:42] + "1.5000" + line[48:]
    (deck / "ground.input").write_text("".join(ground))
    cli = run_cli(deck, tmp_path / "out")
    assert cli.returncode == 1
    with pytest.raises(tarven.DeckError) as raised:
        tarven.run(deck)
    assert isinstance(raised.value, ValueError)
    assert "soil moisture: 1.5: must be from 0 to 1" in str(raised.value)
    assert str(raised.value) in cli.stderr


def test_the_core_says_whether_the_deck_itself_was_refused(tmp_path):
    # Loop levels the sweep cannot nest: a deck refused, by the core's word, not by its lines'.
    deck = scratch_deck(tmp_path, "bare_soil")
    nesting = (deck / "parameter_nesting.input").read_text().splitlines(keepends=True)
    nesting[14] = nesting[14][:22] + "  1" + nesting[14][25:]  # frequency (3 values) beside look angle (5)
    (deck / "parameter_nesting.input").write_text("".join(nesting))
    with pytest.raises(tarven.DeckError, match="parameter_nesting.input: variables 1 and 2"):
        tarven.run(deck)
    # A stop that is no fault of the deck: an output file the run cannot replace.
    out = tmp_path / "out"
    (out / "results.csv").mkdir(parents=True)
    with pytest.raises(tarven.RunError):
        tarven.run(deck_path("bare_soil"), output_dir=out)
    # Reworded lines do not change the class.
    from tarven._run import _raise_for
    with pytest.raises(tarven.DeckError):
        _raise_for(1, "tarven: any words at all\n", True)
    with pytest.raises(tarven.RunError):
        _raise_for(1, "tarven: sensor.input:21:17: words that name a deck file\n", False)


def test_output_files_and_formats_on_request(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    ds = tarven.run(deck_path("bare_soil"), output_dir=out, formats=("csv", "netcdf"))
    assert {"results.csv", "layers.csv", "results.nc"} <= {p.name for p in out.iterdir()}
    assert not (out / "forest_sigma_like.out").exists()
    assert_matches_csv(ds, out)
    with pytest.raises(ValueError, match="unknown output formats"):
        tarven.run(deck_path("bare_soil"), output_dir=out, formats=("text",))


def test_binary_is_the_one_tested():
    assert os.path.exists(BINARY)


def test_a_table_kept_out_of_memory_is_read_from_results_nc(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    lazy = tarven.run(deck_path("forest_stand"), output_dir=out, formats=("netcdf",), in_memory=False)
    assert_matches_csv(lazy.load(), _cli_csv(tmp_path))
    with pytest.raises(ValueError, match="in_memory=False needs"):
        tarven.run(deck_path("forest_stand"), in_memory=False)


def _cli_csv(tmp_path):
    out = tmp_path / "cli"
    assert run_cli(deck_path("forest_stand"), out).returncode == 0
    return out


def test_quantities_stepped_together_share_the_first_ones_dimension(tmp_path):
    deck = tarven.Deck.read(deck_path("forest_stand"))
    deck["soil_moisture"] = tarven.Range(0.05, 0.25, 0.05)  # five values, as the look angles
    deck.set_level("soil_moisture", 1)
    deck.write(tmp_path / "deck")
    ds = tarven.run(tmp_path / "deck")
    assert ds["sigma0"].dims[:2] == ("frequency", "look_angle")
    assert ds["soil_moisture"].dims == ("look_angle",)
    assert list(ds["soil_moisture"].values) == [0.05, 0.1, 0.15, 0.2, 0.25]
    assert "look_angle and soil_moisture (level 1, 5 values)" in ds.attrs["nesting"]
    out = tmp_path / "cli"
    assert run_cli(tmp_path / "deck", out).returncode == 0
    assert_matches_csv(ds, out)


def test_biomass_is_each_constituents_number_times_volume_times_dry_density(tmp_path):
    """forest_stand's biomass by hand from the deck's own values, the CSV's and the Dataset's."""
    deck = tarven.Deck.read(deck_path("forest_stand"))
    forms = deck.permittivity_forms
    area = lambda d_cm: np.pi * (d_cm / 100) ** 2 / 4  # noqa: E731

    def density(part, key, default):
        return deck[key] if forms[part] == "dry_density" else default

    expected = {
        "trunks": deck["tree_density"] * area(deck["trunk_diameter"]) * deck["trunk_height"]
        * density("trunks", "trunk_dry_density", 0.5) * 1000,
        "leaves": deck["leaf_density"] * deck["crown_height"] * area(deck["leaf_diameter"])
        * deck["leaf_thickness"] / 100 * density("leaves", "leaf_dry_density", 0.3) * 1000,
    }
    for n in (1, 2):
        expected[f"branch{n}"] = (deck[f"branch{n}_density"] * deck["crown_height"] * area(deck[f"branch{n}_diameter"])
                                  * deck[f"branch{n}_length"] * density(f"branch{n}", f"branch{n}_dry_density", 0.5)
                                  * 1000)
    expected = {part: kg_m2 * 10 for part, kg_m2 in expected.items()}  # t/ha
    ds = tarven.run(deck_path("forest_stand"))
    first = ds.isel(frequency=0, look_angle=0)
    for part in PARTS:
        np.testing.assert_allclose(float(first["biomass"].sel(constituent=part)), expected.get(part, 0.0), rtol=1e-6)
    np.testing.assert_allclose(float(first["biomass_total"]), sum(expected.values()), rtol=1e-6)
    # The biomass does not depend on the radar.
    assert (ds["biomass_total"] == first["biomass_total"]).all()
    defaults = [part for part in expected if forms[part] != "dry_density"]
    for part in defaults:
        assert part in ds["biomass"].attrs["comment"]
    out = tmp_path / "cli"
    assert run_cli(deck_path("forest_stand"), out).returncode == 0
    _, rows = read_csv(out / "layers.csv")
    assert {row["biomass_default_dry_density"] for row in rows} == {";".join(p for p in PARTS if p in defaults)}


def test_biomass_of_every_constituent_from_the_decks_own_numbers(tmp_path):
    """A stand of all nine constituents, each with sizes and densities of its own: the trunks,
    the six branch classes, leaves and needles, by hand from the deck (README, "Stand biomass"),
    in the Dataset and in layers.csv. Branch class 3 and the needles take the moisture form, so
    their dry densities are the defaults."""
    root = tmp_path / "stand"
    tarven.Deck.read(deck_path("broadleaf_c_band")).write(root)
    for source, name in (("forest_stand", "leaf.input"), ("conifer_stand", "needle.input")):
        (root / name).write_bytes((deck_path(source) / name).read_bytes())
    deck = tarven.Deck.read(root)
    deck.constituents = PARTS
    deck["look_angle"], deck["frequency"] = 40.0, 1.25  # one combination
    deck.set_permittivity_form("leaves", "dry_density")
    deck.set_permittivity_form("branch3", "moisture")
    forms = deck.permittivity_forms
    assert [p for p in PARTS if forms[p] != "dry_density"] == ["branch3", "needles"]

    area = lambda d_cm: np.pi * (d_cm / 100) ** 2 / 4  # noqa: E731  m2

    def kg_per_m3(part, key):
        if forms[part] == "dry_density":
            return deck[key] * 1000
        return 300.0 if part in ("leaves", "needles") else 500.0

    crown = deck["crown_height"]
    kg_m2 = {"trunks": deck["tree_density"] * area(deck["trunk_diameter"]) * deck["trunk_height"]
             * kg_per_m3("trunks", "trunk_dry_density"),
             "leaves": deck["leaf_density"] * crown * area(deck["leaf_diameter"]) * deck["leaf_thickness"] / 100
             * kg_per_m3("leaves", "leaf_dry_density"),
             "needles": deck["needle_density"] * crown * area(deck["needle_diameter"]) * deck["needle_length"] / 100
             * kg_per_m3("needles", "needle_dry_density")}
    for n in range(1, 7):
        b = f"branch{n}"
        kg_m2[b] = (deck[f"{b}_density"] * crown * area(deck[f"{b}_diameter"]) * deck[f"{b}_length"]
                    * kg_per_m3(b, f"{b}_dry_density"))
    expected = {part: 10 * kg_m2[part] for part in PARTS}  # t/ha
    # Every class differs from every other, so a class that took another's numbers would show.
    assert len({round(v, 6) for v in expected.values()}) == len(PARTS)

    out = tmp_path / "out"
    out.mkdir()
    ds = tarven.run(deck, output_dir=out, formats="csv")
    _, rows = read_csv(out / "layers.csv")
    assert len(rows) == 1
    for part in PARTS:
        np.testing.assert_allclose(float(ds["biomass"].sel(constituent=part)), expected[part], rtol=1e-6,
                                   err_msg=part)
        np.testing.assert_allclose(float(rows[0][f"biomass_{part}_t_ha"]), expected[part], rtol=1e-6,
                                   err_msg=part)
    np.testing.assert_allclose(float(ds["biomass_total"]), sum(expected.values()), rtol=1e-6)
    np.testing.assert_allclose(float(rows[0]["biomass_t_ha"]), sum(expected.values()), rtol=1e-6)
    assert rows[0]["biomass_default_dry_density"] == "branch3;needles"


def test_an_output_dir_takes_the_command_lines_formats(tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    tarven.run(deck_path("bare_soil"), output_dir=out)
    assert (out / "forest_sigma_like.out").exists() and (out / "results.csv").exists()
    assert not (out / "results.nc").exists()
    with pytest.raises(ValueError, match="an output_dir needs formats"):
        tarven.run(deck_path("bare_soil"), output_dir=out, formats=())
    assert (out / "results.csv").exists()  # nothing removed by a refused call


@pytest.mark.parametrize("threads, error", [(-1, ValueError), (0, ValueError), (10**6, ValueError),
                                            ("8", TypeError), (2.5, TypeError), (True, TypeError)])
def test_a_thread_count_that_is_no_count_is_refused(threads, error):
    for call in (lambda: tarven.run(deck_path("bare_soil"), threads=threads),
                 lambda: tarven.sensitivity(deck_path("bare_soil"), "soil_moisture", threads=threads)):
        with pytest.raises(error, match="threads must be"):
            call()


def test_formats_as_text_name_whole_formats_and_output_dir_must_exist(tmp_path):
    out = tmp_path / "out"
    with pytest.raises(FileNotFoundError, match="is not an existing directory"):
        tarven.run(deck_path("bare_soil"), output_dir=out, formats="netcdf")
    assert not out.exists()
    out.mkdir()
    tarven.run(deck_path("bare_soil"), output_dir=out, formats="netcdf")
    assert {p.name for p in out.iterdir()} == {"console.log", "manifest.json", "results.nc"}
    tarven.run(deck_path("bare_soil"), output_dir=out, formats="fixed,csv")
    assert (out / "results.csv").exists() and (out / "forest_sigma_like.out").exists()


@pytest.mark.parametrize("noise_db", [float("nan"), float("inf"), 0.0, -0.5, "loud"])
def test_a_noise_that_is_no_uncertainty_is_refused_by_its_name(noise_db):
    with pytest.raises((ValueError, TypeError), match="noise_db must be"):
        tarven.retrieve("no table", "sigma0_hh_db\n-10\n", noise_db=noise_db)
