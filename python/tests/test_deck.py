"""tarven.Deck, tarven.Range and tarven.check: decks read, edited by name, written and read
again by the program's readers and by the command line."""
import filecmp
import os
import re
import shutil
import subprocess
from pathlib import Path

import numpy
import pytest

import tarven

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent
EXAMPLES = Path(os.environ.get("TARVEN_EXAMPLES_DIR", SOURCE / "examples"))
FIXTURES = Path(os.environ.get("TARVEN_FIXTURES_DIR", SOURCE / "tests" / "fixtures"))


def _binary():
    if "TARVEN_BINARY" in os.environ:
        return Path(os.environ["TARVEN_BINARY"])
    # Run by hand: the program beside the module, <build>/tarven.
    return Path(tarven.__file__).resolve().parent.parent.parent / "tarven"


BINARY = _binary()
DECKS = sorted(p for p in [*EXAMPLES.iterdir(), *(FIXTURES / "decks").iterdir()]
               if (p / "configuration.input").is_file())
DECK_IDS = [f"{p.parent.name}/{p.name}" for p in DECKS]


def run_check(deck_dir):
    """tarven --check run inside `deck_dir`, which it reads as `.`."""
    (Path(deck_dir).parent / "output_dir").mkdir(exist_ok=True)
    return subprocess.run([str(BINARY), "--check"], cwd=deck_dir, capture_output=True, text=True,
                          timeout=120)


def plan_values(check_out, name):
    """The values the sweep plan of --check lists for quantity `name` (the program's name)."""
    m = re.search(r"^\s*(?:level \d+: )?" + re.escape(name) + r" \(variable \d+[^)]*\):((?: \S+)+)$",
                  check_out, re.M)
    assert m, check_out
    return [float(v) for v in m.group(1).split()]


def copy_deck(source, tmp_path, name="deck"):
    target = tmp_path / name
    shutil.copytree(source, target)
    return target


def overwrite(file, line, column, text):
    lines = file.read_text().split("\n")
    row = lines[line - 1].ljust(column - 1 + len(text))
    lines[line - 1] = row[:column - 1] + text + row[column - 1 + len(text):]
    file.write_text("\n".join(lines))


@pytest.mark.parametrize("source", DECKS, ids=DECK_IDS)
def test_an_untouched_deck_is_written_back_byte_for_byte(source, tmp_path):
    tarven.Deck.read(source).write(tmp_path / "out")
    names = sorted(p.name for p in source.iterdir() if p.is_file())
    assert sorted(p.name for p in (tmp_path / "out").iterdir()) == names
    match, mismatch, errors = filecmp.cmpfiles(source, tmp_path / "out", names, shallow=False)
    assert (mismatch, errors) == ([], [])


# Single, range and list values set on quantities every deck has, each at a loop level of its
# own so that --check lists the values it reads.
EDITS = [
    ("look_angle", [21.5, 33, 47.25], 1, "look angle"),
    ("soil_moisture", tarven.Range(0.05, 0.3, 0.05), 2, "soil moisture"),
    ("trunk_height", 12.5, 0, None),
    ("frequency", 5.3, 0, None),
    ("crown_height", numpy.array([4.5, 6.0], dtype=numpy.float32), 3, "crown height"),
]


@pytest.mark.parametrize("source", DECKS, ids=DECK_IDS)
def test_single_range_and_list_values_read_back_as_set(source, tmp_path):
    deck = tarven.Deck.read(source)
    for key in tarven.Deck.KEYS:
        if deck.level(key) != 0:
            deck.set_level(key, 0)
    for key, value, level, _ in EDITS:
        deck[key] = value
        deck.set_level(key, level)
    deck.write(tmp_path / "deck")

    again = tarven.Deck.read(tmp_path / "deck")
    assert again["look_angle"] == [21.5, 33.0, 47.25]
    assert again["soil_moisture"] == tarven.Range(0.05, 0.3, 0.05)
    assert again["trunk_height"] == 12.5 and isinstance(again["trunk_height"], float)
    assert again["frequency"] == 5.3
    assert again["crown_height"] == [4.5, 6.0]
    assert [again.level(k) for k, _, _, _ in EDITS] == [level for _, _, level, _ in EDITS]

    # The program reads the same values.
    check = run_check(tmp_path / "deck")
    assert "The deck would run." in check.stdout, check.stdout + check.stderr
    for key, value, _, name in EDITS:
        if name is None:
            continue
        expected = value.values() if isinstance(value, tarven.Range) else again[key]
        assert plan_values(check.stdout, name) == expected


