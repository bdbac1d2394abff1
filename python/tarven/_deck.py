"""A deck edited by name: its 61 swept quantities and its switches, read and written by the
program's own readers and field rules.

Values are decimals as the deck means them: a field "0.3500" reads as the float 0.35 (not the
single-precision 0.35000002), and a value set is written with as few digits as represent it
exactly as given.
"""
import decimal
import difflib
import math
import numbers
import os
from dataclasses import dataclass
from typing import Optional, Tuple

from . import _core

DeckError = _core.DeckError
DeckError.__module__ = "tarven"
DeckError.__doc__ = (
    "A deck that cannot be read, an edit that cannot be written, or a deck a run would refuse. "
    "Its text is what the command line prints, without the leading 'tarven: '. When raised by "
    "check(), its attribute `problems` lists every Problem found (the errors among them have "
    "severity 'error')."
)

# key -> (variable number, long name, units, the program's name, the deck's unit)
_QUANTITIES = {key: (j + 1, long_name, units, name, unit)
               for j, (key, long_name, units, name, unit) in enumerate(_core.quantity_names)}
KEYS = tuple(_QUANTITIES)

CONSTITUENTS = ("trunks", "branch1", "branch2", "branch3", "branch4", "branch5", "branch6",
                "leaves", "needles")
# The program's names of the constituents in its field names.
_PROGRAM_NAMES = {
    "trunks": "trunks", "branch1": "primary branches", "branch2": "secondary branches",
    "branch3": "3rd-order branches", "branch4": "4th-order branches",
    "branch5": "5th-order branches", "branch6": "6th-order branches",
    "leaves": "leaves", "needles": "needles", "ground": "ground",
}
_ORIENTATION_FIELDS = {
    "trunks": "trunk orientation code", "leaves": "leaf orientation code",
    "needles": "needle orientation code",
    **{f"branch{c}": _PROGRAM_NAMES[f"branch{c}"] + " orientation code" for c in range(1, 7)},
}
SURFACE_TYPES = {1: "soil", 2: "water", 3: "ice"}
SURFACE_MODELS = dict(_core.surface_models)  # code: name, from the core's table
OUTPUT_FILES = {
    "polarimetric": "polarimetric matrices output switch",
    "phase": "phase matrices output switch",
    "extinction": "extinction matrices output switch",
    "transmissivity": "transmissivity matrices output switch",
}
PERMITTIVITY_FORMS = {0: "moisture", 1: "dry_density", 2: "table"}
GROUND_PERMITTIVITY_FORMS = {0: "model", 1: "model", 2: "table", 3: "mixing_model"}
DISTRIBUTIONS = {0: "default", 1: "spread", 2: "size"}
TRUNK_SIZES = {0: "single", 1: "histogram"}


def _decimal_text(value, what) -> str:
    """The decimal text of a number as the user gave it: the shortest text of a float that
    reads back as it (numpy's float32 by its own shortest text)."""
    if isinstance(value, bool):
        raise TypeError(f"{what}: {value!r} is not a number")
    if isinstance(value, str):
        text = value
    elif isinstance(value, decimal.Decimal):
        text = format(value, "f")
    elif isinstance(value, numbers.Integral):
        text = str(int(value))
    elif type(value).__module__ == "numpy" and hasattr(value, "dtype"):
        import numpy
        if not numpy.isfinite(value):
            raise DeckError(f"{what}: {value!r} is not a finite number")
        text = numpy.format_float_positional(value, unique=True, trim="-")
    elif isinstance(value, numbers.Real):
        f = float(value)
        if not math.isfinite(f):
            raise DeckError(f"{what}: {value!r} is not a finite number")
        text = format(decimal.Decimal(repr(f)), "f")
    else:
        raise TypeError(f"{what}: {value!r} is not a number")
    canonical = _core.canonical_decimal(text)
    if canonical is None:
        raise DeckError(f"{what}: {value!r} is not a decimal number")
    return canonical


