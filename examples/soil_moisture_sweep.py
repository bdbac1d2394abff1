#!/usr/bin/python3
"""sigma0 of the forest stand against soil moisture at L-band, HH, HV and VV.

    PYTHONPATH=<build>/python /usr/bin/python3 examples/soil_moisture_sweep.py [DECK] [PLOT.png]

Reads a deck (default: examples/forest_stand), sets one frequency and one look angle, sweeps the
soil moisture, runs it in this process and plots the total sigma0 of the three polarisations.
"""
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import tarven  # noqa: E402

here = pathlib.Path(__file__).resolve().parent
deck = tarven.Deck.read(sys.argv[1] if len(sys.argv) > 1 else here / "forest_stand")
plot = sys.argv[2] if len(sys.argv) > 2 else "sigma0_vs_soil_moisture.png"

# The ten lines: a sweep over soil moisture at 1.25 GHz and 40 degrees, and its plot.
deck["frequency"], deck["look_angle"] = 1.25, 40.0
deck["soil_moisture"] = tarven.Range(0.05, 0.45, 0.05)
deck.set_level("soil_moisture", 3)  # a loop level of its own
ds = tarven.run(deck)
total = ds.sigma0_db.sel(term="total")
for pair, (received, transmitted) in {"HH": ("h", "h"), "HV": ("h", "v"), "VV": ("v", "v")}.items():
    total.sel(polarization_received=received, polarization_transmitted=transmitted).plot(label=pair)
plt.xlabel("soil moisture (cm3/cm3)")
plt.ylabel("sigma0 (dB)")
plt.legend()
plt.title("forest stand, 1.25 GHz, 40 degrees")
plt.savefig(plot)

table = total.astype(float).to_dataframe(name="sigma0_db")["sigma0_db"]
print(table.unstack(["polarization_received", "polarization_transmitted"]).round(2))
print(f"plot in {plot}")