def test_values_are_the_decimals_the_fields_say():
    deck = tarven.Deck.read(EXAMPLES / "forest_stand")
    assert deck["leaf_dry_density"] == 0.33  # "0.3300", not the single-precision 0.33000001
    assert deck["frequency"] == [1.25, 5.3, 9.6]
    assert deck["look_angle"] == tarven.Range(20, 60, 10)
    assert deck["look_angle"].values() == [20.0, 30.0, 40.0, 50.0, 60.0]
    assert deck.level("look_angle") == 1 and deck.level("frequency") == 2
    assert deck.place("look_angle") == ("sensor.input", 21)


@pytest.mark.parametrize("given, written", [
    (0.35, "  0.35"), (numpy.float32(0.35), "  0.35"), (numpy.float64(0.35), "  0.35"), (2, "    2."),
    ("0.125", " 0.125"), (1e-05, ".00001"), (1e-06, " 1.E-6"), (-0.5, "  -0.5"),
])
def test_a_single_value_is_written_as_given(given, written, tmp_path):
    deck = tarven.Deck.read(EXAMPLES / "bare_soil")
    deck["soil_moisture"] = given
    deck.write(tmp_path / "deck")
    line = (tmp_path / "deck" / "ground.input").read_text().split("\n")[22]
    # STEP already says 0 and keeps its text.
    assert (line[17:23], line[42:48], line[67:73]) == (written, written, "0.0000")
    assert tarven.Deck.read(tmp_path / "deck")["soil_moisture"] == float(str(given))


def test_values_of_other_types_are_refused():
    deck = tarven.Deck.read(EXAMPLES / "bare_soil")
    for value in [None, True, {"a": 1}, numpy.zeros((2, 2))]:
        with pytest.raises((TypeError, ValueError)):
            deck["soil_moisture"] = value
    with pytest.raises(tarven.DeckError, match="finite"):
        deck["soil_moisture"] = float("nan")


def test_an_edit_rewrites_only_the_fields_of_its_quantity(tmp_path):
    source = EXAMPLES / "forest_stand"
    deck = tarven.Deck.read(source)
    deck["leaf_thickness"] = tarven.Range(0.01, 0.05, 0.01)
    deck.set_level("leaf_thickness", 3)
    deck.write(tmp_path / "deck")
    for path in source.iterdir():
        before = path.read_text().split("\n")
        after = (tmp_path / "deck" / path.name).read_text().split("\n")
        changed = [n + 1 for n, (a, b) in enumerate(zip(before, after)) if a != b]
        assert len(before) == len(after)
        expected = {"leaf.input": [28], "parameter_nesting.input": [32]}.get(path.name, [])
        assert changed == expected, path.name
    line = (tmp_path / "deck" / "leaf.input").read_text().split("\n")[27]
    assert (line[17:22], line[42:47], line[67:71]) == (" 0.01", " 0.05", "0.01")


def test_lists_grow_shrink_and_appear_as_value_table_blocks(tmp_path):
    deck = tarven.Deck.read(EXAMPLES / "forest_stand")
    deck["frequency"] = [1.25, 5.3, 9.6, 13.5]
    deck["leaf_diameter"] = (2, 4.5)        # a new block after the frequency's
    deck["look_angle"] = [10, 20]           # a new block between them: look angle is read second
    deck["frequency"] = [9.6]
    deck.write(tmp_path / "deck")
    again = tarven.Deck.read(tmp_path / "deck")
    assert again["frequency"] == [9.6]
    assert again["look_angle"] == [10.0, 20.0]
    assert again["leaf_diameter"] == [2.0, 4.5]
    assert tarven.check(again) == tarven.check(deck)  # no finding about the blocks
    assert not [p for p in tarven.check(again) if p.file == "parameter_value_table.input" and p.line != 11]
    again["look_angle"] = 30
    again["leaf_diameter"] = 5
    again["frequency"] = tarven.Range(1, 2, 0.5)
    again.write(tmp_path / "back")
    table = (tmp_path / "back" / "parameter_value_table.input").read_text()
    assert table == "".join((EXAMPLES / "forest_stand" / "parameter_value_table.input").read_text()
                            .splitlines(keepends=True)[:4])


