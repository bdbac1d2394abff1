#!/usr/bin/python3
"""Closed-loop validation of the look-up-table retrieval on the conifer stand at L-band.

    PYTHONPATH=<build>/python /usr/bin/python3 examples/closed_loop_retrieval.py [TRUTHS] [PLOT.png]

A table over soil moisture (0.05 to 0.45) and tree density at 1.25 GHz, HH, HV and VV at look
angles of 30 and 50 degrees; truths drawn off the table's grid, their sigma0 computed by the
forward model, 0.5 dB of Gaussian noise added (a fixed seed), and retrieved. Prints the bias and
RMSE of soil moisture and biomass and the coverage of the stated uncertainty (the share of
truths within one posterior standard deviation: about 68 % when the uncertainty is honest), how
often each quantity is not determined (its posterior sd above half its prior sd over the table),
then an ill-posed case: both quantities from HH alone at one angle, which the retrieval must flag
as not determined.
"""
import collections
import pathlib
import sys
import tempfile
import warnings

import numpy as np
import pandas as pd

import tarven

HERE = pathlib.Path(__file__).resolve().parent
ANGLES = [30.0, 50.0]
POLS = {"hh": ("h", "h"), "hv": ("h", "v"), "vv": ("v", "v")}
NOISE_DB = 0.5
DENSITY_STEP = 0.004  # trees per m2


def l_band_deck():
    """The conifer stand at 1.25 GHz and two look angles, every other quantity as the deck has it."""
    deck = tarven.Deck.read(HERE / "conifer_stand")
    deck["frequency"] = 1.25
    deck.set_level("frequency", 0)
    deck["look_angle"] = ANGLES
    deck.set_level("look_angle", 1)
    return deck


def table(scratch):
    """The look-up table: soil moisture by 0.01, tree density by DENSITY_STEP from 0.02 to 0.14."""
    deck = l_band_deck()
    deck["soil_moisture"] = tarven.Range(0.05, 0.45, 0.01)
    deck.set_level("soil_moisture", 2)
    deck["tree_density"] = tarven.Range(0.02, 0.14, DENSITY_STEP)
    deck.set_level("tree_density", 3)
    out = pathlib.Path(scratch) / "table"
    out.mkdir()
    return tarven.run(deck, output_dir=out, formats=("netcdf",)), out


def truths_sigma0(moistures, densities):
    """The forward model at each truth: sigma0 (dB) by look angle and polarisation, and biomass."""
    rows = []
    for start in range(0, len(moistures), 50):  # a value list holds at most 99 values
        deck = l_band_deck()
        deck["soil_moisture"] = list(moistures[start:start + 50])
        deck["tree_density"] = list(densities[start:start + 50])
        deck.set_level("soil_moisture", 2)
        deck.set_level("tree_density", 2)  # stepped together: one truth per value
        ds = tarven.run(deck)
        total = ds.sigma0_db.sel(term="total")
        for i in range(ds.sizes["soil_moisture"]):
            row = {"soil_moisture": float(ds.soil_moisture[i]), "tree_density": float(ds.tree_density[i]),
                   "biomass": float(ds.biomass_total.isel(soil_moisture=i, look_angle=0))}
            for angle in ANGLES:
                for pol, (r, t) in POLS.items():
                    row[(angle, pol)] = float(total.isel(soil_moisture=i).sel(
                        look_angle=angle, polarization_received=r, polarization_transmitted=t))
            rows.append(row)
    return rows


def observations(truths, rng, angles=ANGLES, pols=tuple(POLS)):
    """The CSV rows of the noisy measurements: one row per truth and look angle."""
    rows = []
    for n, truth in enumerate(truths):
        for angle in angles:
            row = {"observation": f"t{n}", "look_angle": angle}
            for pol in pols:
                row[f"sigma0_{pol}_db"] = truth[(angle, pol)] + rng.normal(0.0, NOISE_DB)
            rows.append(row)
    return pd.DataFrame(rows)