class Range:
    """A stepped range START, START + STEP, ... up to STOP, as a quantity line gives it.

    The number of values follows the program's counting rule: the last value may lie up to 0.9
    STEP beyond STOP, never more than 0.1 STEP short of it. Immutable."""

    __slots__ = ("_start", "_stop", "_step", "_texts")

    def __init__(self, start, stop, step):
        texts = tuple(_decimal_text(v, name) for v, name in ((start, "start"), (stop, "stop"),
                                                               (step, "step")))
        if decimal.Decimal(texts[2]) == 0:
            raise ValueError("a Range needs a step other than 0; give a single value instead")
        object.__setattr__(self, "_texts", texts)
        object.__setattr__(self, "_start", float(texts[0]))
        object.__setattr__(self, "_stop", float(texts[1]))
        object.__setattr__(self, "_step", float(texts[2]))

    @classmethod
    def _from_texts(cls, start, stop, step):
        r = cls.__new__(cls)
        object.__setattr__(r, "_texts", (start, stop, step))
        for name, text in zip(("_start", "_stop", "_step"), (start, stop, step)):
            object.__setattr__(r, name, float(text))
        return r

    def __setattr__(self, name, value):
        raise AttributeError("a Range cannot be changed; make a new one")

    start = property(lambda self: self._start, doc="START")
    stop = property(lambda self: self._stop, doc="STOP")
    step = property(lambda self: self._step, doc="STEP")

    def __len__(self):
        """The number of values a run takes: by the counting rule, and at least START."""
        return max(_core.range_count(*self._texts), 1)

    def values(self):
        """The values as the deck means them: START + i STEP as decimals, len(self) of them."""
        start, step = (decimal.Decimal(t) for t in (self._texts[0], self._texts[2]))
        return [float(start + i * step) for i in range(len(self))]

    def __eq__(self, other):
        if not isinstance(other, Range):
            return NotImplemented
        return self._texts == other._texts

    def __hash__(self):
        return hash(self._texts)

    def __repr__(self):
        return f"Range({self._start!r}, {self._stop!r}, {self._step!r})"


@dataclass(frozen=True)
class Problem:
    """One problem tarven --check reports.

    file, line, columns: where it is (columns a (first, last) pair; any may be None);
    quantity: the key of the swept quantity of that field, or the program's name of the field
    or subject ("surface model code"), or None for a line about no one quantity;
    value: the value it is about (a float) or None;
    message: the line after its place; severity: "warning" or "error"; text: the whole line."""
    file: Optional[str]
    line: Optional[int]
    columns: Optional[Tuple[int, int]]
    quantity: Optional[str]
    value: Optional[float]
    message: str
    severity: str
    field: str
    text: str

    @classmethod
    def _from(cls, d):
        return cls(file=d["file"], line=d["line"], columns=d["columns"],
                   quantity=d["key"] or d["field"] or d["subject"] or None,
                   value=None if d["value"] is None else float(d["value"]),
                   message=d["message"], severity=d["severity"], field=d["field"], text=d["text"])

    def __str__(self):
        return self.text


def _unknown_key(key):
    close = difflib.get_close_matches(str(key), KEYS, n=3, cutoff=0.5)
    hint = f"; did you mean {', '.join(close)}?" if close else ""
    return KeyError(f"{key!r} is not a quantity of a deck{hint}")


def _short_list(values, most=6):
    texts = [repr(v) for v in values]
    if len(texts) <= most:
        return ", ".join(texts)
    return ", ".join(texts[:3]) + ", ..., " + ", ".join(texts[-2:]) + f" ({len(texts)} values)"


