#!/usr/bin/env python3
"""Reads results.csv and layers.csv of a run with Python's csv module and checks them against
the fixed-format files of the same run: every sigma0 (dB), phase difference and
transmissivity that the fixed-format files print must be the CSV value rounded the same way, and
every record's label the CSV value of its family's innermost input.
Usage: check_tidy_results.py OUTPUT_DIR; exits 0 when everything agrees."""
import csv
import math
import os
import sys

TERMS = ["total", "ground_crown_ground", "crown_ground", "ground_crown", "direct_crown",
         "trunk_ground", "ground_trunk", "direct_ground"]


def labelled_records(path, fields):
    """The records of a fixed-format file: lines of a label and `fields` numbers, as the label's
    text and the numbers."""
    out = []
    for line in open(path):
        words = line.split()
        if len(words) != fields + 1:
            continue
        try:
            out.append((words[0], [float(w) for w in words[1:]]))
        except ValueError:
            continue
    return out


def records(path, fields):
    return [numbers for _, numbers in labelled_records(path, fields)]


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def agree(printed, value, decimals):
    if value == "":
        return printed == -999.99
    return abs(round(float(value), decimals) - printed) <= 0.5 * 10 ** -decimals + 1e-9


def agree_e(printed, value):
    """E11.4 keeps four significant digits."""
    return float(f"{float(value):.3e}") == printed


def agree_label(label, value):
    """A record's label is its family's innermost input, as F6.d or E11.4."""
    if "E" in label:
        return agree_e(float(label), value)
    return agree(float(label), value, len(label.partition(".")[2]))


def input_columns(path):
    with open(path, newline="") as f:
        header = next(csv.reader(f))
    return header[header.index("family") + 1:header.index("term")]


def check_inputs(results, labels, columns, failures):
    """Every input is a plain decimal, and the label of each record is the input that varies
    within its family (the family's innermost quantity), rounded as the label prints it."""
    rows = results[::8]
    for c, row in enumerate(rows):
        for name in columns:
            text = row[name]
            if "e" in text.lower() or (text.startswith("-0") and float(text) == 0):
                failures.append(f"combination {c + 1}: {name} = {text} is not a plain decimal")
        if c >= len(labels):
            break
        family = [r for r in rows if r["family"] == row["family"]]
        varying = [name for name in columns if len({r[name] for r in family}) > 1]
        if varying and not any(agree_label(labels[c], row[name]) for name in varying):
            failures.append(f"combination {c + 1}: label {labels[c]} is none of {[row[n] for n in varying]}")


def main(out):
    failures = []
    results = read_csv(os.path.join(out, "results.csv"))
    layers = read_csv(os.path.join(out, "layers.csv"))
    labelled_like = labelled_records(os.path.join(out, "forest_sigma_like.out"), 16)
    like = [numbers for _, numbers in labelled_like]
    cross = records(os.path.join(out, "forest_sigma_cross.out"), 16)
    phases = records(os.path.join(out, "forest_phase_terms.out"), 24)
    trans = records(os.path.join(out, "forest_trans.out"), 12)
    combinations = len(layers)
    if not (combinations == len(like) == len(cross) == len(phases) == len(trans)) or combinations == 0:
        failures.append(f"combinations: csv {combinations}, fixed {len(like)} {len(cross)} {len(phases)} {len(trans)}")
    if len(results) != 8 * combinations:
        failures.append(f"results.csv has {len(results)} rows for {combinations} combinations")
    for n, row in enumerate(results):
        c, t = divmod(n, 8)
        if c >= len(like):
            break
        if int(row["combination"]) != c + 1 or row["term"] != TERMS[t]:
            failures.append(f"row {n + 2}: combination {row['combination']} term {row['term']}")
        pairs = [(like[c][2 * t], row["sigma0_vv_db"]), (like[c][2 * t + 1], row["sigma0_hh_db"]),
                 (cross[c][2 * t], row["sigma0_vh_db"]), (cross[c][2 * t + 1], row["sigma0_hv_db"])]
        for printed, value in pairs:
            if not agree(printed, value, 2):
                failures.append(f"row {n + 2} {TERMS[t]}: sigma0 {value} printed as {printed}")
        for k, name in enumerate(["phase_hh_vv_deg", "phase_vh_vv_deg", "phase_hv_vv_deg"]):
            value = row[name]
            if value != "" and not agree(phases[c][3 * t + k], value, 1):
                failures.append(f"row {n + 2} {TERMS[t]}: {name} {value} printed as {phases[c][3 * t + k]}")
        for name in ["sigma0_vv", "sigma0_hh", "sigma0_hv", "sigma0_vh"]:
            if not math.isfinite(float(row[name])):
                failures.append(f"row {n + 2}: {name} = {row[name]}")
    check_inputs(results, [label for label, _ in labelled_like], input_columns(os.path.join(out, "results.csv")),
                 failures)
    for c, row in enumerate(layers):
        if c >= len(trans):
            break
        names = [f"{layer}_transmissivity_{pol}_{d}" for layer in ("canopy", "crown", "trunk")
                 for d in ("up", "down") for pol in ("v", "h")]
        for k, name in enumerate(names):
            if not agree_e(trans[c][k], row[name]):
                failures.append(f"layers row {c + 2}: {name} {row[name]} printed as {trans[c][k]}")
    for f in failures[:20]:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