def closed_loop(n_truths=200, seed=1):
    """The statistics of the closed loop, and the retrievals and truths for a plot."""
    rng = np.random.default_rng(seed)
    with tempfile.TemporaryDirectory() as scratch, warnings.catch_warnings():
        warnings.simplefilter("ignore", tarven.TarvenWarning)
        _, table_dir = table(scratch)
        # Off the grid: a value between two table values, written with four decimals.
        moistures = np.round(rng.uniform(0.075, 0.425, n_truths), 4)
        densities = np.round(rng.uniform(0.03, 0.13, n_truths), 4)
        truths = truths_sigma0(moistures, densities)
        retrieved = tarven.retrieve(table_dir, observations(truths, rng), noise_db=NOISE_DB)
        ill_posed = tarven.retrieve(table_dir, observations(truths[:5], rng, angles=[30.0], pols=("hh",)),
                                    noise_db=NOISE_DB)
    true = pd.DataFrame(truths)
    stats = {}
    for name, column in (("soil_moisture", "soil_moisture"), ("biomass", "biomass")):
        mean = retrieved[f"{column}_mean"].values
        sd = retrieved[f"{column}_sd"].values
        error = mean - true[name].values
        stats[name] = {"bias": float(error.mean()), "rmse": float(np.sqrt((error ** 2).mean())),
                       "coverage": float((np.abs(error) <= sd).mean())}
    stats["not_determined"] = int(retrieved["not_determined"].sum())
    stats["undetermined"] = undetermined_counts(retrieved)
    stats["ill_posed_flagged"] = int(ill_posed["not_determined"].sum())
    stats["ill_posed_trade_off"] = sorted(set(str(t) for t in ill_posed["trade_off"].values))
    stats["ill_posed_undetermined"] = undetermined_counts(ill_posed)
    return stats, retrieved, true


def undetermined_counts(retrieved):
    """How many observations leave each quantity undetermined, by its name."""
    names = (name for names in retrieved["undetermined_quantities"].values for name in str(names).split())
    return dict(sorted(collections.Counter(names).items()))


def plot(retrieved, true, path):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, axes = plt.subplots(1, 2, figsize=(10, 4.5))
    for ax, name, unit in ((axes[0], "soil_moisture", "cm3/cm3"), (axes[1], "biomass", "t/ha")):
        ax.errorbar(true[name], retrieved[f"{name}_mean"], yerr=retrieved[f"{name}_sd"], fmt="o", ms=3,
                    alpha=0.6, elinewidth=0.8)
        lo, hi = float(true[name].min()), float(true[name].max())
        ax.plot([lo, hi], [lo, hi], "k--", lw=1)
        ax.set_xlabel(f"true {name.replace('_', ' ')} ({unit})")
        ax.set_ylabel(f"retrieved {name.replace('_', ' ')} ({unit})")
    fig.suptitle("conifer stand, 1.25 GHz, HH HV VV at 30 and 50 degrees, 0.5 dB noise")
    fig.tight_layout()
    fig.savefig(path, dpi=90)


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    stats, retrieved, true = closed_loop(n)
    for name in ("soil_moisture", "biomass"):
        s = stats[name]
        print(f"{name}: bias {s['bias']:.4g}, RMSE {s['rmse']:.4g}, within one sd {100 * s['coverage']:.0f} %")
    print(f"not determined: {stats['not_determined']} of {n}; undetermined quantities: {stats['undetermined']}")
    print(f"ill-posed case (HH at 30 degrees alone): {stats['ill_posed_flagged']} of 5 flagged, trading off "
          f"{', '.join(stats['ill_posed_trade_off'])}; undetermined quantities: {stats['ill_posed_undetermined']}")
    if len(sys.argv) > 2:
        plot(retrieved, true, sys.argv[2])
        print(f"plot in {sys.argv[2]}")


if __name__ == "__main__":
    main()