@pytest.mark.parametrize("key, value, columns", [
    ("look_angle", 123.456, "sensor.input columns 17-21"),        # too many digits
    ("look_angle", 1e39, "sensor.input columns 17-21"),           # beyond single precision
    ("frequency", [1.25, 123456.789], "parameter_value_table.input columns 19-27"),
    ("leaf_thickness", tarven.Range(0.01, 0.05, 0.0025), "leaf.input columns 68-71"),  # ".0025": 5 columns
])
def test_a_value_its_columns_cannot_hold_is_refused(key, value, columns):
    deck = tarven.Deck.read(EXAMPLES / "forest_stand")
    files = deck.files()
    with pytest.raises(tarven.DeckError) as refused:
        deck[key] = value
    assert str(refused.value).startswith(key + ": ")
    assert columns in str(refused.value)
    assert deck.files() == files


def test_lists_the_format_cannot_hold_are_refused():
    deck = tarven.Deck.read(EXAMPLES / "forest_stand")
    for key, value in [("sand_percent", [10, 20]), ("snow_thickness", [0.1, 0.2]),
                       ("frequency", list(range(1, 101))), ("frequency", [])]:
        with pytest.raises(tarven.DeckError, match=key):
            deck[key] = value
    with pytest.raises(tarven.DeckError, match="dielectric_snow_table.input"):
        tarven.Deck.read(FIXTURES / "decks" / "snow_on_soil")["snow_permittivity_real"] = [1.5]


def test_unknown_and_absent_keys():
    deck = tarven.Deck.read(EXAMPLES / "bare_soil")
    with pytest.raises(KeyError, match="did you mean soil_moisture"):
        deck["soil_moist"]
    with pytest.raises(KeyError, match="leaves are absent"):
        deck["leaf_moisture"]
    with pytest.raises(KeyError, match="leaves are absent"):
        deck["leaf_moisture"] = 0.5
    assert "leaf_moisture" not in deck and "look_angle" in deck and "nonsense" not in deck
    assert deck.keys() == list(deck) and "leaf_moisture" not in deck.keys()
    assert set(deck.keys()) < set(tarven.Deck.KEYS) and len(tarven.Deck.KEYS) == 61
    snowy = tarven.Deck.read(FIXTURES / "decks" / "snow_on_soil")
    assert "snow_permittivity_real" in snowy and "snow_permittivity_real" not in deck
    assert all(isinstance(v, float) for v in snowy["snow_permittivity_real"])


def test_describe_lists_each_present_quantity():
    deck = tarven.Deck.read(EXAMPLES / "forest_stand")
    lines = deck.describe().splitlines()
    assert lines[0].split() == ["key", "units", "value", "level", "where"]
    assert len(lines) == 2 + len(deck)
    row = next(line for line in lines if line.startswith("look_angle "))
    assert row.split() == ["look_angle", "degree", "20.0", "to", "60.0", "step", "10.0", "(5", "values)", "1",
                           "sensor.input:21"]
    assert any(line.startswith("frequency ") and "[1.25, 5.3, 9.6]" in line for line in lines)


def test_range_is_a_small_immutable_value():
    r = tarven.Range(20, 60, 10)
    assert (r.start, r.stop, r.step) == (20.0, 60.0, 10.0)
    assert r == tarven.Range(20.0, 60, 10.0) and r != tarven.Range(20, 60, 5)
    assert hash(r) == hash(tarven.Range(20, 60, 10))
    assert repr(r) == "Range(20.0, 60.0, 10.0)"
    assert tarven.Range(10, 55, 10).values() == [10.0, 20.0, 30.0, 40.0, 50.0, 60.0]  # the counting rule
    assert tarven.Range(0.1, 0.3, 0.1).values() == [0.1, 0.2, 0.3]
    assert len(tarven.Range(5, 1, 1)) == 1 and tarven.Range(5, 1, 1).values() == [5.0]  # START alone
    with pytest.raises(AttributeError):
        r.start = 5
    with pytest.raises(ValueError):
        tarven.Range(1, 2, 0)


