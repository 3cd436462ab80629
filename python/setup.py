"""Builds the Python package kavlon with the library it binds.

The compiled parts come from the project's CMake build: the target
kavlon_python_package builds libkavlon.so and the extensions kavlon._ufuncs
and kavlon._unc (for the interpreter running this script) and stages them in
<build>/python/kavlon, from where build_ext copies them into the package.
By default CMake configures and builds in setuptools' temporary folder;
KAVLON_BUILD_DIR=<an existing CMake build tree of this project> reuses that
tree instead (the tests do, to avoid building the library twice).

The build runs KAVLON_JOBS parallel jobs, by default as many as the
processors this process may run on (its affinity mask, which taskset or a
container's cpuset narrows; os.cpu_count() counts the machine's).

The version is the project's: project(VERSION) of the top CMakeLists.txt."""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def _jobs():
    """KAVLON_JOBS, else the processors of this process's affinity mask."""
    given = os.environ.get("KAVLON_JOBS")
    if given:
        if not given.isdigit() or int(given) < 1:
            raise RuntimeError("kavlon: KAVLON_JOBS must be a positive whole number, not %r" % given)
        return int(given)
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0)) or 1
    return os.cpu_count() or 2


def project_version():
    build = os.environ.get("KAVLON_BUILD_DIR")
    sources = [(os.path.join(ROOT, "CMakeLists.txt"), r"project\(\s*Kavlon\s+VERSION\s+([0-9.]+)")]
    if build:
        sources.insert(0, (os.path.join(build, "CMakeCache.txt"), r"CMAKE_PROJECT_VERSION:\w+=([0-9.]+)"))
    for path, pattern in sources:
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as f:
                m = re.search(pattern, f.read())
            if m:
                return m.group(1)
    raise RuntimeError("kavlon: the project's version was not found (no %s)" % sources[-1][0])


# Besides the extension, what the package needs from the build: the library
# (found next to the package), the version and, on x86-64, Highway's shared
# library that the extension's vector kernels load from beside it (run path
# $ORIGIN), with its licence.  Those two are absent where not built.
EXTRA_FILES = ("libkavlon.so", "_version.py", "libhwy.so.1", "LICENSE.highway")


class CMakeBuild(build_ext):
    """Builds the staged package with CMake and copies its compiled files.

    In place (pip install -e, setup.py build_ext --inplace), where the
    package is imported from python/kavlon itself, the library and the
    version go there beside the extension."""

    def _extra_files(self):
        """(built, in place) paths of EXTRA_FILES."""
        built = os.path.dirname(os.path.join(self.build_lib, self.get_ext_filename("kavlon._ufuncs")))
        inplace = self.get_finalized_command("build_py").get_package_dir("kavlon")
        # The other extensions, kavlon._unc and kavlon._humidity, come from the
        # same CMake build.
        names = EXTRA_FILES + tuple(os.path.basename(self.get_ext_filename(e))
                                    for e in ("kavlon._unc", "kavlon._humidity"))
        return [(os.path.join(built, n), os.path.join(inplace, n)) for n in names]

    def copy_extensions_to_source(self):
        super().copy_extensions_to_source()
        for built, inplace in self._extra_files():
            if os.path.exists(built):
                self.copy_file(built, inplace, level=self.verbose)

    def get_output_mapping(self):
        mapping = super().get_output_mapping()
        if self.inplace:
            mapping.update((b, i) for b, i in self._extra_files() if os.path.exists(b))
        return mapping

    def build_extension(self, ext):
        build = os.environ.get("KAVLON_BUILD_DIR")
        if build:
            build = os.path.abspath(build)
        else:
            build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
            if not os.path.isfile(os.path.join(ROOT, "CMakeLists.txt")):
                raise RuntimeError("kavlon: build from a clone of the Kavlon project (no %s)"
                                   % os.path.join(ROOT, "CMakeLists.txt"))
            subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                            "-DKAVLON_BUILD_TESTS=OFF", "-DKAVLON_BUILD_BENCH=OFF",
                            "-DKAVLON_BUILD_EXAMPLES=OFF", "-DKAVLON_BUILD_TOOLS=OFF",
                            "-DKAVLON_BUILD_STATES=OFF", "-DKAVLON_BUILD_PYTHON=ON", "-DBUILD_TESTING=OFF",
                            "-DPython3_EXECUTABLE=" + sys.executable], check=True)
        jobs = str(_jobs())
        subprocess.run(["cmake", "--build", build, "--target", "kavlon_python_package", "-j", jobs], check=True)
        staged = os.path.join(build, "python", "kavlon")
        target = os.path.dirname(self.get_ext_fullpath(ext.name))
        os.makedirs(target, exist_ok=True)
        names = [n for n in os.listdir(staged)
                 if n.startswith(("_ufuncs.", "_unc.", "_humidity.")) or n in EXTRA_FILES]
        if not all(any(n.startswith(e) for n in names) for e in ("_ufuncs.", "_unc.", "_humidity.")):
            raise RuntimeError("kavlon: CMake built no extension in %s (python3-dev and python3-numpy "
                               "are needed)" % staged)
        for n in names:
            shutil.copy2(os.path.join(staged, n), os.path.join(target, n))


setup(
    version=project_version(),
    ext_modules=[Extension("kavlon._ufuncs", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
