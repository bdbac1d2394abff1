"""tarven.retrieve: estimates of a stand's quantities from measured sigma0 and a look-up table."""
import io
import os
import shutil
import tempfile

import xarray as xr

from . import _core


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
        then refined by least squares with the forward model itself (see refine_by_least_squares).
    """
    if refine is not None:
        return refine_by_least_squares(table, observed, refine, noise_db=noise_db, threads=threads)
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
        _core.retrieve(os.fspath(table), text, source, float(noise_db), scratch)
        return xr.load_dataset(os.path.join(scratch, "retrieval.nc"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def _settable(deck, key, value):
    """Sets a single value of `key`, with as many decimals as its field holds."""
    from ._deck import DeckError

    for digits in (8, 7, 6, 5, 4, 3, 2):
        try:
            deck[key] = round(float(value), digits)
            return deck[key]
        except DeckError:
            continue
    raise DeckError(f"{key}: {value} cannot be written in its field")


def refine_by_least_squares(table, observed, deck, *, noise_db=0.5, threads=None):
    """Refines the table's answer for each observation by least squares with the forward model
    itself (scipy's trust-region reflective method within the table's ranges), starting at the
    best table entry.

    deck: the deck the table was swept from (a tarven.Deck or its directory); the quantities the
    observation leaves free are set to single values, the others stay as the deck has them.
    Returns the Dataset of retrieve() with, per free quantity, `<quantity>_refined` and
    `<quantity>_refined_se` (the standard error from the Jacobian at the solution, scaled by the
    stated uncertainties), `refined_chi2`, `refined_evaluations`, and the correlation matrix of
    the refined quantities, `refined_correlation` along (observation, quantity, quantity_other).
    """
    import pandas as pd

    from ._deck import Deck

    base = retrieve(table, observed, noise_db=noise_db)
    table_ds = table if isinstance(table, xr.Dataset) else xr.open_dataset(
        os.path.join(table, "results.nc") if os.path.isdir(table) else table)
    if hasattr(observed, "to_csv"):
        frame = observed
    elif isinstance(observed, (str, os.PathLike)) and os.path.exists(observed):
        frame = pd.read_csv(observed)
    else:
        frame = pd.read_csv(io.StringIO(str(observed)))
    if "observation" not in frame:
        frame = frame.assign(observation=[str(n + 1) for n in range(len(frame))])
    frame = frame.assign(observation=frame["observation"].astype(str))
    scratch = tempfile.mkdtemp(prefix="tarven_refine_")
    try:
        (deck if isinstance(deck, Deck) else Deck.read(deck)).write(os.path.join(scratch, "deck"))
        return _refined(base, table_ds, frame, os.path.join(scratch, "deck"), noise_db, threads)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def _refined(base, table_ds, frame, deck_dir, noise_db, threads):
    import numpy as np
    import pandas as pd
    from scipy.optimize import least_squares

    from ._deck import Deck
    from ._run import run

    sweep = [d for d in table_ds["sigma0_db"].dims
             if d not in ("term", "polarization_received", "polarization_transmitted")]
    fixing = [d for d in sweep if d in frame.columns]
    free = [d for d in sweep if d not in fixing]
    pols = [c for c in frame.columns if c.startswith("sigma0_") and c.endswith("_db")]
    n = base.sizes["observation"]
    refined = {q: np.full(n, np.nan) for q in free}
    errors = {q: np.full(n, np.nan) for q in free}
    chi2 = np.full(n, np.nan)
    evaluations = np.zeros(n)
    correlation = np.full((n, len(free), len(free)), np.nan)
    for i, oid in enumerate(base["observation"].values):
        rows = frame[frame["observation"] == str(oid)]
        measured, sigma, where = [], [], []
        for _, row in rows.iterrows():
            for column in pols:
                if pd.isna(row[column]):
                    continue
                pol = column[len("sigma0_"):-len("_db")]
                unc = row.get(f"uncertainty_{pol}_db", np.nan)
                unc = row.get("uncertainty_db", np.nan) if pd.isna(unc) else unc
                measured.append(float(row[column]))
                sigma.append(noise_db if pd.isna(unc) else float(unc))
                where.append(({d: float(row[d]) for d in fixing if not pd.isna(row[d])},
                              "vh".index(pol[0]), "vh".index(pol[1])))
        measured, sigma = np.array(measured), np.array(sigma)
        lower = np.array([float(table_ds[q].min()) for q in free])
        upper = np.array([float(table_ds[q].max()) for q in free])
        start = np.array([float(base[f"{q}_best"].values[i]) for q in free])

        def residuals(x):
            d = Deck.read(deck_dir)
            for q, v in zip(free, x):
                _settable(d, q, v)
            ds = run(d, threads=threads)
            total = ds["sigma0_db"].sel(term="total")
            model = [float(total.sel(**fixed, method="nearest").isel(polarization_received=r,
                                                                      polarization_transmitted=t))
                     for fixed, r, t in where]
            return (measured - np.array(model)) / sigma

        span = upper - lower
        fit = least_squares(residuals, np.clip(start, lower, upper), bounds=(lower, upper),
                            diff_step=np.maximum(1e-3, 0.01 * span / np.maximum(np.abs(start), 1e-12)),
                            x_scale=span, max_nfev=40)
        for k, q in enumerate(free):
            refined[q][i] = fit.x[k]
        chi2[i] = float(np.sum(fit.fun ** 2))
        evaluations[i] = fit.nfev
        try:
            cov = np.linalg.inv(fit.jac.T @ fit.jac)
            se = np.sqrt(np.diag(cov))
            for k, q in enumerate(free):
                errors[q][i] = se[k]
            correlation[i] = cov / np.outer(se, se)
        except np.linalg.LinAlgError:
            pass
    for q in free:
        base[f"{q}_refined"] = ("observation", refined[q], {"long_name": f"{q} refined by least squares"})
        base[f"{q}_refined_se"] = ("observation", errors[q], {"long_name": f"standard error of {q}_refined"})
    base["refined_chi2"] = ("observation", chi2)
    base["refined_evaluations"] = ("observation", evaluations)
    base["refined_correlation"] = (("observation", "quantity", "quantity_other"), correlation)
    base = base.assign_coords(quantity=free, quantity_other=free)
    return base

