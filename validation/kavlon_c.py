"""The library under test, reached through its C interface.

Two ways in, one interface (call(name, *args) -> (status, [results])):

- Library: the shared library loaded into this Python with ctypes
  (libkavlon.so; on Windows Kavlon.dll itself, stdcall in 32-bit Python);
- HostLibrary: a Windows Kavlon.dll on Linux, through a small Windows
  program (host/validation_host.c, compiled here with MinGW for the DLL's
  bitness) run under Wine, to which every call goes as a line of exact bit
  patterns and from which every result comes back the same way.

Both count the calls, so that the report can say how many it made.
"""
import ctypes
import os
import shutil
import struct
import subprocess
import sys
from ctypes import POINTER, c_double, c_int32

D = c_double
P = POINTER(c_double)
NAN_BITS = 0x7FF8000000000000

# name: (types of the inputs, in order; number of out-pointers, each a double *)
_SIGNATURES = {
    "DensityAir": ([D] * 3, 1),
    "DensityAir2": ([D] * 3, 1),
    "ViscosityDryAirKW": ([D], 1),
    "ViscosityDryAirKW2": ([D], 1),
    "ViscosityHumAirKW": ([D] * 3, 1),
    "ViscosityHumAirKW2": ([D] * 3, 1),
    "NozzleQvPTB": ([D] * 5, 1),
    "NozzleQmPTB": ([D] * 5, 1),
    "NozzleQnPTB": ([D] * 8, 1),
    "NozzleQallPTB": ([D] * 8, 3),
    "NozzleSetCalConditions": ([D] * 2, 0),
    "NozzleGetCalConditions": ([], 2),
    "Info": ([], 0),
    "DensityAirH": ([D] * 5, 1),
    "ViscosityHumAirKWH": ([D] * 4, 1),
    "LFEQall": ([D] * 7 + [c_int32] + [D] * 6, 3),
}

EXPORT_NAMES = tuple(_SIGNATURES)
HERE = os.path.dirname(os.path.abspath(__file__))


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", float(x)))[0]


def from_bits(b):
    return struct.unpack("<d", struct.pack("<Q", b))[0]


def pe_bitness(path):
    """32 or 64 for a PE file (Kavlon.dll), None for anything else."""
    with open(path, "rb") as f:
        head = f.read(4096)
    if head[:2] != b"MZ" or len(head) < 0x40:
        return None
    off = struct.unpack_from("<I", head, 0x3C)[0]
    if head[off:off + 4] != b"PE\0\0":
        return None
    machine = struct.unpack_from("<H", head, off + 4)[0]
    return {0x14C: 32, 0x8664: 64}.get(machine)


class _Base:
    calls = 0

    def value(self, name, *args):
        """The single result of an export that must succeed."""
        status, outs = self.call(name, *args)
        if status != 0:
            raise RuntimeError(f"{name}{args} returned status {status}")
        return outs[0]

    # The exports the report uses most, SI units.
    def density(self, p, T, rh):
        return self.value("DensityAir", p, T, rh)

    def viscosity_dry(self, T):
        return self.value("ViscosityDryAirKW", T)

    def viscosity_humid(self, p, T, rh):
        return self.value("ViscosityHumAirKW", p, T, rh)

    def nozzle_qv(self, p, T, rh, K, k):
        return self.value("NozzleQvPTB", p, T, rh, K, k)

    def nozzle_qm(self, p, T, rh, K, k):
        return self.value("NozzleQmPTB", p, T, rh, K, k)

    def lfe(self, dp, p, T, rh, pn, Tn, rhn, mode, s, d, c0, c1, c2, c3, init=None):
        """(status, Qv, Qm, Qn)."""
        status, (Qv, Qm, Qn) = self.call("LFEQall", dp, p, T, rh, pn, Tn, rhn, mode, s, d,
                                         c0, c1, c2, c3, init=init)
        return status, Qv, Qm, Qn

    def close(self):
        pass


