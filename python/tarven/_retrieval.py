"""tarven.retrieve: estimates of a stand's quantities from measured sigma0 and a look-up table."""
import io
import math
import os
import shutil
import tempfile

import xarray as xr

from . import _core
from ._run import deck_directory, thread_count


def retrieve(table, observed, *, noise_db=0.5, refine=None, threads=None):
    """Retrieves the swept quantities of a look-up table (and the stand's biomass) for each
    observation, as `tarven retrieve` does, and returns its results as an xarray Dataset along
    `observation` (the variables of retrieval.nc, docs/retrieval.md).

    table: a sweep's results.nc, the output directory that holds it, or a Dataset of tarven.run.
    observed: the measurements, a CSV file, CSV text or a pandas DataFrame with the columns
        `observation`, `sigma0_<pol>_db` (pol received first: hh, hv, vh, vv), optionally
        `uncertainty_db` or `uncertainty_<pol>_db`, and a column per table dimension the
        measurement fixes (`look_angle`, `frequency`).
    noise_db: the uncertainty of a measurement that gives none (0.5 dB, the usual radiometric
        accuracy).
    refine: the deck the table was swept from (a tarven.Deck or its directory): each answer is
        then refined by least squares with the forward model itself, from the best table entry
        and within the table's ranges (`<quantity>_refined`, `<quantity>_refined_se`,
        `refined_chi2`, `refined_evaluations`, `correlation_<a>_<b>`), as `tarven retrieve
        --refine` does.
    threads: the threads of the refinement's runs.
    """
    threads = thread_count(threads)
    try:
        noise = float(noise_db)
    except (TypeError, ValueError):
        raise TypeError(f"noise_db must be a number of dB above 0, not {noise_db!r}") from None
    if not (math.isfinite(noise) and noise > 0):
        raise ValueError(f"noise_db must be a finite number of dB above 0, not {noise_db!r}")
    scratch = tempfile.mkdtemp(prefix="tarven_retrieve_")
    try:
        if isinstance(table, xr.Dataset):
            path = os.path.join(scratch, "table.nc")
            table.to_netcdf(path)
            table = path
        if hasattr(observed, "to_csv"):
            text, source = observed.to_csv(index=False), "the observations"
        elif isinstance(observed, (str, os.PathLike)) and os.path.exists(observed):
            with io.open(observed, newline="") as f:
                text, source = f.read(), os.fspath(observed)
        else:
            text, source = str(observed), "the observations"
        refine_deck = "" if refine is None else deck_directory(refine, scratch)
        _core.retrieve(os.fspath(table), text, source, noise, scratch, refine_deck, threads)
        return xr.load_dataset(os.path.join(scratch, "retrieval.nc"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

