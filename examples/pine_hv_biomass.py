#!/usr/bin/python3
"""HV against biomass of the pine age series at P-, L- and C-band.

    PYTHONPATH=<build>/python /usr/bin/python3 examples/pine_hv_biomass.py [PLOT.png]

Runs examples/pine_age_series in this process, prints the total HV sigma0 (dB) of each stand
beside its biomass, and plots them.
"""
import pathlib
import sys
import warnings

import tarven

here = pathlib.Path(__file__).resolve().parent
with warnings.catch_warnings():
    warnings.simplefilter("ignore", tarven.TarvenWarning)  # 5.3 GHz is outside the soil model's range
    ds = tarven.run(here / "pine_age_series")
hv = ds.sigma0_db.sel(term="total", polarization_received="h", polarization_transmitted="v")
biomass = ds.biomass_total.isel(frequency=0).values
print("biomass (t/ha) " + " ".join(f"{b:7.1f}" for b in biomass))
for f in ds.frequency.values:
    print(f"HV {f:4.2f} GHz    " + " ".join(f"{v:7.2f}" for v in hv.sel(frequency=f).values))
if len(sys.argv) > 1:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    for f, band in zip(ds.frequency.values, ("P", "L", "C")):
        plt.plot(biomass, hv.sel(frequency=f).values, "o-", label=f"{band}-band, {f:g} GHz")
    plt.xlabel("above-ground biomass (t/ha)")
    plt.ylabel("HV sigma0 (dB)")
    plt.title("pine age series, 40 degrees")
    plt.legend()
    plt.savefig(sys.argv[1], dpi=90)
    print(f"plot in {sys.argv[1]}")
