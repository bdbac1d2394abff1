"""What the run tests share: where the bundled decks and the command line are (from the
environment the test command sets, else from the source tree around this file), and a run of the
command line."""
import os
import pathlib
import shutil
import subprocess


SOURCE = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = pathlib.Path(os.environ.get("TARVEN_EXAMPLES_DIR", SOURCE / "examples"))
FIXTURES = pathlib.Path(os.environ.get("TARVEN_FIXTURES_DIR", SOURCE / "tests" / "fixtures"))
BINARY = os.environ.get("TARVEN_BINARY", str(SOURCE / "build" / "tarven"))

# Every deck with golden files: the bundled examples and the test fixtures.
GOLDEN_DECKS = sorted(p.name for p in (FIXTURES / "golden").iterdir() if p.is_dir())


def deck_path(name):
    example = EXAMPLES / name
    return example if example.is_dir() else FIXTURES / "decks" / name


def run_cli(deck, output, *options):
    """Runs the command line on `deck` into `output` (created); returns the completed process."""
    output.mkdir(parents=True, exist_ok=True)
    return subprocess.run([BINARY, "--deck", str(deck), "--output", str(output), "--quiet", *options],
                          capture_output=True, text=True, check=False)


def scratch_deck(tmp_path, name):
    """A copy of a bundled deck to change."""
    target = tmp_path / ("deck_" + name)
    shutil.copytree(deck_path(name), target)
    return target