class Deck:
    """An input deck, edited by quantity and switch name.

    deck[key] is the value of one of the 61 swept quantities (see Deck.KEYS): a float for a
    single value, a Range for a stepped range, a list of floats for a quantity whose values are
    its block of parameter_value_table.input. Assigning a float, a Range or a list (tuple,
    numpy array) rewrites the quantity's fields alone.

    A quantity whose file the deck does not read (leaf quantities when leaves are absent, the
    snow permittivity without a snow layer) is absent: `key in deck` is False, keys() leaves it
    out, and reading or assigning it raises KeyError saying why. Enabling its constituent
    (deck.constituents) makes it present when its file is in the deck.

    Every edit rewrites the deck's text and reads it again with the program's readers; an edit
    the readers refuse, or a value its columns cannot hold, raises DeckError and leaves the deck
    as it was."""

    KEYS = KEYS
    CONSTITUENTS = CONSTITUENTS

    def __init__(self, model):
        self._model = model

    @classmethod
    def read(cls, dir):
        """Reads the deck directory `dir` as a run reads it (DeckError with the run's text when
        it cannot). Every regular file of the directory is kept, read by the readers or not."""
        return cls(_core.DeckModel.read(os.fspath(dir)))

    # --- quantities ---

    @staticmethod
    def _variable(key):
        try:
            return _QUANTITIES[key][0]
        except (KeyError, TypeError):
            raise _unknown_key(key) from None

    def _present(self, key):
        j = self._variable(key)
        if not self._model.present(j):
            raise KeyError(self._model.absence(j))
        return j

    def keys(self):
        """The keys of the quantities present in this deck, in variable order."""
        return [k for k in KEYS if self._model.present(_QUANTITIES[k][0])]

    def __iter__(self):
        return iter(self.keys())

    def __len__(self):
        return len(self.keys())

    def __contains__(self, key):
        return key in _QUANTITIES and self._model.present(_QUANTITIES[key][0])

    def items(self):
        return [(k, self[k]) for k in self.keys()]

    def __getitem__(self, key):
        kind, start, stop, step, values = self._model.value(self._present(key))
        if kind == "single":
            return float(start)
        if kind == "range":
            return Range._from_texts(start, stop, step)
        return [float(v) for v in values]

    def __setitem__(self, key, value):
        j = self._present(key)
        if isinstance(value, Range):
            self._model.set_range(j, *value._texts)
        elif isinstance(value, (numbers.Number, str, decimal.Decimal)):
            self._model.set_single(j, _decimal_text(value, key))
        elif isinstance(value, (list, tuple)) or hasattr(value, "__array__"):
            if hasattr(value, "ndim") and value.ndim != 1:
                raise ValueError(f"{key}: a list of values must be one-dimensional")
            self._model.set_table(j, [_decimal_text(v, f"{key} value {n + 1}")
                                      for n, v in enumerate(list(value))])
        else:
            raise TypeError(f"{key}: a value is a number, a Range or a list of numbers, not {value!r}")

    def level(self, key):
        """The loop level of a quantity in parameter_nesting.input (1 the innermost loop; 0 or a
        level outside 1..61: never swept). Every quantity has one, present or not."""
        return self._model.level(self._variable(key))

    def set_level(self, key, level):
        """Sets the loop level of a quantity (an integer of at most 3 columns)."""
        if isinstance(level, bool) or not isinstance(level, numbers.Integral):
            raise TypeError(f"{key}: a loop level is an integer, not {level!r}")
        self._model.set_level(self._variable(key), int(level))

    def place(self, key):
        """(file, line) of the quantity's line in the deck."""
        file, line, _, _ = self._model.place(self._present(key))
        return file, line

    @staticmethod
    def units(key):
        return _QUANTITIES[Deck._key(key)][2]

    @staticmethod
    def long_name(key):
        return _QUANTITIES[Deck._key(key)][1]

    @staticmethod
    def _key(key):
        if key not in _QUANTITIES:
            raise _unknown_key(key)
        return key

    def describe(self):
        """A text table of the present quantities: key, units, value (single, range or list),
        loop level and the file:line of its quantity line."""
        rows = [("key", "units", "value", "level", "where")]
        for key in self.keys():
            value = self[key]
            if isinstance(value, Range):
                text = f"{value.start!r} to {value.stop!r} step {value.step!r} ({len(value)} values)"
            elif isinstance(value, list):
                text = "[" + _short_list(value) + "]"
            else:
                text = repr(value)
            file, line = self.place(key)
            rows.append((key, self.units(key), text, str(self.level(key)), f"{file}:{line}"))
        widths = [max(len(r[c]) for r in rows) for c in range(5)]
        lines = ["  ".join(r[c].ljust(widths[c]) for c in range(5)).rstrip() for r in rows]
        lines.insert(1, "  ".join("-" * w for w in widths))
        return "\n".join(lines) + "\n"

    def __repr__(self):
        return f"<tarven.Deck: {len(self)} quantities, constituents {', '.join(self.constituents) or 'none'}>"

    # --- files ---

    def write(self, dir):
        """Writes every file of the deck into `dir` (created when missing): the files of an
        untouched deck byte for byte as read."""
        self._model.write(os.fspath(dir))

    def files(self):
        """The deck's files by name, as bytes."""
        return self._model.files()

    # --- switches and codes ---

    def _code(self, name):
        return self._model.code(name)

    def _set_codes(self, codes):
        self._model.set_codes(list(codes))

    @property
    def constituents(self):
        """The constituents present, by name, in the order of CONSTITUENTS: "trunks",
        "branch1" (primary branches) to "branch6", "leaves", "needles". Setting it (any iterable
        of these names) rewrites the presence switches of configuration.input; a constituent
        made present needs its file in the deck."""
        return tuple(c for c in CONSTITUENTS if self._code(_PROGRAM_NAMES[c] + " present switch") == 1)

    @constituents.setter
    def constituents(self, names):
        names = [names] if isinstance(names, str) else list(names)
        for n in names:
            if n not in CONSTITUENTS:
                raise ValueError(f"{n!r} is not a constituent; one of {', '.join(CONSTITUENTS)}")
        self._set_codes((_PROGRAM_NAMES[c] + " present switch", int(c in names)) for c in CONSTITUENTS)

    @property
    def densities_per_tree(self):
        """The present crown constituents ("branch1" to "branch6", "leaves", "needles") whose
        number density the deck gives per tree, not per cubic metre of crown: for them the crown
        holds number per tree x tree density / crown height per cubic metre, so that a sweep of the
        tree density or the crown height changes the crown with it. Setting it (any iterable of
        these names) rewrites the unit codes (column 84 of their density lines); the others go
        back to per cubic metre. The values of their `*_density` keys keep their meaning as the
        deck gives them: a number per tree once set."""
        return tuple(c for c in CONSTITUENTS[1:] if self._code(_PROGRAM_NAMES[c] + " density unit code") == 1)

    @densities_per_tree.setter
    def densities_per_tree(self, names):
        names = [names] if isinstance(names, str) else list(names)
        present = self.constituents
        for n in names:
            if n not in CONSTITUENTS[1:]:
                raise ValueError(f"{n!r} is not a crown constituent; one of {', '.join(CONSTITUENTS[1:])}")
            if n not in present:
                raise ValueError(f"{n!r} is not present in this deck")
        self._set_codes((_PROGRAM_NAMES[c] + " density unit code", int(c in names))
                        for c in CONSTITUENTS[1:] if c in present)

    def _crown_name(self, name):
        if name not in CONSTITUENTS[1:]:
            raise ValueError(f"{name!r} is not a crown constituent; one of {', '.join(CONSTITUENTS[1:])}")
        return _PROGRAM_NAMES[name]

    def size_distribution(self, name):
        """The size distribution of a present crown constituent ("branch1" to "branch6",
        "leaves", "needles"), from its optional sizes file (e.g. branch_primary_sizes.input):
        None (every particle has the deck's diameter and size), {"form": "histogram",
        "classes": [(diameter_cm, size, weight), ...]} with the classes as written (size in the
        unit of the constituent's size: branch length in m, needle length or leaf thickness in
        cm; weights relative numbers), or {"form": "lognormal", "spread": sigma} with sigma the
        standard deviation of ln(diameter) about the deck's diameter as the median. A histogram's
        classes are scaled in each combination so that their number-weighted mean diameter and
        size are the deck's (as written where they are)."""
        value = self._model.size_distribution(self._crown_name(name))
        if value is None:
            return None
        form, spread, classes = value
        if form == "lognormal":
            return {"form": "lognormal", "spread": float(spread)}
        return {"form": "histogram", "classes": [tuple(float(v) for v in c) for c in classes]}

    def set_size_distribution(self, name, value):
        """Sets the size distribution of a present crown constituent (a value as
        size_distribution gives it), writing its sizes file; None removes the file. A value the
        program's readers refuse raises DeckError and leaves the deck as it was."""
        program_name = self._crown_name(name)
        if value is None:
            self._model.set_size_distribution(program_name, None, "", [])
            return
        if not isinstance(value, dict) or value.get("form") not in ("histogram", "lognormal"):
            raise ValueError(f"{name}: a size distribution is None, {{'form': 'histogram', 'classes': "
                             f"[(d, size, weight), ...]}} or {{'form': 'lognormal', 'spread': s}}, not {value!r}")
        if value["form"] == "lognormal":
            self._model.set_size_distribution(
                program_name, "lognormal", _decimal_text(value["spread"], f"{name} spread"), [])
            return
        classes = []
        for n, c in enumerate(value["classes"]):
            if len(c) != 3:
                raise ValueError(f"{name}: class {n + 1} is (diameter, size, weight), not {c!r}")
            classes.append([_decimal_text(v, f"{name} class {n + 1} {part}")
                            for v, part in zip(c, ("diameter", "size", "weight"))])
        self._model.set_size_distribution(program_name, "histogram", "", classes)

    @staticmethod
    def _named(names, code, what):
        return names.get(code, code)

    @staticmethod
    def _code_of(names, value, what):
        if isinstance(value, numbers.Integral) and not isinstance(value, bool):
            return int(value)
        for code, name in names.items():
            if name == value:
                return code
        raise ValueError(f"{value!r} is not a {what}; one of {', '.join(dict.fromkeys(names.values()))}")

    @property
    def surface_type(self):
        """The ground surface: "soil", "water" (standing water) or "ice" (codes 1, 2, 3 of
        ground.input line 14, column 25)."""
        return self._named(SURFACE_TYPES, self._code("surface type"), "surface type")

    @surface_type.setter
    def surface_type(self, value):
        self._set_codes([("surface type", self._code_of(SURFACE_TYPES, value, "surface type"))])

    @property
    def snow_layer(self):
        """Whether a snow layer lies on the surface (ground.input line 14, column 48). A snow
        layer needs dielectric_snow_table.input in the deck."""
        return self._code("snow layer switch") == 1

    @snow_layer.setter
    def snow_layer(self, value):
        self._set_codes([("snow layer switch", int(bool(value)))])

    @property
    def surface_model(self):
        """The ground backscatter model: "specular" (0), "geometrical_optics" (1),
        "physical_optics" (2), "small_perturbation" (3) or "empirical" (4); another code as
        its integer (ground.input line 78, columns 18-19)."""
        return self._named(SURFACE_MODELS, self._code("surface model code"), "surface model")

    @surface_model.setter
    def surface_model(self, value):
        self._set_codes([("surface model code", self._code_of(SURFACE_MODELS, value, "surface model"))])

    @property
    def output_files(self):
        """The optional output files written: any of "polarimetric" (polarimetric.out),
        "phase" (forest_phase_mats.out), "extinction" (forest_kappa_mats.out) and
        "transmissivity" (forest_trans_mats.out). Settable with any iterable of these names."""
        return tuple(n for n, field in OUTPUT_FILES.items() if self._code(field) == 1)

    @output_files.setter
    def output_files(self, names):
        names = [names] if isinstance(names, str) else list(names)
        for n in names:
            if n not in OUTPUT_FILES:
                raise ValueError(f"{n!r} is not an optional output; one of {', '.join(OUTPUT_FILES)}")
        self._set_codes((field, int(n in names)) for n, field in OUTPUT_FILES.items())

    @property
    def permittivity_forms(self):
        """How each constituent's permittivity is obtained, by constituent (and "ground"):
        "moisture" (the moisture model, code 0), "dry_density" (the model with the dry density,
        code 1) or "table" (its dielectric_*_table.input, code 2); the ground: "model" (the soil
        and water models, code 0 or 1), "table", or "mixing_model" (code 3: the soil mixing model
        for 0.3 to 1.3 GHz with the water model)."""
        out = {}
        for c in CONSTITUENTS + ("ground",):
            names = GROUND_PERMITTIVITY_FORMS if c == "ground" else PERMITTIVITY_FORMS
            out[c] = self._named(names, self._code(_PROGRAM_NAMES[c] + " permittivity form code"), "form")
        return out

    def set_permittivity_form(self, constituent, form):
        """Sets the permittivity form of a constituent or of "ground" (names as in
        permittivity_forms; "table" needs the table's file in the deck)."""
        if constituent not in _PROGRAM_NAMES:
            raise ValueError(f"{constituent!r} is not a constituent or 'ground'")
        field = _PROGRAM_NAMES[constituent] + " permittivity form code"
        if constituent == "ground":
            if form == "model":
                current = self._code(field)
                code = current if current in (0, 1) else 0
            else:
                code = self._code_of(GROUND_PERMITTIVITY_FORMS, form, "ground permittivity form")
        else:
            code = self._code_of(PERMITTIVITY_FORMS, form, "permittivity form")
        self._set_codes([(field, code)])

    @property
    def distributions(self):
        """The distribution code of each constituent in configuration.input: "default" (0),
        "spread" (1, a non-default orientation spread) or "size" (2, a size distribution; for
        the trunks the diameter histogram). Branch classes 1 to 4 allow only "default"."""
        return {c: self._named(DISTRIBUTIONS, self._code(_PROGRAM_NAMES[c] + " distribution code"), "")
                for c in CONSTITUENTS}

    def set_distribution(self, constituent, distribution):
        if constituent not in CONSTITUENTS:
            raise ValueError(f"{constituent!r} is not a constituent")
        self._set_codes([(_PROGRAM_NAMES[constituent] + " distribution code",
                          self._code_of(DISTRIBUTIONS, distribution, "distribution"))])

    @property
    def orientation_codes(self):
        """The orientation-distribution code of each constituent whose file the deck reads
        (the trunks always), as the integer of its file's code field."""
        out = {}
        for c in CONSTITUENTS:
            code = self._code(_ORIENTATION_FIELDS[c])
            if code is not None:
                out[c] = code
        return out

    def set_orientation_code(self, constituent, code):
        if constituent not in CONSTITUENTS:
            raise ValueError(f"{constituent!r} is not a constituent")
        if self._code(_ORIENTATION_FIELDS[constituent]) is None:
            raise KeyError(f"{constituent} are absent: the deck reads no orientation code for them")
        self._set_codes([(_ORIENTATION_FIELDS[constituent], self._code_of({}, code, "code"))])

    @property
    def trunk_size(self):
        """The trunk size distribution: "single" (one size, code 0) or "histogram" (code 1,
        the bins of histogram_trunk_diam.input, which the trunks' distribution "size" reads);
        trunk_and_gross_canopy.input line 83, columns 18-19."""
        return self._named(TRUNK_SIZES, self._code("trunk size-distribution code"), "")

    @trunk_size.setter
    def trunk_size(self, value):
        self._set_codes([("trunk size-distribution code", self._code_of(TRUNK_SIZES, value, "trunk size"))])

    @property
    def soil_bulk_density(self):
        """The dry bulk density of the soil in g/cm3, which the soil mixing model for 0.3 to
        1.3 GHz (ground permittivity form "mixing_model", code 3) reads from
        soil_bulk_density.input (line 10, columns 18-23); None when the deck has no such file (the
        model then takes 1.4 g/cm3). Read by the program's reader whatever the form code.

        Setting it writes that field, creating the file from a template when the deck has none,
        and reads the deck again: a value the readers refuse, or one the six columns cannot hold,
        raises DeckError and leaves the deck as it was. A value no soil has (at or below 0, or at or above
        2.66, the density of the solid particles) is refused by check() and by a run, as any
        value no physics allows."""
        text = self._model.soil_bulk_density()
        return None if text is None else float(text)

    @soil_bulk_density.setter
    def soil_bulk_density(self, value):
        self._model.set_soil_bulk_density(_decimal_text(value, "soil_bulk_density"))

    def code_place(self, name):
        """(file, line, first column, last column) of a code field by the program's name of
        it ("surface type"), or None."""
        return self._model.code_place(name)


def check(deck_or_dir):
    """The problems tarven --check reports on a deck (a Deck, or a deck directory read with
    Deck.read): its deck findings and value warnings, as a list of Problem.

    A deck that a run would refuse raises DeckError with the lines the command line prints for
    the refusal, without their leading "tarven: "; its `problems` attribute holds the warnings
    and the errors (severity "error")."""
    deck = deck_or_dir if isinstance(deck_or_dir, Deck) else Deck.read(deck_or_dir)
    warnings, errors, refusal = deck._model.check()
    problems = [Problem._from(d) for d in warnings]
    if refusal:
        error = DeckError(refusal)
        error.problems = problems + [Problem._from(d) for d in errors]
        raise error
    return problems
