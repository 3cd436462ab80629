#!/usr/bin/env bash
# test_dist.sh - the artifacts of dist/ tested as a user receives them.
#
#   tests/dist/test_dist.sh [DIST_DIR]      (default: dist, from scripts/package)
#
# The Windows zip is unpacked into an empty folder: its file list, checksums
# and contents are checked, no path of the build machine may occur in any
# file, and under Wine (cmake/wine-run, with a prefix of its own) a C host
# built against the folder's header and Kavlon.lib binds every export of the
# folder's Kavlon.dll by name, by ordinal and through the import library, in
# both bitnesses, a host built with clang and lld-link as an MSVC toolchain
# builds it (/safeseh in 32 bits) calls all sixteen through the same
# Kavlon.lib with the same results, and the folder's kavlon.exe runs the
# example runs.
#
# The Debian packages are unpacked into a throwaway root (dpkg -x): their
# metadata (Depends, shlibs, symbols; dpkg-shlibdeps gives a program linked
# against the library Depends: libkavlon1; libkavlon-dev Depends: libhwy-dev
# on amd64), the machine-readable copyright with the text of LICENSE,
# lintian --pedantic without a single tag, a C consumer built with
# pkg-config and one with find_package(Kavlon) against that root (where
# Highway cannot be found), the C++ consumer of the components batch and
# uncertainty (tests/package/cxx, Highway from the system) bit for bit the
# exports, and the root's kavlon on the example runs, against the zip's
# kavlon.exe.
#
# The wheel is installed offline into a fresh virtual environment and
# imported from another folder; its metadata names the MIT licence and
# carries LICENSE.
# With KAVLON_TEST_DPKG_INSTALL=1 (as root, in CI) the packages are also
# installed with dpkg -i, used from the system paths and purged again.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(cd "${1:-$root/dist}" && pwd)
t=$root/build/dist-test
rm -rf "$t"
mkdir -p "$t"
version=$(sed -n 's/^project(Kavlon VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
fails=0
pass() { echo "PASS $*"; }
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@" >"$t/last.log" 2>&1; then pass "$what"; else
    fail "$what"
    # The opening lines say what ran; a runner's own summary of the
    # failure (pytest's, ctest's) stands at the end.
    local n log="$t/failed-$fails.log"
    cp "$t/last.log" "$log"
    n=$(wc -l <"$log")
    if [ "$n" -le 80 ]; then sed 's/^/    /' "$log"; else
      head -20 "$log" | sed 's/^/    /'
      echo "    ... ($((n - 80)) lines left out; the whole: $log)"
      tail -60 "$log" | sed 's/^/    /'
    fi
  fi
}
same_numbers() { /usr/bin/python3 "$root/tests/dist/same_numbers.py" "$@"; }

# The example runs of scripts/run-examples, as arguments of kavlon.
nozzle_run=(nozzle --input examples/nozzle-run.csv --pass point --K 12.4983m3/h --k 3.6e-9
            --pn 1013.25hPa --Tn 0C --rhn 0)
lfe_run=(lfe --input examples/lfe-run.csv --pass point --mode 1 --s 1e-12 --d 1
         --c0 0.0312 --c1 119.84 --c2 -2.137 --c3 0.352 --pn 1013.25hPa --Tn 0C --rhn 0)