def test_switches_by_name_read_back(tmp_path):
    deck = tarven.Deck.read(EXAMPLES / "forest_stand")
    assert deck.constituents == ("trunks", "branch1", "branch2", "leaves")
    assert (deck.surface_type, deck.snow_layer, deck.surface_model) == ("soil", False, "physical_optics")
    assert deck.output_files == ("polarimetric", "phase", "extinction", "transmissivity")
    assert deck.permittivity_forms["trunks"] == "dry_density" and deck.permittivity_forms["ground"] == "model"
    deck.constituents = ["trunks", "branch1", "leaves"]
    deck.surface_model = "small_perturbation"
    deck.surface_type = "water"
    deck.output_files = {"phase"}
    deck.set_permittivity_form("leaves", "dry_density")
    deck.set_distribution("trunks", "spread")
    deck.set_orientation_code("leaves", 3)
    deck.write(tmp_path / "deck")
    again = tarven.Deck.read(tmp_path / "deck")
    assert again.constituents == ("trunks", "branch1", "leaves")
    assert "branch2_length" not in again
    assert (again.surface_type, again.surface_model, again.output_files) == ("water", "small_perturbation", ("phase",))
    assert again.permittivity_forms["leaves"] == "dry_density"
    assert again.distributions["trunks"] == "spread"
    assert again.orientation_codes == {"trunks": 1, "branch1": 1, "leaves": 3}
    assert run_check(tmp_path / "deck").returncode in (0, 1)  # the program reads it


def test_densities_per_tree_grow_the_crown_with_the_tree_density():
    deck = tarven.Deck.read(EXAMPLES / "forest_stand")
    assert deck.densities_per_tree == ()
    deck.densities_per_tree = ["branch1"]
    deck["branch1_density"] = 40.0  # 0.5 per m3 at 0.1 trees per m2 under an 8 m crown
    assert deck.densities_per_tree == ("branch1",)
    assert deck["branch1_density"] == 40.0
    assert deck.files()["branch_primary.input"].splitlines()[42][83:84] == b"1"
    dense = tarven.run(deck, threads=1)
    deck["tree_density"] = 0.2
    denser = tarven.run(deck, threads=1)
    # The branches' biomass is linear in their number per m2 of ground: 40 a tree x the trees.
    branches = [ds.biomass.sel(constituent="branch1").values.ravel() for ds in (dense, denser)]
    assert numpy.allclose(branches[1] / branches[0], 2.0, rtol=1e-6)
    assert dense.branch1_density.attrs == {"long_name": "number of branches of class 1 per tree", "units": "1"}
    with pytest.raises(ValueError, match="'needles' is not present"):
        deck.densities_per_tree = ["needles"]
    with pytest.raises(ValueError, match="not a crown constituent"):
        deck.densities_per_tree = ["trunks"]
    deck.densities_per_tree = []
    assert deck.densities_per_tree == ()


def test_a_switch_the_deck_cannot_follow_is_refused_and_undone():
    deck = tarven.Deck.read(EXAMPLES / "forest_stand")
    files = deck.files()
    with pytest.raises(tarven.DeckError, match="needle.input"):
        deck.constituents = deck.constituents + ("needles",)
    with pytest.raises(tarven.DeckError, match="dielectric_snow_table.input"):
        deck.snow_layer = True
    with pytest.raises(ValueError, match="not a surface model"):
        deck.surface_model = "kirchhoff"
    assert deck.files() == files and deck.constituents == ("trunks", "branch1", "branch2", "leaves")


def test_reading_fails_with_the_text_of_the_command_line(tmp_path, monkeypatch):
    deck_dir = copy_deck(EXAMPLES / "forest_stand", tmp_path)
    overwrite(deck_dir / "sensor.input", 21, 80, "2")
    cli = run_check(deck_dir)
    monkeypatch.chdir(deck_dir)
    with pytest.raises(tarven.DeckError) as failed:
        tarven.Deck.read(".")
    assert isinstance(failed.value, ValueError)
    lines = ["tarven: " + line for line in str(failed.value).splitlines()]
    assert lines == cli.stderr.splitlines()
    assert "look angle table code: 2" in lines[0]


@pytest.mark.parametrize("source", DECKS, ids=DECK_IDS)
def test_check_reports_what_the_command_line_warns_about(source, tmp_path):
    deck_dir = copy_deck(source, tmp_path)
    cli = run_check(deck_dir)
    problems = tarven.check(deck_dir)
    assert ["tarven: warning: " + p.text for p in problems] == \
        [line for line in cli.stderr.splitlines() if line.startswith("tarven: warning: ")]
    assert all(p.severity == "warning" for p in problems)


