#!/usr/bin/python3
"""Measures how many small deliberate faults (mutants) the test suite catches.

    tools/mutate.py MUTANTS.tsv [--work DIR] [--jobs N] [--timeout S] [--only AREA] [--report FILE]

MUTANTS.tsv holds one mutant a line, tab-separated: area, file (relative to the repository),
the exact text to replace (it must occur once in the file), its replacement, and what the fault
is. `\\t` and `\\n` in the texts stand for a tab and a line end; lines starting with # are
comments. Each mutant is applied to a scratch copy of the committed tree (DIR, by default
/tmp/tarven-mutants), the copy is rebuilt incrementally and the whole suite run with ctest until
its first failure; then the file is put back. A mutant is killed when a test fails or times out,
survives when every test passes, and is left out when it does not compile. The report gives each
mutant's outcome and, per area, the share killed.
"""
import argparse
import collections
import csv
import pathlib
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent


def unescape(text):
    return text.replace("\\t", "\t").replace("\\n", "\n")


def read_mutants(path):
    mutants = []
    with open(path, newline="") as f:
        for number, row in enumerate(csv.reader(f, delimiter="\t"), 1):
            if not row or row[0].startswith("#"):
                continue
            if len(row) != 5:
                sys.exit(f"{path}:{number}: a mutant is area, file, text, replacement, fault (5 fields), not {len(row)}")
            area, file, old, new, fault = row
            mutants.append({"line": number, "area": area, "file": file, "old": unescape(old),
                            "new": unescape(new), "fault": fault})
    return mutants


def scratch_copy(work):
    """A copy of the committed tree in work/src with a configured build in work/build."""
    source = work / "src"
    if not source.exists():
        work.mkdir(parents=True, exist_ok=True)
        subprocess.run(["git", "-C", str(ROOT), "worktree", "add", "--detach", str(source), "HEAD"], check=True)
    build = work / "build"
    if not (build / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(source), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DTARVEN_TESTS=ON", "-DTARVEN_BENCH=OFF", "-DTARVEN_PYTHON=ON",
                        "-DPython_EXECUTABLE=/usr/bin/python3"], check=True, stdout=subprocess.DEVNULL)
    return source, build


def build(build_dir, jobs):
    done = subprocess.run(["cmake", "--build", str(build_dir), "-j", str(jobs)],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode == 0, done.stdout


def run_suite(build_dir, jobs, timeout):
    done = subprocess.run(["ctest", "--test-dir", str(build_dir), "-j", str(jobs), "--timeout", str(timeout),
                           "--stop-on-failure", "--output-on-failure"],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    failed = [line.split(" - ", 1)[1].split(" (")[0].split("  #")[0] for line in done.stdout.splitlines()
              if " - " in line and ("(Failed)" in line or "(Timeout)" in line or "(SEGFAULT)" in line
                                    or "(Subprocess aborted)" in line)]
    return done.returncode != 0, failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mutants")
    parser.add_argument("--work", default="/tmp/tarven-mutants")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--timeout", type=int, default=600)
    parser.add_argument("--only", help="the mutants of this area alone")
    parser.add_argument("--report", help="also write the report to this file")
    args = parser.parse_args()

    mutants = [m for m in read_mutants(args.mutants) if not args.only or m["area"] == args.only]
    source, build_dir = scratch_copy(pathlib.Path(args.work))
    ok, text = build(build_dir, args.jobs)
    if not ok:
        sys.exit("the unmutated tree does not build:\n" + text[-3000:])
    lines = []
    tally = collections.defaultdict(lambda: collections.Counter())
    for m in mutants:
        path = source / m["file"]
        original = path.read_text()
        if original.count(m["old"]) != 1:
            outcome, detail = "unapplied", f"the text occurs {original.count(m['old'])} times"
        else:
            path.write_text(original.replace(m["old"], m["new"]))
            started = time.monotonic()
            try:
                compiled, _ = build(build_dir, args.jobs)
                if not compiled:
                    outcome, detail = "uncompiled", ""
                else:
                    killed, failed = run_suite(build_dir, args.jobs, args.timeout)
                    outcome = "killed" if killed else "survived"
                    detail = ", ".join(failed[:3])
            finally:
                path.write_text(original)
            detail = f"{time.monotonic() - started:.0f} s" + (f"; {detail}" if detail else "")
        tally[m["area"]][outcome] += 1
        line = f"{outcome:10s} {m['area']:12s} {m['file']}: {m['fault']} ({detail})"
        lines.append(line)
        print(line, flush=True)
    # Put the last mutated file's objects back in step with the tree.
    build(build_dir, args.jobs)
    lines.append("")
    lines.append(f"{'area':12s} {'killed':>7s} {'survived':>9s} {'left out':>9s} {'killed %':>9s}")
    for area, t in sorted(tally.items()):
        counted = t["killed"] + t["survived"]
        share = f"{100.0 * t['killed'] / counted:.0f}" if counted else "-"
        lines.append(f"{area:12s} {t['killed']:7d} {t['survived']:9d} {t['uncompiled'] + t['unapplied']:9d} {share:>9s}")
    print("\n".join(lines[-len(tally) - 2:]))
    if args.report:
        pathlib.Path(args.report).write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