# ---- the Windows zip ------------------------------------------------------
zipfile=$dist/kavlon-$version-windows.zip
z=$t/zip
mkdir -p "$z"
(cd "$z" && unzip -q "$zipfile")
expected=$(printf '%s\n' CHANGELOG.md FIRST-RESULT.txt LICENSE README.md SHA256SUMS bindings/csharp/Kavlon.cs \
  bindings/labview/README.md bindings/vba/Kavlon.bas examples/README.md examples/lfe-run.csv examples/nozzle-run.csv \
  examples/csharp/KavlonExample.csproj examples/csharp/Program.cs examples/csharp/README.md \
  examples/vba/KavlonExample.bas examples/vba/README.md \
  include/kavlon.h include/kavlon_version.h kavlon.html \
  x64/Kavlon.def x64/Kavlon.dll x64/Kavlon.lib x64/kavlon.exe x86/Kavlon.def x86/Kavlon.dll x86/Kavlon.lib x86/kavlon.exe
  cd "$root" && ls docs/*.md docs/*.png)
check "zip: exactly the expected files" \
  diff <(echo "$expected" | LC_ALL=C sort) <(cd "$z" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
check "zip: SHA256SUMS covers every other file and matches" bash -c '
  cd "$1" && sha256sum --strict --quiet -c SHA256SUMS &&
  diff <(cut -c67- SHA256SUMS | LC_ALL=C sort) <(find . -type f ! -name SHA256SUMS | sed "s|^\./||" | LC_ALL=C sort)' _ "$z"
check "zip: header, bindings, README, LICENSE, guides, examples as in the sources" bash -c '
  for f in include/kavlon.h bindings/vba/Kavlon.bas bindings/csharp/Kavlon.cs bindings/labview/README.md README.md LICENSE \
           examples/README.md examples/nozzle-run.csv examples/lfe-run.csv examples/csharp/KavlonExample.csproj \
           examples/csharp/Program.cs examples/vba/KavlonExample.bas $(cd "$2" && ls docs/*.md docs/*.png); do
    cmp "$1/$f" "$2/$f" || exit 1; done' _ "$z" "$root"
check "zip: kavlon.html is dist/kavlon.html, of version $version, self-contained" bash -c '
  cmp "$1/kavlon.html" "$2/kavlon.html" && grep -q "\"version\": \"$3\"" "$1/kavlon.html" &&
  ! grep -qiE "<(script|link|img|iframe)[^>]* (src|href)=" "$1/kavlon.html"' _ "$z" "$dist" "$version"
# The zip's page opened from the unpacked folder in headless Chromium with
# the network off: a density, a nozzle run, the German Excel file and the
# state table against the Linux build (the browser tests of web/tests).
if [ -x "$root/build/linux/tools/kavlon/kavlon" ] && [ -x "$root/build/linux/tests/states/kavlon_states" ]; then
  check "zip: kavlon.html computes a density, a nozzle run, the German Excel file, the state table" \
    env KAVLON_PAGE="$z/kavlon.html" KAVLON_EXE="$root/build/linux/tools/kavlon/kavlon" \
        KAVLON_STATES="$root/build/linux/tests/states/kavlon_states" KAVLON_WEB_ARTIFACTS="$t/web-artifacts" \
        KAVLON_COMPARE_STATES="$root/tests/states/compare_states.py" \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider --tb=short -rfE "$root/web/tests" \
        -k "state_table or german or density-typed-units or form_gives_the_tools_results_and_warnings and nozzle]"
else
  fail "zip: kavlon.html in the browser: build/linux (cmake --preset linux) is needed for the tool to compare with"
fi
# What a Windows user opens first leads only to what the zip holds.
check "zip: every link of README.md, docs/windows.md, docs/cli.md and the examples' READMEs leads to a file in the zip" \
  /usr/bin/python3 - "$z" <<'PY'
import os, re, sys
z = sys.argv[1]
bad = []
for page in ("README.md", "docs/windows.md", "docs/cli.md", "examples/README.md", "examples/vba/README.md",
             "examples/csharp/README.md"):
    text = re.sub(r"```.*?```", "", open(os.path.join(z, page), encoding="utf-8").read(), flags=re.S)
    for target in re.findall(r"\]\(([^)#]+)(?:#[^)]*)?\)", text):
        if "://" not in target and not os.path.isfile(os.path.normpath(os.path.join(z, os.path.dirname(page), target))):
            bad.append(page + ": " + target)
print("\n".join(bad))
sys.exit(1 if bad else 0)
PY
check "zip: FIRST-RESULT.txt names this version, in Windows line ends" bash -c '
  head -1 "$1/FIRST-RESULT.txt" | grep -q "^Kavlon $2 for Windows" && ! grep -qv $'"'"'\r$'"'"' "$1/FIRST-RESULT.txt"' _ "$z" "$version"
check "zip: Kavlon.def with the export table of the sources" cmp "$z/x86/Kavlon.def" "$root/src/frame/kavlon.def"
check "zip: no path of the build machine in any file" bash -c '! grep -rlaF -e "$2" -e "${2//\//_}" "$1"' _ "$z" "$root"
check "zip: kavlon_version.h says $version" grep -q "KAVLON_VERSION_STRING \"$version\"" "$z/include/kavlon_version.h"
objdump=x86_64-w64-mingw32-objdump
check "zip: each kavlon.exe imports Kavlon.dll and only Windows' own DLLs (bcrypt: the records' hashes and signatures)" bash -c '
  for a in x86 x64; do
    dlls=$("$2" -p "$1/$a/kavlon.exe" | sed -n "s/^\s*DLL Name: //p" | LC_ALL=C sort | tr "\n" " ")
    [ "$dlls" = "KERNEL32.dll Kavlon.dll VERSION.dll bcrypt.dll msvcrt.dll " ] || { echo "$a: $dlls"; exit 1; }
  done' _ "$z" "$objdump"
check "zip: x86/ holds the 32-bit and x64/ the 64-bit DLL" bash -c '
  "$2" -f "$1/x86/Kavlon.dll" | grep -q "file format pei-i386" && "$2" -f "$1/x64/Kavlon.dll" | grep -q "file format pei-x86-64"' _ "$z" "$objdump"

IFS=. read -r v_major v_minor v_patch <<<"$version"
check "zip: each Kavlon.dll keeps its version resource (block 040704b0, FileVersion $v_major.$v_minor$v_patch)" bash -c '
  for a in x86 x64; do
    s=$(strings -el "$1/$a/Kavlon.dll" | tr "\n" " ")
    [[ "$s" == *"040704b0"* && "$s" == *"FileVersion $2"* ]] || { echo "$a: $s"; exit 1; }
  done' _ "$z" "$v_major.$v_minor$v_patch"
check "zip: each kavlon.exe has a version resource of its own (FileVersion and ProductVersion $version)" bash -c '
  for a in x86 x64; do
    s=$(strings -el "$1/$a/kavlon.exe" | tr "\n" " ")
    for want in "FileVersion $2" "ProductVersion $2" "OriginalFilename kavlon.exe" "ProductName Kavlon" "MIT licence"; do
      [[ "$s" == *"$want"* ]] || { echo "$a: no \"$want\" in: $s"; exit 1; }
    done
  done' _ "$z" "$version"

if command -v wine >/dev/null && command -v i686-w64-mingw32-gcc-posix >/dev/null \
   && command -v x86_64-w64-mingw32-gcc-posix >/dev/null; then
  # One Wine prefix for both bitnesses (cmake/wine-run; its bin/ on PATH
  # stays empty).  The host runs in the unpacked x86/ or x64/ folder, where
  # Windows' search finds that folder's Kavlon.dll.
  w=$t/wine
  mkdir -p "$w/bin"
  wine_run=$root/cmake/wine-run
  "$wine_run" "$w" --start
  trap '"$wine_run" "$w" --stop' EXIT
  for arch in x86 x64; do
    case $arch in
      x86) cc=i686-w64-mingw32-gcc-posix flags=(-msse2 -mfpmath=sse) ;;
      x64) cc=x86_64-w64-mingw32-gcc-posix flags=() ;;
    esac
    mkdir -p "$t/host-$arch"
    check "zip $arch: a C host compiles against include/ and links against Kavlon.lib" \
      "$cc" -std=c99 -O2 -Wall -Wextra "${flags[@]}" -I "$z/include" "$root/tests/dist/zip_host.c" \
      "$z/$arch/Kavlon.lib" -o "$t/host-$arch/zip_host.exe"
    if (cd "$z/$arch" && "$wine_run" "$w" "$t/host-$arch/zip_host.exe") >"$t/host-$arch.out" 2>"$t/host-$arch.err"; then
      pass "zip $arch: the host binds all sixteen exports by name, by ordinal and through Kavlon.lib"
    else
      fail "zip $arch: the host program"
      grep -a FAIL "$t/host-$arch.out" | head -20 | sed 's/^/    /'
      sed 's/^/    /' "$t/host-$arch.err" | head -20
    fi
    # The DLL the host loaded is the unpacked folder's, found along PATH.
    loaded=$(head -1 "$t/host-$arch.out" | tr -d '\r')
    want="loaded Z:$(echo "$z/$arch/Kavlon.dll" | tr / '\\')"
    if [ "${loaded,,}" = "${want,,}" ]; then pass "zip $arch: Kavlon.dll loaded from the unpacked folder"
    else fail "zip $arch: loaded '$loaded', not '$want'"; fi
    # The same calls from a host built with an MSVC-style toolchain against
    # the same Kavlon.lib, with /safeseh in 32 bits (tests/dist/msvc_host.sh).
    check "zip $arch: an MSVC-style host (clang, lld-link$([ $arch = x86 ] && echo ' /safeseh')) links against Kavlon.lib and calls all sixteen exports" \
      bash -c '"$1" "$2" "$3/include" "$3/$2/Kavlon.lib" "$3/$2" "$4/msvc-$2" "$5" "$6" >"$4/msvc-$2.out" &&
               grep -qx "Info 0" "$4/msvc-$2.out"' _ "$root/tests/dist/msvc_host.sh" "$arch" "$z" "$t" "$wine_run" "$w"
    check "zip $arch: the MSVC-style host gets the MinGW host's statuses and bits on every call" \
      diff <(tail -n +2 "$t/host-$arch.out" | tr -d '\r') <(tail -n +2 "$t/msvc-$arch.out" | grep -v '^Info ')
    for run in nozzle lfe; do
      declare -n argv=${run}_run
      (cd "$root" && "$wine_run" "$w" "$z/$arch/kavlon.exe" "${argv[@]}") 2>"$t/$run-$arch.err" | tr -d '\r' >"$t/$run-$arch.out" \
        || true
      check "zip $arch: kavlon.exe runs the $run example" test -s "$t/$run-$arch.out" -a ! -s "$t/$run-$arch.err"
    done
  done
  # Each command of FIRST-RESULT.txt ("> x64\kavlon.exe ..."), run in the
  # unpacked folder, prints the lines the page shows under it.
  check "zip: the commands of FIRST-RESULT.txt print what the page shows" /usr/bin/python3 - "$z" "$wine_run" "$w" <<'PY'
import os, subprocess, sys
z, wine_run, prefix = sys.argv[1:4]
lines = open(os.path.join(z, "FIRST-RESULT.txt"), encoding="utf-8", newline="").read().split("\r\n")
ran = 0
for i, line in enumerate(lines):
    if not line.startswith("> "):
        continue
    exe, *args = line[2:].split()
    shown = []
    for after in lines[i + 1:]:
        if not after.strip():
            break
        shown.append(after)
    if args[0] == "info":
        continue  # it opens Info's message box, which nobody here would close
    r = subprocess.run([wine_run, prefix, os.path.join(z, exe.replace("\\", "/")), *args], cwd=z,
                       capture_output=True, timeout=300, stdin=subprocess.DEVNULL)
    out = r.stdout.decode("utf-8").replace("\r\n", "\n").split("\n")
    assert r.returncode == 0, (line, r.returncode, r.stderr[-500:])
    assert out[:len(shown)] == shown, (line, out[:len(shown)], shown)
    ran += 1
print(ran, "commands as shown")
assert ran >= 3
PY
  "$wine_run" "$w" --stop
  trap - EXIT
  check "zip: the 32-bit and the 64-bit DLL give the same bits on every call" \
    diff <(tail -n +2 "$t/host-x86.out" | tr -d '\r') <(tail -n +2 "$t/host-x64.out" | tr -d '\r')
  check "zip: kavlon.exe, 32-bit and 64-bit, the same output" \
    bash -c 'diff "$1/nozzle-x86.out" "$1/nozzle-x64.out" && diff "$1/lfe-x86.out" "$1/lfe-x64.out"' _ "$t"
else
  fail "the zip under Wine: install wine, wine32, wine64, g++-mingw-w64-i686, g++-mingw-w64-x86-64 (scripts/setup)"
fi

# ---- the Debian packages --------------------------------------------------
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
debs=("$dist/libkavlon1_${version}-1_$arch.deb" "$dist/libkavlon-dev_${version}-1_$arch.deb"
      "$dist/kavlon-tools_${version}-1_$arch.deb")
r=$t/root
for d in "${debs[@]}"; do dpkg -x "$d" "$r"; done
lib=$r/usr/lib/$multiarch
# The C++ headers: kavlon/*.hpp, and the formula templates that
# uncertainty.hpp evaluates, every header of src/air, src/flow and src/unc.
check "deb: the three packages' files" diff <(printf '%s\n' \
    usr/bin/kavlon usr/include/kavlon.h usr/include/kavlon_version.h \
    usr/include/kavlon/batch.hpp usr/include/kavlon/batch_detail.hpp usr/include/kavlon/choice.hpp \
    usr/include/kavlon/moist_air.hpp \
    usr/include/kavlon/uncertainty.hpp \
    $(cd "$root/src" && ls air/*.h flow/*.h unc/*.h | sed 's|^|usr/include/kavlon/internal/|') \
    "usr/lib/$multiarch/cmake/Kavlon/KavlonConfig.cmake" "usr/lib/$multiarch/cmake/Kavlon/KavlonConfigVersion.cmake" \
    "usr/lib/$multiarch/cmake/Kavlon/KavlonTargets-release.cmake" "usr/lib/$multiarch/cmake/Kavlon/KavlonTargets.cmake" \
    "usr/lib/$multiarch/cmake/Kavlon/KavlonBatchTargets-release.cmake" "usr/lib/$multiarch/cmake/Kavlon/KavlonBatchTargets.cmake" \
    "usr/lib/$multiarch/cmake/Kavlon/KavlonInternalTargets-release.cmake" \
    "usr/lib/$multiarch/cmake/Kavlon/KavlonInternalTargets.cmake" \
    "usr/lib/$multiarch/cmake/Kavlon/KavlonUncertaintyTargets-release.cmake" \
    "usr/lib/$multiarch/cmake/Kavlon/KavlonUncertaintyTargets.cmake" \
    "usr/lib/$multiarch/libkavlon.so" "usr/lib/$multiarch/libkavlon.so.1" "usr/lib/$multiarch/libkavlon.so.$version" \
    "usr/lib/$multiarch/libkavlon_core.a" "usr/lib/$multiarch/libkavlon_kernels.a" "usr/lib/$multiarch/libkavlon_unc.a" \
    "usr/lib/$multiarch/pkgconfig/kavlon.pc" \
    usr/share/doc/kavlon-tools/README.Debian usr/share/doc/kavlon-tools/changelog.Debian.gz usr/share/doc/kavlon-tools/copyright \
    usr/share/doc/kavlon-tools/examples/README.md usr/share/doc/kavlon-tools/examples/lfe-run.csv \
    usr/share/doc/kavlon-tools/examples/nozzle-run.csv \
    usr/share/doc/libkavlon-dev/changelog.Debian.gz usr/share/doc/libkavlon-dev/copyright \
    usr/share/doc/libkavlon1/changelog.Debian.gz usr/share/doc/libkavlon1/copyright \
    usr/share/lintian/overrides/kavlon-tools usr/share/lintian/overrides/libkavlon-dev usr/share/lintian/overrides/libkavlon1 \
    usr/share/man/man1/kavlon.1.gz | LC_ALL=C sort) \
  <(cd "$r" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
# Debian's machine-readable copyright (format 1.0): one Files: * paragraph
# under the MIT ("Expat") licence, its text that of LICENSE.
check "deb: each package's copyright file is machine-readable and carries LICENSE" /usr/bin/python3 - "$root/LICENSE" \
  "$r/usr/share/doc/libkavlon1/copyright" "$r/usr/share/doc/libkavlon-dev/copyright" "$r/usr/share/doc/kavlon-tools/copyright" <<'PY'
import re, sys
licence = open(sys.argv[1], encoding="utf-8").read()
holder = re.search(r"^Copyright \(c\) (.+)$", licence, re.M).group(1)
body = licence[licence.index(holder) + len(holder):].strip("\n")
for path in sys.argv[2:]:
    paragraphs = [p for p in open(path, encoding="utf-8").read().split("\n\n") if p.strip()]
    assert len(paragraphs) == 2, (path, len(paragraphs))
    header, files = paragraphs
    assert header.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"), path
    assert "\nUpstream-Name: Kavlon\n" in header + "\n", path
    lines = files.strip("\n").split("\n")
    assert lines[:3] == ["Files: *", "Copyright: " + holder, "License: Expat"], (path, lines[:3])
    assert all(l.startswith(" ") for l in lines[3:]), path
    text = "\n".join("" if l == " ." else l[1:] for l in lines[3:])
    assert text == body, path
print("the Kavlon authors:", holder)
PY
check "deb: libkavlon1 holds SONAME libkavlon.so.1 and exactly the sixteen exports" bash -c '
  objdump -p "$1/libkavlon.so.1" | grep -q "SONAME *libkavlon.so.1$" &&
  [ "$(nm -D --defined-only "$1/libkavlon.so.1" | grep -cE " [Ti] ")" = 16 ]' _ "$lib"
check "deb: libkavlon-dev and kavlon-tools depend on libkavlon1 (= $version-1)" bash -c '
  for d in "$2" "$3"; do dpkg-deb -f "$d" Depends | grep -qF "libkavlon1 (= $1-1)" || exit 1; done' _ "$version" "${debs[1]}" "${debs[2]}"
# The batch library links Highway on x86-64 (hwy::hwy, libhwy.so.1), and
# kavlon computes its batches through the vector kernels linked into it: the
# tool depends on libhwy1 (dpkg-shlibdeps), the headers' package on
# libhwy-dev, the library itself on neither.
if [ "$arch" = amd64 ]; then
  check "deb: libkavlon-dev depends on libhwy-dev, for the batch library" bash -c '
    dpkg-deb -f "$1" Depends | tr "," "\n" | grep -qE "^ *libhwy-dev( \(>= [0-9.]+\))?$"' _ "${debs[1]}"
  check "deb: kavlon-tools depends on libhwy1 (the kernels' dispatch), libkavlon1 does not" bash -c '
    objdump -p "$1/usr/bin/kavlon" | grep -q "NEEDED *libhwy.so.1$" &&
    dpkg-deb -f "$3" Depends | tr "," "\n" | grep -q "^ *libhwy1 (>= " &&
    ! dpkg-deb -f "$2" Depends | grep -q libhwy' \
    _ "$r" "${debs[0]}" "${debs[2]}"
fi
# kavlon hashes its records and signs them with OpenSSL's libcrypto: the
# tool depends on libssl3 (dpkg-shlibdeps), the library does not.
check "deb: kavlon-tools depends on libssl3 (the records' hashes and signatures), libkavlon1 does not" bash -c '
  objdump -p "$1/usr/bin/kavlon" | grep -q "NEEDED *libcrypto.so.3$" &&
  dpkg-deb -f "$3" Depends | tr "," "\n" | grep -q "^ *libssl3 (>= " &&
  ! dpkg-deb -f "$2" Depends | grep -q libssl' \
  _ "$r" "${debs[0]}" "${debs[2]}"
check "deb: libkavlon1's shlibs, symbols and ldconfig trigger" bash -c '
  c=$(mktemp -d) && dpkg-deb -e "$1" "$c" &&
  grep -qx "libkavlon 1 libkavlon1 (>= $2-1)" "$c/shlibs" &&
  [ "$(grep -c "^ [A-Za-z0-9]*@Base $2\$" "$c/symbols")" = 16 ] &&
  grep -qx "activate-noawait ldconfig" "$c/triggers"' _ "${debs[0]}" "$version"
# A program linked against the library, as a dependent package's build sees
# it: dpkg-shlibdeps must find libkavlon1 in the package's symbols file.
s=$t/shlibdeps
mkdir -p "$s/debian/libkavlon1/DEBIAN" "$s/debian/app"
dpkg-deb -e "${debs[0]}" "$s/debian/libkavlon1/DEBIAN"
dpkg-deb -x "${debs[0]}" "$s/debian/libkavlon1"
printf 'Source: app\n\nPackage: app\nArchitecture: any\n' >"$s/debian/control"
check "deb: a program linked against libkavlon.so gets Depends: libkavlon1 (>= $version)" bash -c '
  cc -I "$1/usr/include" "$2/tests/package/consumer/consumer.c" -L "$3" -lkavlon -o "$4/debian/app/consumer" &&
  cd "$4" && dpkg-shlibdeps -O debian/app/consumer 2>&1 | tee /dev/stderr | grep -q "libkavlon1 (>= $5)"' \
  _ "$r" "$root" "$lib" "$s" "$version"

# Every tag fails, down to the pedantic ones; each override the packages
# carry states its reason (cmake/KavlonPackage.cmake).
check "deb: lintian --pedantic reports nothing (errors, warnings, information, pedantic tags)" bash -c '
  lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$@" 2>&1 | grep -v "^running with root privileges"
  exit "${PIPESTATUS[0]}"' _ "${debs[@]}"

export PKG_CONFIG_SYSROOT_DIR=$r PKG_CONFIG_LIBDIR=$lib/pkgconfig
export PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1
check "deb: pkg-config --modversion kavlon is $version" test "$(pkg-config --modversion kavlon)" = "$version"
check "deb: a C consumer built with pkg-config --cflags --libs kavlon runs" bash -c '
  cc "$1/tests/package/consumer/consumer.c" $(pkg-config --cflags --libs kavlon) -o "$2/consumer-pc" &&
  LD_LIBRARY_PATH="$3" "$2/consumer-pc"' _ "$root" "$t" "$lib"
unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR PKG_CONFIG_ALLOW_SYSTEM_CFLAGS PKG_CONFIG_ALLOW_SYSTEM_LIBS
# Packages looked for only inside the root (as in a sysroot), where there is
# no Highway: the C library needs none.
check "deb: a consumer project with find_package(Kavlon), where Highway cannot be found, builds and runs" bash -c '
  cmake -S "$1/tests/package/consumer" -B "$2/consumer-cmake" -DCMAKE_PREFIX_PATH="$3/usr" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
        -DCMAKE_FIND_ROOT_PATH="$3" -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY &&
  cmake --build "$2/consumer-cmake" && grep -q "$3/usr/lib" "$2/consumer-cmake/CMakeCache.txt" &&
  LD_LIBRARY_PATH="$4" "$2/consumer-cmake/consumer"' _ "$root" "$t" "$r" "$lib"
check "deb: a C++ consumer of Kavlon::batch and Kavlon::uncertainty builds and runs, bit for bit the exports" bash -c '
  cmake -S "$1/tests/package/cxx" -B "$2/consumer-cxx" -DCMAKE_PREFIX_PATH="$3/usr" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF &&
  cmake --build "$2/consumer-cxx" && grep -qx "Kavlon_DIR:PATH=$3/usr/lib/.*" "$2/consumer-cxx/CMakeCache.txt" &&
  LD_LIBRARY_PATH="$4" "$2/consumer-cxx/consumer_cxx"' _ "$root" "$t" "$r" "$lib"
check "deb: kavlon --version" test "$(LD_LIBRARY_PATH=$lib "$r/usr/bin/kavlon" --version)" = "$version"
# The packaged page as man and groff render it, against the packaged
# kavlon's own help (tools/kavlon/man/check_man.py).
check "deb: the manual page of kavlon reads as its help: a section per subcommand, units, examples" bash -c '
  zcat "$1" >"$2/kavlon.1" && LD_LIBRARY_PATH="$3" /usr/bin/python3 "$4/tools/kavlon/man/check_man.py" "$5" "$2/kavlon.1"' \
  _ "$r/usr/share/man/man1/kavlon.1.gz" "$t" "$lib" "$root" "$r/usr/bin/kavlon"
# Each command of README.Debian ("$ kavlon ..."), with the root's files for
# /usr, prints the lines the page shows under it.
check "deb: the commands of kavlon-tools' README.Debian print what the page shows" /usr/bin/python3 - "$r" "$lib" <<'PY'
import os, subprocess, sys
r, lib = sys.argv[1:3]
lines = open(os.path.join(r, "usr/share/doc/kavlon-tools/README.Debian"), encoding="utf-8").read().split("\n")
ran = 0
for i, line in enumerate(lines):
    if not line.startswith("$ kavlon ") or line.split()[2] == "info":
        continue
    args = [a.replace("/usr/", r + "/usr/", 1) if a.startswith("/usr/") else a for a in line.split()[2:]]
    shown = []
    for after in lines[i + 1:]:
        if not after.strip():
            break
        shown.append(after)
    out = subprocess.run([os.path.join(r, "usr/bin/kavlon"), *args], capture_output=True, text=True, check=True,
                         env=dict(os.environ, LD_LIBRARY_PATH=lib)).stdout.split("\n")
    assert out[:len(shown)] == shown, (line, out[:len(shown)], shown)
    ran += 1
print(ran, "commands as shown")
assert ran >= 3
PY
check "deb: no path of the build machine in any file" bash -c '! grep -rlaF -e "$2" "$1"' _ "$r" "$root"
for run in nozzle lfe; do
  declare -n argv=${run}_run
  (cd "$root" && LD_LIBRARY_PATH=$lib "$r/usr/bin/kavlon" "${argv[@]}") >"$t/$run-deb.out"
  if [ -s "$t/$run-x64.out" ]; then
    # Linux and Windows differ only where the C runtimes' exp does (at most
    # 3 ulp, see tests/windows).
    check "deb: kavlon on the $run example, against the zip's kavlon.exe" \
      same_numbers --max-ulp 3 "$t/$run-deb.out" "$t/$run-x64.out"
  else
    check "deb: kavlon on the $run example" test -s "$t/$run-deb.out"
  fi
done

# ---- the Python wheel ------------------------------------------------------
# Installed offline with pip into a fresh virtual environment that sees
# Debian's numpy, and imported from another folder with no variable set.
wheels=("$dist"/kavlon-"$version"-cp*-linux_*.whl)
if [ ! -f "${wheels[0]}" ]; then
  fail "wheel: no kavlon-$version-*.whl in $dist"
else
  whl=${wheels[0]}
  check "wheel: License: MIT in its metadata, LICENSE in its .dist-info as in the sources" bash -c '
    unzip -p "$1" "kavlon-$3.dist-info/METADATA" | grep -qx "License: MIT" &&
    unzip -p "$1" "kavlon-$3.dist-info/METADATA" | grep -qx "Classifier: License :: OSI Approved :: MIT License" &&
    cmp <(unzip -p "$1" "kavlon-$3.dist-info/LICENSE") "$2/LICENSE"' _ "$whl" "$root" "$version"
  env -i PATH=/usr/bin:/bin HOME="$t" /usr/bin/python3 -m venv --system-site-packages --without-pip "$t/venv"
  check "wheel: pip installs it offline into a fresh venv" \
    env -i PATH=/usr/bin:/bin HOME="$t" PIP_NO_INDEX=1 "$t/venv/bin/python" -m pip install --no-index --quiet "$whl"
  mkdir -p "$t/elsewhere"
  check "wheel: imported elsewhere, its library inside the venv, the density of the README's first result" bash -c '
    cd "$1/elsewhere" && out=$(env -i PATH=/usr/bin:/bin HOME="$1" "$1/venv/bin/python" -c "
import kavlon, kavlon.ufuncs, os, sys
assert kavlon.__version__ == \"$2\", kavlon.__version__
assert kavlon.library_path.startswith(sys.prefix), kavlon.library_path
print(repr(kavlon.density_air2(1013.25, 20.0, 50.0)))
print(repr(float(kavlon.ufuncs.density_air2(1013.25, 20.0, 50.0))))") &&
    [ "$out" = "1.1992636962428962
1.1992636962428962" ] || { echo "$out"; exit 1; }' _ "$t" "$version"
  # kavlon._unc runs its Monte Carlo through the vector kernels: it must load
  # the libhwy.so.1 that the wheel carries by its own run path (here without
  # kavlon._ufuncs, which KAVLON_NO_EXTENSION keeps from loading it first), not
  # fail its import where libhwy1 is not installed.  Then the Monte Carlo of
  # the nozzle example of docs/uncertainty.md, as printed there.
  check "wheel: kavlon._unc alone loads the wheel's libhwy.so.1" bash -c '
    cd "$1/elsewhere" && env -i PATH=/usr/bin:/bin HOME="$1" KAVLON_NO_EXTENSION=1 "$1/venv/bin/python" -c "
import sys, kavlon, kavlon._unc
maps = open(\"/proc/self/maps\").read()
assert \"_ufuncs\" not in maps
hwy = sorted({l.split()[-1] for l in maps.splitlines() if \"libhwy\" in l})
assert hwy and all(p.startswith(sys.prefix) for p in hwy), hwy"' _ "$t"
  check "wheel: the Monte Carlo of docs/uncertainty.md, as printed there" bash -c '
    cd "$1/elsewhere" && out=$(env -i PATH=/usr/bin:/bin HOME="$1" "$1/venv/bin/python" -c "
import kavlon
from kavlon import uncertainty as unc
q = unc.budget(kavlon.nozzle_qall_ptb, p=unc.expanded(101325.0, 20.0, 2.0), T=(293.15, 0.05),
               rh=unc.half_width(0.50, 0.02), p_n=101325.0, T_n=273.15, rh_n=0.0,
               K=(25.0, 0.0125), k=1.2e-7)
print(\"|\".join(repr(q.Qm.mc(seed=1)).splitlines()[:2]))") &&
    [ "$out" = "Monte Carlo: M = 100000 in 10 runs, adaptive, converged to delta = 0.0005|  y = 30.04513992, u(y) = 0.01567" ] ||
      { echo "$out"; exit 1; }' _ "$t"
fi

if [ "${KAVLON_TEST_DPKG_INSTALL:-0}" = 1 ]; then
  if dpkg-query -W -f='${Status}' libkavlon1 2>/dev/null | grep -q 'ok installed'; then
    fail "dpkg -i: libkavlon1 is installed already; not touching it"
  else
    check "dpkg -i: the three packages install" dpkg -i "${debs[@]}"
    check "dpkg -i: kavlon from PATH" test "$(kavlon --version)" = "$version"
    check "dpkg -i: a C consumer with plain pkg-config runs without LD_LIBRARY_PATH" bash -c '
      cc "$1/tests/package/consumer/consumer.c" $(pkg-config --cflags --libs kavlon) -o "$2/consumer-sys" && "$2/consumer-sys"' \
      _ "$root" "$t"
    check "dpkg -i: the C++ consumer with find_package(Kavlon COMPONENTS batch uncertainty) from the system paths runs" bash -c '
      cmake -S "$1/tests/package/cxx" -B "$2/consumer-cxx-sys" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF &&
      cmake --build "$2/consumer-cxx-sys" && grep -qx "Kavlon_DIR:PATH=/usr/lib/.*" "$2/consumer-cxx-sys/CMakeCache.txt" &&
      "$2/consumer-cxx-sys/consumer_cxx"' _ "$root" "$t"
    check "dpkg -P: the three packages are removed" dpkg -P kavlon-tools libkavlon-dev libkavlon1
  fi
fi

echo "test_dist: $fails failure(s)"
[ "$fails" = 0 ]
