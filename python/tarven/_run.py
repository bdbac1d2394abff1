"""tarven.run: a run of a deck in this process, its results as an xarray Dataset."""
import numbers
import os
import shutil
import tempfile
import warnings

import numpy as np
import xarray as xr

from . import _core
from ._deck import DeckError

# The value netCDF files hold where a result does not exist (read back as NaN).
FILL_VALUE = np.float32(9.96921e36)


class RunError(RuntimeError):
    """A run that stopped: the text is what the command line prints on standard error."""


class TarvenWarning(UserWarning):
    """A warning of a run: a value outside a model's fitted range, a series that ran out of terms, ..."""


# As the command line's --threads.
MAX_THREADS = 256


def thread_count(threads):
    """The `threads` argument as the core takes it: 0 for None (the default), else a whole number
    from 1 to MAX_THREADS; anything else is refused, naming the argument."""
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads must be a whole number from 1 to {MAX_THREADS} or None, not {threads!r}")
    if not 1 <= threads <= MAX_THREADS:
        raise ValueError(f"threads must be from 1 to {MAX_THREADS}, not {threads}")
    return int(threads)


def output_formats(formats):
    """The formats as a tuple: a string names one format or a comma-separated list of them, as
    --formats does ("netcdf", "fixed,csv")."""
    if isinstance(formats, str):
        return tuple(f.strip() for f in formats.split(",") if f.strip())
    return tuple(formats)


def issue_warnings(lines, stacklevel):
    """The run's "tarven: warning: ..." lines as TarvenWarning, at the caller `stacklevel` up."""
    prefix = "tarven: warning: "
    for line in lines:
        if line.startswith(prefix):
            warnings.warn(line[len(prefix):], TarvenWarning, stacklevel=stacklevel)


def deck_directory(deck_or_dir, scratch):
    """The directory of a deck: the one given, or a Deck written into `scratch`."""
    if isinstance(deck_or_dir, (str, os.PathLike)):
        return os.fspath(deck_or_dir)
    deck_dir = os.path.join(scratch, "deck")
    deck_or_dir.write(deck_dir)
    return deck_dir


def _dataset(cube):
    """The Dataset of a cube of plain objects from the compiled core."""
    coords = {}
    for dim in cube["dimensions"]:
        if dim["labels"]:
            coords[dim["name"]] = (dim["name"], np.array(dim["labels"], dtype=object))
    scalar_names = []
    for c in cube["coordinates"]:
        values = np.array(c["values"], dtype=np.float64)
        if c["dimension"] is None:
            coords[c["name"]] = ((), values[0], c["attrs"])
            scalar_names.append(c["name"])
        else:
            coords[c["name"]] = (c["dimension"], values, c["attrs"])
    data_vars = {}
    for v in cube["variables"]:
        data_vars[v["name"]] = (v["dims"], v["data"], v["attrs"])
    ds = xr.Dataset(data_vars, coords=coords, attrs=dict(cube["attrs"]))
    # Dataset.to_netcdf then writes what results.nc holds: a finite fill value, compressed chunks
    # as the core chunks results.nc.
    for v in cube["variables"]:
        encoding = {"_FillValue": FILL_VALUE}
        if v["chunks"]:  # a single value is stored as it is
            encoding.update({"zlib": True, "complevel": cube["deflate_level"], "shuffle": True,
                             "chunksizes": tuple(v["chunks"])})
        ds[v["name"]].encoding.update(encoding)
    for c in cube["coordinates"]:
        ds[c["name"]].encoding["_FillValue"] = None
    for dim in cube["dimensions"]:
        if dim["labels"]:
            ds[dim["name"]].encoding["dtype"] = str
    return ds


def _raise_for(status, errors, deck_refused):
    lines = [line[len("tarven: "):] if line.startswith("tarven: ") else line for line in errors.splitlines()]
    problems = [line for line in lines if not line.startswith("warning: ")]
    text = "\n".join(problems) or "the run stopped"
    if status in (130, 143, 129):
        raise KeyboardInterrupt(text)
    # The core says whether the deck itself was refused (its reading or its values), whatever
    # its lines say.
    if deck_refused:
        raise DeckError(text)
    raise RunError(text)


def run(deck_or_dir, *, threads=None, progress=None, output_dir=None, formats=None, cache_mb=256, in_memory=True):
    """Runs a deck in this process and returns its results as an xarray Dataset.

    deck_or_dir: a deck directory or a tarven.Deck (written to a scratch directory first).
    threads: the number of threads (default: TARVEN_THREADS, else one per CPU the run may use).
    progress: a callable progress(done, total), called after each combination.
    output_dir: also write the output files there (an existing directory), in `formats`, a subset
        of ("fixed", "csv", "netcdf"), by default ("fixed", "csv") as the command line; without
        output_dir nothing is written. As a command-line run, it removes the output files of an
        earlier run there that it does not write.
    in_memory: False keeps no results in memory (a table too large for it): the Dataset is then
        results.nc in output_dir opened lazily with xarray (formats must include "netcdf").
    cache_mb: memory (MiB) of the stage results remembered by their inputs, as --cache-mb.

    The computation runs with the GIL released; Ctrl-C stops it after the combination in hand and
    raises KeyboardInterrupt. A deck that cannot run raises tarven.DeckError (a ValueError), a run
    that stops raises tarven.RunError, and the run's warnings are issued as TarvenWarning.
    """
    if formats is None:  # as the command line: the fixed-format and CSV files, where there is a directory
        formats = () if output_dir is None else ("fixed", "csv")
    formats = output_formats(formats)
    threads = thread_count(threads)
    if output_dir is not None and not os.path.isdir(output_dir):
        raise FileNotFoundError(f"output_dir {os.fspath(output_dir)!r} is not an existing directory")
    if output_dir is not None and not formats:
        raise ValueError("an output_dir needs formats to write; an earlier run's files there would be removed")
    unknown = set(formats) - {"fixed", "csv", "netcdf"}
    if unknown:
        raise ValueError(f"unknown output formats {sorted(unknown)}: choose from fixed, csv, netcdf")
    if formats and output_dir is None:
        raise ValueError("formats need an output_dir to write them into")
    if not in_memory and "netcdf" not in formats:
        raise ValueError('in_memory=False needs formats to include "netcdf": the results are read from results.nc')
    scratch = tempfile.mkdtemp(prefix="tarven_run_")
    try:
        deck_dir = deck_directory(deck_or_dir, scratch)
        out_dir = os.fspath(output_dir) if output_dir is not None else os.path.join(scratch, "output")
        if output_dir is None:
            os.makedirs(out_dir)
        status, errors, cube, deck_refused = _core.run(
            deck_dir,
            out_dir,
            threads=threads,
            fixed="fixed" in formats,
            csv="csv" in formats,
            netcdf="netcdf" in formats,
            progress=progress,
            cache_mb=int(cache_mb),
            in_memory=bool(in_memory),
        )
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    issue_warnings(errors.splitlines(), stacklevel=3)
    if status not in (0, 3) or (in_memory and cube is None):
        _raise_for(status, errors, deck_refused)
    if not in_memory:
        return xr.open_dataset(os.path.join(out_dir, "results.nc"))
    return _dataset(cube)
