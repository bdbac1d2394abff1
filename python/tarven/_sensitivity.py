"""tarven.sensitivity: derivatives of sigma0 in dB with respect to named quantities."""
import os
import shutil
import tempfile

import numpy as np

from . import _core
from ._deck import DeckError
from ._run import RunError, _dataset, deck_directory, issue_warnings, thread_count

RESULT_DIMS = ("term", "polarization_received", "polarization_transmitted")


def _per_unit(units):
    """The units of a derivative in dB per unit of a quantity with `units`."""
    return "dB" if units in ("1", "") else f"dB per {units}"


def sensitivity(deck_or_dir, quantities, *, steps=None, threads=None):
    """Derivatives of sigma0 in dB of every term and polarisation with respect to quantities.

    deck_or_dir: a deck directory or a tarven.Deck (written to a scratch directory first).
    quantities: a key ("soil_moisture") or a sequence of keys of the deck's quantities.
    steps: relative steps by key ({"soil_moisture": 0.02}); default 0.01, never below what the
        quantity's fields can write (5 units of the finest decimal they hold at its values).
    threads: the threads of each run (default: TARVEN_THREADS, else one per CPU).

    Each quantity takes four runs with all its values scaled by 1 -+ h and 1 -+ 2h (a value 0
    moves by -+a and -+2a, a = 5 units of its field's implied decimals). The derivative is the
    step-halving extrapolation (4 D(h) - D(2h)) / 3 of the central differences D over the values
    written; error_db is |D(h) - D(2h)|. Returns an xarray Dataset with derivative_db (dB per unit
    of the quantity), error_db, derivative_db_per_percent (dB for a 1 % change of the quantity)
    along quantity, the sweep dimensions, term, polarization_received, polarization_transmitted;
    sigma0_db at the base point; coordinates value and step (per quantity and combination),
    relative_step and derivative_units (per quantity). A quantity that is unknown, absent from the
    deck or whose moved values a run refuses raises tarven.DeckError naming it; the GIL is released
    while it computes.
    """
    if isinstance(quantities, str):
        quantities = [quantities]
    quantities = [str(q) for q in quantities]
    steps = {str(k): float(v) for k, v in (steps or {}).items()}
    threads = thread_count(threads)
    scratch = tempfile.mkdtemp(prefix="tarven_sensitivity_")
    try:
        deck_dir = deck_directory(deck_or_dir, scratch)
        try:
            result = _core.sensitivity(deck_dir, quantities, steps, threads=threads)
        except ValueError as e:
            text = str(e)
            if ": the run stopped" in text:
                raise RunError(text) from None
            raise DeckError(text) from None
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    issue_warnings(result["warnings"], stacklevel=3)

    ds = _dataset(result["cube"])
    sweep = [d["name"] for d in result["cube"]["dimensions"] if d["sweep"]]
    per = result["quantities"]
    keys = [q["key"] for q in per]
    dims = ("quantity", *sweep, *RESULT_DIMS)
    units = [_per_unit(q["units"]) for q in per]
    common = units[0] if len(set(units)) == 1 else "dB per unit of each quantity (see derivative_units)"

    def stacked(name):
        return np.stack([q[name] for q in per])

    ds["derivative_db"] = (dims, stacked("derivative"), {
        "long_name": "derivative of sigma0_db with respect to the quantity (step-halving extrapolation)",
        "units": common,
    })
    ds["error_db"] = (dims, stacked("error"), {
        "long_name": "error estimate of derivative_db: |D(h) - D(2h)| of the central differences",
        "units": common,
    })
    ds["derivative_db_per_percent"] = (dims, stacked("derivative_per_percent"), {
        "long_name": "change of sigma0_db for a 1 % change of the quantity",
        "units": "dB",
    })
    ds = ds.assign_coords(
        quantity=("quantity", np.array(keys, dtype=object)),
        value=(("quantity", *sweep), stacked("value"), {"long_name": "value of the quantity at the base point"}),
        step=(("quantity", *sweep), stacked("step"),
              {"long_name": "absolute step used: half the difference of the values written at 1 + h and 1 - h"}),
        relative_step=("quantity", np.array([q["relative_step"] for q in per]),
                       {"long_name": "relative step h (a value 0 moves by the absolute step of its field)"}),
        derivative_units=("quantity", np.array(units, dtype=object)),
    )
    for name in ("derivative_db", "error_db", "derivative_db_per_percent"):
        ds[name].encoding.pop("chunksizes", None)
    return ds