def test_check_returns_the_findings_as_problems(tmp_path):
    deck_dir = copy_deck(EXAMPLES / "bare_soil", tmp_path)
    overwrite(deck_dir / "sensor.input", 21, 17, "   25")
    problems = tarven.check(deck_dir)
    cli = run_check(deck_dir)
    assert ["tarven: warning: " + p.text for p in problems] == \
        [line for line in cli.stderr.splitlines() if line.startswith("tarven: warning: ")]
    p = next(p for p in problems if p.file == "sensor.input")
    assert (p.line, p.columns, p.quantity, p.value, p.severity) == (21, (17, 21), "look_angle", 0.25, "warning")
    assert p.message.startswith('look angle start: "   25" read as 0.25')

    # An in-memory edit: several values at a level that never sweeps them.
    deck = tarven.Deck.read(EXAMPLES / "bare_soil")
    deck.set_level("look_angle", 0)
    level = next(p for p in tarven.check(deck) if p.file == "parameter_nesting.input")
    assert (level.line, level.columns, level.quantity, level.value) == (14, (23, 25), "look_angle", 0.0)


def _negative_tree_density(deck):
    deck["tree_density"] = -50


def _levels_of_different_lengths(deck):
    deck["frequency"] = [1.25, 5.3]
    deck.set_level("frequency", 1)  # beside the five look angles


def _bulk_density_no_soil_has(deck):
    deck.set_permittivity_form("ground", "mixing_model")
    deck.soil_bulk_density = 3.0  # the readers take it; a run refuses it


def _sand_and_clay_of_101_percent(deck):
    deck["sand_percent"] = 60
    deck["clay_percent"] = 41


@pytest.mark.parametrize("edit, errors", [
    (_negative_tree_density, [("trunk_and_gross_canopy.input", 29, "tree_density", -50.0)]),
    (_levels_of_different_lengths, [("parameter_nesting.input", None, None, None)]),
    (_bulk_density_no_soil_has, [("soil_bulk_density.input", 10, "soil bulk density", 3.0)]),
    (_sand_and_clay_of_101_percent, [("ground.input", 46, "sand_percent", 60.0)]),
])
def test_check_raises_for_a_deck_a_run_refuses(edit, errors, tmp_path):
    deck = tarven.Deck.read(EXAMPLES / "bare_soil")
    edit(deck)
    with pytest.raises(tarven.DeckError) as refused:
        tarven.check(deck)
    deck.write(tmp_path / "deck")
    cli = run_check(tmp_path / "deck")
    assert cli.returncode == 1
    refusal = ["tarven: " + line for line in str(refused.value).splitlines()]
    assert refusal == [line for line in cli.stderr.splitlines() if not line.startswith("tarven: warning: ")]
    found = [p for p in refused.value.problems if p.severity == "error"]
    assert [(p.file, p.line, p.quantity, p.value) for p in found] == errors


def test_soil_bulk_density_by_name(tmp_path):
    deck = tarven.Deck.read(EXAMPLES / "bare_soil")
    assert deck.soil_bulk_density is None
    before = deck.files()
    deck.soil_bulk_density = 1.3
    assert deck.soil_bulk_density == 1.3
    after = deck.files()
    lines = after.pop("soil_bulk_density.input").decode().splitlines()
    assert after == before
    assert len(lines) == 10 and lines[9][17:23] == "   1.3"  # line 10, columns 18-23
    # The command line reads the file only with the mixing model, and warns of it unread otherwise.
    deck.write(tmp_path / "unread")
    assert "soil_bulk_density.input: not read: the ground permittivity form code " \
           "(configuration.input:49:38) is 0;" in run_check(tmp_path / "unread").stderr
    deck.set_permittivity_form("ground", "mixing_model")
    deck.write(tmp_path / "read")
    cli = run_check(tmp_path / "read")
    assert cli.returncode == 0 and "soil_bulk_density.input" not in cli.stderr

    # A deck's own file keeps its bytes for the value it holds, and its comment lines for another.
    pine = tarven.Deck.read(EXAMPLES / "pine_age_series")
    assert pine.soil_bulk_density == 1.45
    own = pine.files()["soil_bulk_density.input"]
    pine.soil_bulk_density = "1.450"
    assert pine.files()["soil_bulk_density.input"] == own
    pine.soil_bulk_density = 1.6
    changed = pine.files()["soil_bulk_density.input"].decode().splitlines()
    assert changed[:9] == own.decode().splitlines()[:9] and changed[9] == "bulk density        1.6"
    assert pine.soil_bulk_density == 1.6


