"""Installing the package as the README says, offline: pip in a virtual
environment from a copy of the clone (CMake builds the library and the
extension itself), and the wheel of python3 -m build installed the same
way; both then imported from another folder with no variable set."""
import os
import platform
import shutil
import subprocess
import sys
import zipfile

import pytest

import kavlon

SOURCE = os.environ.get("KAVLON_SOURCE_DIR")
BUILD = os.environ.get("KAVLON_BUILD_DIR")
if not SOURCE:
    pytest.skip("KAVLON_SOURCE_DIR (the clone) is not set", allow_module_level=True)

# What the installed package must hold besides its Python sources.
EXPECTED = {"kavlon/__init__.py", "kavlon/_table.py", "kavlon/ufuncs.py", "kavlon/_version.py",
            "kavlon/__init__.pyi", "kavlon/ufuncs.pyi", "kavlon/py.typed", "kavlon/libkavlon.so",
            "kavlon/uncertainty.py", "kavlon/uncertainty.pyi", "kavlon/humidity.py", "kavlon/humidity.pyi"}
# x86-64: Highway's shared library, which the vector kernels of the
# extension load from beside it (run path $ORIGIN), and its licence.
HWY = {"kavlon/libhwy.so.1", "kavlon/LICENSE.highway"} if platform.machine() == "x86_64" else set()
EXPECTED |= HWY

CHECK = """
import os, sys, kavlon, kavlon.ufuncs
print(kavlon.__version__)
print(os.path.relpath(kavlon.library_path, sys.prefix))
print(os.path.relpath(kavlon._ext.__file__, sys.prefix))
print(repr(kavlon.density_air(101325.0, 293.15, 0.5)))
print(sorted({os.path.relpath(line.split()[-1], sys.prefix) for line in open("/proc/self/maps")
              if "libhwy" in line}))
from kavlon import uncertainty
print(repr(uncertainty.budget(kavlon.density_air, (101325.0, 5.0), 293.15, 0.5).u))
"""


def clean_env():
    env = {k: v for k, v in os.environ.items() if not k.startswith(("KAVLON_", "PYTHON"))}
    env["PIP_NO_INDEX"] = "1"  # never the network
    return env


def run(cmd, cwd, env):
    r = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True)
    assert r.returncode == 0, "%s\n%s\n%s" % (" ".join(cmd), r.stdout[-3000:], r.stderr[-3000:])
    return r.stdout


def venv(path):
    run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", str(path)], path.parent, clean_env())
    return str(path / "bin" / "python")


def check_installed(python, elsewhere):
    out = run([python, "-c", CHECK], elsewhere, clean_env()).split("\n")
    version, lib, ext, rho, hwy, u = out[:6]
    assert version == kavlon.__version__
    assert lib.startswith("lib/") and lib.endswith("site-packages/kavlon/libkavlon.so")
    assert ext.startswith("lib/") and "/site-packages/kavlon/_ufuncs." in ext
    assert float(rho) == kavlon.density_air(101325.0, 293.15, 0.5)
    # The Highway the extension runs is the package's own, not the system's.
    if HWY:
        assert hwy == repr([os.path.dirname(lib) + "/libhwy.so.1"])
    from kavlon import uncertainty  # the derivatives' extension installed beside the ufuncs
    assert float(u) == uncertainty.budget(kavlon.density_air, (101325.0, 5.0), 293.15, 0.5).u


def tracked_files(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
                             capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        pytest.skip("the clone is no git work tree")
    return [f for f in out.splitlines() if os.path.isfile(os.path.join(root, f))]


def test_pip_install_from_the_clone(tmp_path):
    clone = tmp_path / "clone"
    copy_clone(clone)
    python = venv(tmp_path / "venv")
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "./python"], clone, clean_env())
    (tmp_path / "elsewhere").mkdir()
    check_installed(python, tmp_path / "elsewhere")


EDITABLE_CHECK = """
import os, kavlon, kavlon.ufuncs
print(kavlon.__version__)
print(kavlon.__file__)
print(kavlon.library_path)
print(kavlon._ext.__file__)
print(repr(kavlon.density_air(101325.0, 293.15, 0.5)))
print(getattr(kavlon, "EDITED", False))
from kavlon import uncertainty
print(uncertainty._unc.__file__)
"""