class Library(_Base):
    """One loaded copy of the library (or any file with the same exports)."""
    kind = "ctypes"

    def __init__(self, path):
        self.path = path
        if os.name == "nt" and struct.calcsize("P") == 4:
            self._lib = ctypes.WinDLL(path)     # stdcall
        else:
            self._lib = ctypes.CDLL(path)
        self.calls = 0
        self._fn = {}
        self._outs = {}
        for name, (inputs, outputs) in _SIGNATURES.items():
            fn = getattr(self._lib, name)
            fn.argtypes = inputs + [P] * outputs
            fn.restype = c_int32
            self._fn[name] = fn
            self._outs[name] = outputs
        self.platform = f"{sys.platform}, this Python ({8 * struct.calcsize('P')}-bit)"
        self.tools = []

    def call(self, name, *args, init=None):
        """(status, [results]); each result double starts as `init` (bits;
        default NaN) so that an untouched one shows."""
        n = self._outs[name]
        start = init if init is not None else [NAN_BITS] * n
        outs = [c_double(from_bits(b)) for b in start]
        status = self._fn[name](*args, *[ctypes.byref(o) for o in outs])
        self.calls += 1
        return status, [o.value for o in outs]

    def info(self):
        """(status, text) of Info, which writes to standard error outside
        Windows: captured from file descriptor 2.  On Windows Info shows its
        message box (the user presses OK) and the text is the version data it
        shows, read through the Windows version API."""
        if os.name == "nt":
            status, _ = self.call("Info")
            return status, _windows_version_text(self.path)
        import tempfile
        with tempfile.TemporaryFile() as tmp:
            saved = os.dup(2)
            os.dup2(tmp.fileno(), 2)
            try:
                status, _ = self.call("Info")
            finally:
                os.dup2(saved, 2)
                os.close(saved)
            tmp.seek(0)
            return status, tmp.read().decode("utf-8", "replace").strip()


def _windows_version_text(path):
    """The entries of the version resource that Info shows (block 040704b0)."""
    ver = ctypes.WinDLL("version")
    size = ver.GetFileVersionInfoSizeW(path, None)
    if not size:
        return ""
    buf = ctypes.create_string_buffer(size)
    if not ver.GetFileVersionInfoW(path, 0, size, buf):
        return ""
    lines = [path]
    for key in ("FileDescription", "FileVersion", "CompanyName", "Comments"):
        ptr, n = ctypes.c_void_p(), ctypes.c_uint()
        if ver.VerQueryValueW(buf, f"\\StringFileInfo\\040704b0\\{key}", ctypes.byref(ptr), ctypes.byref(n)):
            value = ctypes.wstring_at(ptr, n.value).rstrip("\0")
            lines.append(("Version " + value) if key == "FileVersion" else value)
    return "\n".join(lines)


