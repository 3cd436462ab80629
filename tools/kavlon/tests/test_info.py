"""kavlon info: the version and file of the library that is loaded, printed
whatever standard output is, here a pipe.  On Linux Info writes its message
to standard error; under Wine it opens a message box, which these tests do
not close, so they run on Linux only (tests/windows shows the box)."""
import os
import re
import shutil
import subprocess

import pytest

from tool import EXE, ON_WINE, SANITIZED, kavlon

pytestmark = pytest.mark.skipif(ON_WINE, reason="Info opens a message box under Wine")


def loaded_library():
    r = kavlon("info")
    assert r.returncode == 0, r.stderr
    version, path = r.stdout.splitlines()[:2]
    return version, path, r


def test_info_names_the_loaded_library_and_its_version():
    version, path, r = loaded_library()
    real = os.path.realpath(path)
    assert re.fullmatch(r"libkavlon\.so\.\d+\.\d+\.\d+", os.path.basename(real)), real
    assert version == "Kavlon library " + os.path.basename(real)[len("libkavlon.so."):]
    # The file itself, not the loader's name for it, and Info's own message,
    # on standard error, names the same path on its own line.
    assert path == real, (path, real)
    assert "KAVLON.DLL INFO" in r.stderr and path in r.stderr.splitlines(), r.stderr


def test_info_reports_another_copy_by_its_own_version(tmp_path):
    """A copy of the library of another version, put first on the library
    path, is the one reported: the version is read from the file in use,
    not the one the tool was compiled against."""
    _, path, _ = loaded_library()
    shutil.copy(os.path.realpath(path), tmp_path / "libkavlon.so.1.7.42")
    os.symlink("libkavlon.so.1.7.42", tmp_path / "libkavlon.so.1")
    env = dict(os.environ, LD_LIBRARY_PATH=str(tmp_path))
    r = subprocess.run([EXE, "info"], capture_output=True, text=True, env=env, timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout.splitlines()[:2] == ["Kavlon library 1.7.42", str(tmp_path / "libkavlon.so.1.7.42")]


def choice(stdout):
    lines = dict(line.split(": ", 1) for line in stdout.splitlines()[2:] if ": " in line)
    return lines.get("routines"), lines.get("kernels", "").split(" ")[0], lines.get("processor")


def test_info_names_the_routines_the_kernels_and_the_processor():
    _, _, r = loaded_library()
    routines, kernels, processor = choice(r.stdout)
    assert routines in ("fused", "baseline"), r.stdout
    if kernels != "none":
        assert kernels in ("AVX3", "AVX2", "SSE4", "SSSE3", "NEON", "SCALAR"), r.stdout
        assert f"this processor runs {kernels}" in r.stdout, r.stdout  # the best first
        assert processor, r.stdout


# Emulated processors (qemu-user): the choice each must get, written from
# its CPUID, and the command an outsider types.
QEMU = shutil.which("qemu-x86_64")
MODELS = [
    # qemu-x86_64 -cpu MODEL kavlon info       routines    kernels
    ("Haswell,-xsave", "baseline", "SSE4"),  # AVX2 in CPUID, the OS saves no AVX state
    ("Nehalem", "baseline", "SSSE3"),  # SSE4.2 without AES and PCLMUL
    ("Haswell", "fused", "AVX2"),
]


@pytest.mark.skipif(QEMU is None or os.uname().machine != "x86_64", reason="needs qemu-x86_64 on x86-64")
@pytest.mark.skipif(SANITIZED, reason="qemu-user cannot run a sanitizer build (the Release build runs these)")
@pytest.mark.parametrize("model,routines,kernels", MODELS)
def test_info_names_the_choice_of_an_emulated_processor(model, routines, kernels):
    if "none" in kavlon("info").stdout:
        pytest.skip("this build has no vector kernels")
    r = subprocess.run([QEMU, "-cpu", model, EXE, "info"], capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    assert choice(r.stdout)[:2] == (routines, kernels), r.stdout