def copy_clone(target):
    for f in tracked_files(SOURCE):
        os.makedirs(target / os.path.dirname(f), exist_ok=True)
        shutil.copy2(os.path.join(SOURCE, f), target / f)


@pytest.mark.skipif(not BUILD, reason="KAVLON_BUILD_DIR is not set")
def test_pip_install_editable_from_the_clone(tmp_path):
    """pip install -e ./python: the package imported from the clone's
    python/kavlon, with the library, the extension and the version built
    into that folder, an edit of the sources seen at the next import."""
    clone = tmp_path / "clone"
    copy_clone(clone)
    python = venv(tmp_path / "venv")
    env = dict(clean_env(), KAVLON_BUILD_DIR=BUILD)  # the compiled files of this build
    run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "-e", "./python"], clone, env)
    (tmp_path / "elsewhere").mkdir()
    package = clone / "python" / "kavlon"
    with open(package / "__init__.py", "a", encoding="utf-8") as f:
        f.write("\nEDITED = True\n")
    out = run([python, "-c", EDITABLE_CHECK], tmp_path / "elsewhere", clean_env()).split("\n")
    version, init, lib, ext, rho, edited, unc_ext = out[:7]
    assert version == kavlon.__version__
    assert init == str(package / "__init__.py") and lib == str(package / "libkavlon.so")
    assert os.path.dirname(ext) == str(package) and os.path.basename(ext).startswith("_ufuncs.")
    assert float(rho) == kavlon.density_air(101325.0, 293.15, 0.5) and edited == "True"
    assert os.path.dirname(unc_ext) == str(package) and os.path.basename(unc_ext).startswith("_unc.")
    # What the build put into the sources is what git ignores.
    built = ["python/kavlon/libkavlon.so", "python/kavlon/_version.py", "python/kavlon/" + os.path.basename(ext),
             "python/kavlon/" + os.path.basename(unc_ext)]
    built += sorted("python/" + f for f in HWY)
    assert all(os.path.isfile(os.path.join(clone, f)) for f in built)
    status = subprocess.run(["git", "-C", SOURCE, "check-ignore", "--no-index", *built],
                            capture_output=True, text=True)
    assert status.stdout.split() == built


@pytest.mark.skipif(not BUILD, reason="KAVLON_BUILD_DIR is not set")
def test_wheel_bundles_the_library_and_installs(tmp_path):
    pkg = tmp_path / "python"
    shutil.copytree(os.path.join(SOURCE, "python"), pkg,
                    ignore=shutil.ignore_patterns("build", "dist", "*.egg-info", "__pycache__", "tests"))
    env = dict(clean_env(), KAVLON_BUILD_DIR=BUILD)  # the library of this build, not built again
    run([sys.executable, "-m", "build", "--no-isolation", "--wheel", "--outdir", str(tmp_path / "dist"), str(pkg)],
        tmp_path, env)
    [wheel] = os.listdir(tmp_path / "dist")
    assert wheel.startswith("kavlon-%s-cp" % kavlon.__version__) and wheel.endswith(".whl")
    with zipfile.ZipFile(tmp_path / "dist" / wheel) as z:
        names = set(z.namelist())
        info = "kavlon-%s.dist-info/" % kavlon.__version__
        metadata = z.read(info + "METADATA").decode()
        licence = z.read(info + "LICENSE")
    # The licence travels with the wheel: its metadata and the project's LICENSE.
    assert "\nLicense: MIT\n" in metadata
    assert "\nClassifier: License :: OSI Approved :: MIT License\n" in metadata
    with open(os.path.join(SOURCE, "LICENSE"), "rb") as f:
        assert licence == f.read()
    package = {n for n in names if n.startswith("kavlon/")}
    assert EXPECTED <= package
    assert sorted(n for n in package - EXPECTED if not n.endswith(".py")) == \
        sorted(n for n in package if n.startswith(("kavlon/_ufuncs.", "kavlon/_unc.", "kavlon/_humidity."))
               and n.endswith(".so"))
    python = venv(tmp_path / "venv")
    run([python, "-m", "pip", "install", "--no-index", str(tmp_path / "dist" / wheel)], tmp_path, clean_env())
    (tmp_path / "elsewhere").mkdir()
    check_installed(python, tmp_path / "elsewhere")
