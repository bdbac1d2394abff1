"""Polarimetric radar backscatter of a forest stand: decks by name, runs as labelled arrays."""
from ._core import version as __version__
