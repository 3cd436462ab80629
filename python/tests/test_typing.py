"""The type stubs under mypy: stubtest against the imported package, and
typing_usage.py, the calls as users write them, under mypy --strict.  (A
ctest of its own, python_kavlon_typing, beside python_kavlon: mypy takes
its time over numpy, xarray and dask.)"""
import os
import re

import pytest

import kavlon


def mypy_config(folder, skip=()):
    """A mypy configuration for Debian's pandas, which has no type
    information (no py.typed, no pandas-stubs package); skip: packages
    mypy need not analyse."""
    path = folder / "mypy.ini"
    # The ignores of overlapping overloads in the stubs are needed or not
    # depending on whether pandas has type information.
    path.write_text("[mypy]\n[mypy-pandas.*]\nignore_missing_imports = True\n"
                    "[mypy-kavlon.*]\nwarn_unused_ignores = False\n"
                    + "".join("[mypy-%s.*]\nfollow_imports = skip\n" % p for p in skip))
    return str(path)


def test_stubs_match_the_runtime_package(tmp_path):
    """mypy's stubtest: every name, signature and class of the stubs against
    the imported package."""
    pytest.importorskip("mypy.stubtest")
    import subprocess, sys
    allow = tmp_path / "allowlist"
    allow.write_text("kavlon.libkavlon\n")  # the shared library beside the package, no Python module
    r = subprocess.run([sys.executable, "-m", "mypy.stubtest", "kavlon", "--allowlist", str(allow),
                        # The package's own names and signatures: xarray's and dask's
                        # types need no analysis for that.
                        "--mypy-config-file", mypy_config(tmp_path, skip=("xarray", "dask"))],
                       capture_output=True, text=True, cwd=tmp_path)
    assert r.returncode == 0, r.stdout + r.stderr



HERE = os.path.dirname(os.path.abspath(__file__))
# (the consumer file, the folders before the package on mypy's path): the
# calls with Debian's pandas, which has no type information (its objects
# are Any), and the pandas calls with a typed stand-in of pandas
# (pandas_stand_in/, the shapes of pandas-stubs).
CONSUMERS = {"typing_usage.py": (), "typing_pandas.py": (os.path.join(HERE, "pandas_stand_in"),)}


@pytest.fixture(scope="module")
def mypy_runs(tmp_path_factory):
    """mypy --strict over each consumer file, the runs side by side (mypy
    takes its time over numpy, xarray and dask): {file: (its lines, mypy's
    output)}."""
    pytest.importorskip("mypy")
    import subprocess, sys
    folder = tmp_path_factory.mktemp("mypy")
    package = os.path.dirname(os.path.dirname(kavlon.__file__))
    runs = {}
    for name, before in CONSUMERS.items():
        env = dict(os.environ, MYPYPATH=os.pathsep.join(before + (package,)))
        # Each its own cache: the stand-in is another pandas.
        runs[name] = subprocess.Popen(
            [sys.executable, "-m", "mypy", "--strict", "--config-file", mypy_config(folder),
             "--no-error-summary", "--show-error-codes", "--cache-dir", str(folder / ("cache-" + name)),
             os.path.join(HERE, name)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=folder,
            env=env)
    return {name: p.communicate()[0] for name, p in runs.items()}


@pytest.mark.parametrize("consumer", sorted(CONSUMERS))
def test_stubs_under_mypy_strict_reveal_the_types_and_flag_wrong_arguments(consumer, mypy_runs):
    """Each consumer file under mypy --strict: every line marked "# reveal:
    T" reveals T, every line marked "# error" is flagged, nothing else.
    typing_usage.py: float for scalars, numpy, xarray and dask types for
    their arrays, typed named tuple fields; a str argument, a float mode and
    a bool mode flagged.  typing_pandas.py: a Series in, a Series out, a
    DataFrame a DataFrame, df["p"] either; a model name that is none
    flagged."""
    usage = os.path.join(HERE, consumer)
    with open(usage, encoding="utf-8") as f:
        lines = f.read().splitlines()
    reveals = {n: line.split("# reveal: ")[1].split(" (")[0] for n, line in enumerate(lines, 1) if "reveal_type(" in line}
    errors = {n for n, line in enumerate(lines, 1) if line.endswith("# error")}
    out = mypy_runs[consumer]
    got_reveals, got_errors, other = {}, set(), []
    for line in out.splitlines():
        m = re.match(r"(.*?):(\d+): (error|note): (.*)", line)
        if m and os.path.samefile(m.group(1), usage) and m.group(3) == "error":
            got_errors.add(int(m.group(2)))
        elif m and os.path.samefile(m.group(1), usage) and m.group(4).startswith("Revealed type is "):
            got_reveals[int(m.group(2))] = m.group(4)[len('Revealed type is "'):-1]
        elif not (m and m.group(3) == "note"):
            other.append(line)
    assert not other, out
    assert got_reveals == reveals
    assert got_errors == errors, out


def test_the_stubs_literal_of_model_names_is_the_packages_list():
    """The Literal that budget() and derivatives() take in the stubs names
    exactly kavlon.uncertainty.FUNCTIONS (a model added to the package
    must be added to the stubs, or a checker refuses its name)."""
    import ast
    from kavlon import uncertainty
    with open(os.path.join(os.path.dirname(kavlon.__file__), "uncertainty.pyi"), encoding="utf-8") as f:
        tree = ast.parse(f.read())
    names = set()
    for node in tree.body:
        if isinstance(node, ast.Assign) and [t.id for t in node.targets] in (["_Single"], ["_Flows"]):
            names |= {e.value for e in node.value.slice.elts}
    assert sorted(names) == sorted(uncertainty.FUNCTIONS)
    editions = set()
    for node in tree.body:
        if isinstance(node, ast.Assign) and [t.id for t in node.targets] == ["_Edition"]:
            editions |= {e.value for e in node.value.slice.elts}
    assert sorted(editions) == sorted(uncertainty.EDITION_MODELS)
    assert uncertainty.models() == uncertainty.FUNCTIONS + tuple(uncertainty.EDITION_MODELS)
