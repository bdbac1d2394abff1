"""Polarimetric radar backscatter of a forest stand: decks by name, runs as labelled arrays.

    import tarven
    deck = tarven.Deck.read("examples/forest_stand")
    deck["soil_moisture"] = tarven.Range(0.05, 0.45, 0.05)
    deck.set_level("soil_moisture", 3)
    ds = tarven.run(deck)
    ds.sigma0_db.sel(term="total", polarization_received="h", polarization_transmitted="h")
"""
from ._core import version as __version__
from ._deck import Deck, DeckError, Problem, Range, check
from ._retrieval import retrieve
from ._run import RunError, TarvenWarning, run
from ._sensitivity import sensitivity

__all__ = ["Deck", "DeckError", "Problem", "Range", "RunError", "TarvenWarning", "check", "retrieve", "run", "sensitivity"]
