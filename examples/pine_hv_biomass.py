#!/usr/bin/python3
"""HH, HV and VV against biomass of the maritime-pine age series at P-, L- and C-band.

    PYTHONPATH=<build>/python /usr/bin/python3 examples/pine_hv_biomass.py [PLOT.png]

Runs examples/pine_age_series (P- and L-band, over the soil mixing model for 0.3 to 1.3 GHz) in
this process, and the same stands at C-band over the polynomial soil model, fitted from 1.4 GHz;
prints the total sigma0 (dB) of each stand beside its biomass, and plots HV against biomass.
"""
import pathlib
import sys
import warnings

import tarven

here = pathlib.Path(__file__).resolve().parent
deck = tarven.Deck.read(here / "pine_age_series")
with warnings.catch_warnings():
    # The podzol lies outside the mixing model's conductivity regression, and the C-band run
    # reads no bulk density: both say so.
    warnings.simplefilter("ignore", tarven.TarvenWarning)
    p_and_l = tarven.run(deck)
    deck["frequency"] = [5.3]
    deck.set_permittivity_form("ground", "model")
    c_band = tarven.run(deck)


def totals(ds, received, transmitted):
    sigma = ds.sigma0_db.sel(term="total", polarization_received=received,
                             polarization_transmitted=transmitted)
    return {float(f): sigma.sel(frequency=f).values for f in ds.frequency.values} \
        if "frequency" in sigma.dims else {5.3: sigma.values}


biomass = p_and_l.biomass_total.isel(frequency=0).values
print("biomass (t/ha)  " + " ".join(f"{b:7.1f}" for b in biomass))
for name, pair in {"HH": ("h", "h"), "HV": ("h", "v"), "VV": ("v", "v")}.items():
    for ds in (p_and_l, c_band):
        for f, values in totals(ds, *pair).items():
            print(f"{name} {f:4.2f} GHz     " + " ".join(f"{v:7.2f}" for v in values))
if len(sys.argv) > 1:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    hv = {**totals(p_and_l, "h", "v"), **totals(c_band, "h", "v")}
    for (f, values), band in zip(sorted(hv.items()), ("P", "L", "C")):
        plt.plot(biomass, values, "o-", label=f"{band}-band, {f:g} GHz")
    plt.xlabel("above-ground biomass (t/ha)")
    plt.ylabel("HV sigma0 (dB)")
    plt.title("maritime-pine age series, 8 to 46 years, 40 degrees")
    plt.legend()
    plt.savefig(sys.argv[1], dpi=90)
    print(f"plot in {sys.argv[1]}")
