"""sigma0 of results.csv against the innermost varying quantity, one PNG file per family
(see scripts/plot)."""
import csv
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

POLARISATIONS = ["vv", "hh", "hv", "vh"]
TERMS = ["total", "ground_crown_ground", "crown_ground", "ground_crown", "direct_crown", "trunk_ground",
         "ground_trunk", "direct_ground"]
UNITS = {"deg": "deg", "ghz": "GHz", "cm": "cm", "m": "m", "ppt": "ppt", "c": "deg C", "per_m2": "per m^2",
         "per_m3": "per m^3", "g_cm3": "g/cm^3", "percent": "%"}


def label(column):
    """look_angle_deg -> 'look angle (deg)'."""
    for suffix in sorted(UNITS, key=len, reverse=True):
        if column.endswith("_" + suffix):
            return column[: -len(suffix) - 1].replace("_", " ") + " (" + UNITS[suffix] + ")"
    return column.replace("_", " ")


def number(text):
    return float(text) if text != "" else None


def main(out):
    path = os.path.join(out, "results.csv")
    if not os.path.exists(path):
        sys.exit(f"plot: {path} does not exist (was the run made with --no-csv?)")
    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        columns = reader.fieldnames
        rows = list(reader)
    inputs = columns[columns.index("family") + 1: columns.index("term")]
    families = {}
    for row in rows:
        families.setdefault(int(row["family"]), []).append(row)
    written = []
    for family, members in sorted(families.items()):
        # The innermost varying quantity is the input that changes within the family.
        varying = [c for c in inputs if len({r[c] for r in members}) > 1]
        x_column = varying[0] if varying else (inputs[0] if inputs else "combination")
        fixed = [c for c in inputs if c != x_column]
        figure, axes = plt.subplots(2, 2, figsize=(11, 8), sharex=True)
        for axis, pol in zip(axes.flat, POLARISATIONS):
            top, bottom = -float("inf"), float("inf")
            for term in TERMS:
                points = [(float(r[x_column]), number(r[f"sigma0_{pol}_db"])) for r in members if r["term"] == term]
                points = [(x, y) for x, y in points if y is not None]
                if not points:
                    continue
                xs, ys = zip(*sorted(points))
                style = {"linewidth": 2.5, "color": "black"} if term == "total" else {"linewidth": 1.2}
                # The second of each reciprocal pair dashed, so that equal pairs stay visible.
                if term in ("ground_crown", "ground_trunk"):
                    style["linestyle"] = "--"
                axis.plot(xs, ys, marker="o", markersize=3, label=term.replace("_", "-"), **style)
                top = max(top, max(ys))
                bottom = min(bottom, min(ys))
            # Terms more than 80 dB below the strongest are left below the axis.
            if top > -float("inf"):
                axis.set_ylim(max(bottom, top - 80.0) - 2.0, top + 3.0)
            axis.set_title(pol.upper())
            axis.set_ylabel("sigma0 (dB)")
            axis.grid(True, alpha=0.3)
        for axis in axes[1]:
            axis.set_xlabel(label(x_column))
        handles, names = axes.flat[0].get_legend_handles_labels()
        figure.legend(handles, names, loc="lower center", ncol=4, frameon=False)
        title = f"family {family}"
        if fixed:
            title += ": " + ", ".join(f"{label(c)} = {members[0][c]}" for c in fixed)
        figure.suptitle(title)
        figure.tight_layout(rect=(0, 0.08, 1, 0.96))
        name = os.path.join(out, f"sigma0_family_{family}.png")
        figure.savefig(name, dpi=100)
        plt.close(figure)
        written.append(name)
    for name in written:
        print(name)


if __name__ == "__main__":
    main(sys.argv[1])