@pytest.mark.parametrize("value, error, text", [
    (1.23456789, tarven.DeckError, "soil_bulk_density.input columns 18-23"),  # more digits than columns
    (float("nan"), tarven.DeckError, "not a finite number"),
    ("1,45", tarven.DeckError, "not a decimal number"),
    (None, TypeError, "not a number"),
])
def test_a_soil_bulk_density_the_deck_cannot_hold_is_refused(value, error, text):
    deck = tarven.Deck.read(EXAMPLES / "pine_age_series")
    files = deck.files()
    with pytest.raises(error, match=text):
        deck.soil_bulk_density = value
    assert deck.files() == files and deck.soil_bulk_density == 1.45


def test_the_soil_bulk_density_goes_through_its_reader(tmp_path):
    deck_dir = copy_deck(EXAMPLES / "bare_soil", tmp_path)
    shutil.copy(EXAMPLES / "pine_age_series" / "soil_bulk_density.input", deck_dir)
    overwrite(deck_dir / "soil_bulk_density.input", 10, 18, "  1.4x")
    # Ground form code 0 reads no bulk density, and the deck reads; the value's reader refuses it.
    deck = tarven.Deck.read(deck_dir)
    with pytest.raises(tarven.DeckError, match=r"soil_bulk_density\.input:10:18-23: soil bulk density"):
        deck.soil_bulk_density
    deck.soil_bulk_density = 1.4  # writes the field anew
    assert deck.soil_bulk_density == 1.4
    # With the mixing model the deck itself does not read, as a run would not.
    overwrite(deck_dir / "configuration.input", 49, 38, "3")
    with pytest.raises(tarven.DeckError, match=r"soil_bulk_density\.input:10:18-23"):
        tarven.Deck.read(deck_dir)


def test_size_distributions_are_written_read_back_and_refused_through_the_readers(tmp_path):
    deck = tarven.Deck.read(EXAMPLES / "forest_stand")
    assert deck.size_distribution("branch1") is None
    single = tarven.run(deck, threads=2)
    histogram = {"form": "histogram", "classes": [(1.0, 0.5, 1.0), (3.0, 1.5, 3.0)]}
    deck.set_size_distribution("branch1", histogram)
    assert deck.size_distribution("branch1") == histogram
    assert "branch_primary_sizes.input" in deck.files()
    deck.write(tmp_path / "deck")
    check = run_check(tmp_path / "deck")
    assert "primary branches: size classes from branch_primary_sizes.input, a histogram of 2" in check.stdout
    assert tarven.Deck.read(tmp_path / "deck").size_distribution("branch1") == histogram

    # A log-normal of sigma 0.3 about the median 4 cm, the length in proportion: exp(9 sigma^2 / 2)
    # times the biomass of the single size.
    deck.set_size_distribution("branch1", {"form": "lognormal", "spread": 0.3})
    assert deck.size_distribution("branch1") == {"form": "lognormal", "spread": 0.3}
    spread = tarven.run(deck, threads=2)
    ratio = (spread.biomass.sel(constituent="branch1").values.ravel()
             / single.biomass.sel(constituent="branch1").values.ravel())
    assert numpy.allclose(ratio, numpy.exp(4.5 * 0.09), rtol=1e-6)

    refused = [
        ({"form": "histogram", "classes": [(1.0, 0.5, 1.0), (0.0, 0.5, 1.0)]},
         "branch_primary_sizes.input:24:9-16: class diameter (cm): 0: must be above 0"),
        ({"form": "histogram", "classes": [(1.0, 0.5, 1.0)] * 16},
         "branch_primary_sizes.input:19:18-19: number of size classes: 16: must be 1 to 15"),
        ({"form": "histogram", "classes": [(1.0, 0.5, 0.0)]}, "class weights: all 0"),
        ({"form": "histogram", "classes": []}, "number of size classes: 0"),
        ({"form": "lognormal", "spread": -0.5}, "sigma of ln d: -0.5: must be from 0 to 1"),
    ]
    for value, message in refused:
        with pytest.raises(tarven.DeckError, match=re.escape(message)):
            deck.set_size_distribution("branch1", value)
        assert deck.size_distribution("branch1") == {"form": "lognormal", "spread": 0.3}
    with pytest.raises(tarven.DeckError, match="needles are not present"):
        deck.set_size_distribution("needles", {"form": "lognormal", "spread": 0.3})
    with pytest.raises(ValueError, match="not a crown constituent"):
        deck.size_distribution("trunks")
    with pytest.raises(ValueError, match="a size distribution is None"):
        deck.set_size_distribution("branch1", {"form": "gamma"})

    deck.set_size_distribution("branch1", None)
    assert deck.size_distribution("branch1") is None
    assert "branch_primary_sizes.input" not in deck.files()