class HostLibrary(_Base):
    """Kavlon.dll through validation_host.exe under Wine."""
    kind = "wine"

    def __init__(self, path, work, source_dir):
        self.path = path
        self.calls = 0
        self.bits = pe_bitness(path)
        if self.bits is None:
            raise RuntimeError(f"{path} is not a 32-bit or 64-bit PE file")
        triple = "i686-w64-mingw32" if self.bits == 32 else "x86_64-w64-mingw32"
        cc = shutil.which(f"{triple}-gcc")
        wine = shutil.which("wine")
        if not cc or not wine:
            raise RuntimeError(f"{triple}-gcc and wine are needed to validate a {self.bits}-bit DLL "
                               "on Linux (scripts/setup installs them)")
        os.makedirs(work, exist_ok=True)
        self.host = os.path.join(work, f"validation_host{self.bits}.exe")
        src = os.path.join(HERE, "host", "validation_host.c")
        flags = ["-std=c99", "-O2", "-Wall", "-Wextra", "-Werror", "-static"]
        if self.bits == 32:
            flags += ["-msse2", "-mfpmath=sse"]
        subprocess.run([cc, *flags, "-o", self.host, src, "-luser32"], check=True)
        self.compiler = subprocess.run([cc, "--version"], capture_output=True,
                                       text=True).stdout.splitlines()[0]
        self.wine_version = subprocess.run([wine, "--version"], capture_output=True,
                                           text=True).stdout.strip()
        # What this record runs besides the DLL, each identified in the record.
        self.tools = [("validation host (compiled here)", self.host), ("host compiler", cc), ("wine", wine)]
        # Wine's prefix and a virtual display of their own (cmake/wine-run),
        # for Info's message box.
        self._runner = os.path.join(source_dir, "cmake", "wine-run")
        self.tools.append(("Wine prefix and display (cmake/wine-run)", self._runner))
        self._work = work
        subprocess.run([self._runner, work, "--start"], check=True)
        state = os.path.join(work, "wine")
        env = dict(os.environ, WINEPREFIX=os.path.join(state, "prefix"), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=")
        with open(os.path.join(state, "display")) as f:
            env["DISPLAY"] = ":" + f.read().strip()
        windows_path = "Z:" + os.path.abspath(path).replace("/", "\\")
        self._proc = subprocess.Popen([wine, self.host, windows_path], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, text=True, env=env, bufsize=1)
        ready = self._proc.stdout.readline().split()
        if ready[:1] != ["ready"]:
            raise RuntimeError(f"validation_host did not start: {ready}")
        self.platform = f"Windows {self.bits}-bit under {self.wine_version}"

    def _ask(self, line):
        self._proc.stdin.write(line + "\n")
        self._proc.stdin.flush()
        answer = self._proc.stdout.readline()
        if not answer:
            raise RuntimeError(f"validation_host ended at: {line}")
        return answer.split()

    def call(self, name, *args, init=None):
        inputs, n = _SIGNATURES[name]
        if name == "Info":
            return self.info()[0], []
        tokens = []
        for t, a in zip(inputs, args):
            tokens.append(str(int(a)) if t is c_int32 else f"{bits(a):016x}")
        start = init if init is not None else [NAN_BITS] * n
        tokens += [f"{b:016x}" for b in start]
        answer = self._ask(f"call {name} " + " ".join(tokens))
        self.calls += 1
        return int(answer[0]), [from_bits(int(x, 16)) for x in answer[1:]]

    def fp_run(self, mxcsr, x87, calls):
        """The results of `calls` [(name, args)] with the caller's state set
        to MXCSR and the x87 control word x87, and the state read back before
        and after them: ([(status, [bits])], (mxcsr, x87) before, after)."""
        if self._ask(f"fp {mxcsr:x} {x87:x}") != ["ok"]:
            raise RuntimeError("validation_host refused the floating-point state")
        out = []
        before = tuple(int(x, 16) for x in self._ask("fpget"))
        try:
            for name, args in calls:
                status, outs = self.call(name, *args)
                out.append((status, [bits(x) for x in outs]))
            after = tuple(int(x, 16) for x in self._ask("fpget"))
        finally:
            self._ask("fp 1f80 37f")
        return out, before, after

    def info(self):
        answer = self._ask("info")
        self.calls += 1
        text = answer[1] if len(answer) > 1 else ""
        shown = not text.endswith("-")
        text = bytes.fromhex(text.rstrip("-")).decode("cp1252", "replace") if shown else ""
        return int(answer[0]), text.replace("\r\n", "\n").strip()

    def close(self):
        try:
            self._proc.stdin.write("quit\n")
            self._proc.stdin.flush()
            self._proc.wait(timeout=60)
        finally:
            subprocess.run([self._runner, self._work, "--stop"])


def open_library(path, work, source_dir):
    """The right way in for the file at `path`."""
    if pe_bitness(path) and os.name != "nt":
        return HostLibrary(path, work, source_dir)
    return Library(path)
