"""cmake --install puts the module where the interpreter finds it."""
import os
import subprocess
import sys

import pytest

BUILD = os.environ.get("TARVEN_BUILD_DIR")
SITE = os.environ.get("TARVEN_PYTHON_SITE")
PREFIX = os.environ.get("TARVEN_INSTALL_PREFIX")


@pytest.mark.skipif(not BUILD or not SITE, reason="run by the build's test command")
def test_the_installed_package_imports_and_runs(tmp_path):
    destdir = tmp_path / "root"
    subprocess.run(["cmake", "--install", BUILD], env=dict(os.environ, DESTDIR=str(destdir)), check=True,
                   capture_output=True)
    site = str(destdir) + SITE
    assert os.path.exists(os.path.join(site, "tarven", "__init__.py"))
    # Imported from there alone, away from the build.
    code = "import tarven, sys; print(tarven.__file__); print(tarven.__version__)"
    done = subprocess.run([sys.executable, "-c", code], env={"PYTHONPATH": site, "PATH": os.environ["PATH"]},
                          cwd=tmp_path, capture_output=True, text=True, check=True)
    assert done.stdout.startswith(site)
    if PREFIX == "/usr/local":
        # Without DESTDIR the interpreter would find it on its own path.
        path = subprocess.run([sys.executable, "-c", "import sys; print('\\n'.join(sys.path))"], env={},
                              capture_output=True, text=True, check=True).stdout.split()
        assert SITE in path
