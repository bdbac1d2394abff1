"""Polarimetric radar backscatter of a forest stand: decks by name, runs as labelled arrays.

    import tarven
    ds = tarven.run("examples/forest_stand")
    ds.sigma0_db.sel(term="total", polarization_received="h", polarization_transmitted="h")
"""
from ._core import version as __version__
from ._run import RunError, TarvenWarning, run

__all__ = ["run", "RunError", "TarvenWarning"]
from ._deck import Deck, Range, DeckError, Problem, check
