#!/usr/bin/env python3
"""The speed of kavlon.html on a large file against the native tool: a
benchmark, not a test.  A file of ROWS nozzle states (default 10^6) is
computed in the page (headless Chromium, the tool's command line in the
WebAssembly module, timed inside the page) and by the native kavlon (timed
as a process), interleaved, ROUNDS times each; prints the medians, their
ratio, and whether the two results files are the same bytes.

With --whole, the run a person starts: the file chosen in the page (its
workers compute the results with their record and the file for Excel, the
page shows the summary and offers the downloads) against the native tool's
two runs, timed from the choice to the summary; the renderer's memory (the
proportional set size, PSS, of the browser's renderer processes, from
/proc/PID/smaps_rollup, sampled every 20 ms): once the page is loaded and
its peak over the runs; the downloads held against the tool's files (their
SHA-256).  The file is not handed to the page by script here (that alone
would hold it in the renderer): it is chosen, as a person chooses it.

Usage: /usr/bin/python3 web/bench_page.py --page build/linux/web/kavlon.html \\
           --kavlon build/linux/tools/kavlon/kavlon [--rows 1000000] [--rounds 3] [--whole]
"""
import argparse
import base64
import hashlib
import os
import pathlib
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "tests"))

CAL = ["--K", "12.4983m3/h", "--k", "3.6e-9", "--pn", "1013.25hPa", "--Tn", "0C", "--rhn", "0"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--page", required=True)
    ap.add_argument("--kavlon", required=True)
    ap.add_argument("--rows", type=int, default=1000000)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--whole", action="store_true")
    a = ap.parse_args()
    os.environ["KAVLON_PAGE"] = a.page
    import conftest  # noqa: E402 (the page's test browser)

    work = pathlib.Path(tempfile.mkdtemp(prefix="kavlon-bench-"))
    rnd = random.Random(20)
    lines = ["point,p[hPa],T[C],rh[%]"]
    for i in range(a.rows):
        lines.append(f"{i + 1},{rnd.uniform(950, 1050):.2f},{rnd.uniform(15, 25):.2f},{rnd.uniform(20, 60):.1f}")
    data = ("\n".join(lines) + "\n").encode()
    (work / "run.csv").write_bytes(data)
    args = ["nozzle", "--input", "run.csv", "--pass", "point", *CAL, "--output", "out.csv", "--no-meta"]

    gen = conftest.browser.__wrapped__()
    driver = next(gen)
    driver.get(conftest.PAGE.as_uri())
    driver.execute_async_script("const done = arguments[0]; window.kavlon.ready.then(() => done(true));")
    print(f"processor: {processor()}; {a.rows} rows, {len(data) / 1e6:.1f} MB")
    if a.whole:
        try:
            return whole(a, driver, gen, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    driver.execute_script("""
        const bin = atob(arguments[0]), bytes = new Uint8Array(bin.length);
        for (let i = 0; i < bin.length; ++i) bytes[i] = bin.charCodeAt(i);
        window.kavlonBenchInput = bytes;""", base64.b64encode(data).decode())
    page_times, native_times = [], []
    for _ in range(a.rounds):
        ms = driver.execute_script("""
            const FS = window.kavlonFS();
            FS.writeFile('/work/run.csv', window.kavlonBenchInput);
            const t = performance.now();
            const r = window.kavlon.tool(arguments[0]);
            const ms = performance.now() - t;
            if (r.status !== 0) throw new Error(r.err.join('\\n'));
            return ms;""", args)
        page_times.append(ms / 1000)
        t = time.perf_counter()
        subprocess.run([a.kavlon, *args], cwd=work, check=True)
        native_times.append(time.perf_counter() - t)
    b64 = driver.execute_script("""
        const bytes = window.kavlonFS().readFile('/work/out.csv');
        let s = ''; for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return btoa(s);""")
    same = base64.b64decode(b64) == (work / "out.csv").read_bytes()
    try:
        next(gen)
    except StopIteration:
        pass
    shutil.rmtree(work, ignore_errors=True)
    p, n = statistics.median(page_times), statistics.median(native_times)
    print(f"{a.rows} rows, {a.rounds} rounds interleaved: page {p:.3f} s, native {n:.3f} s, ratio {p / n:.2f}; "
          f"results {'the same bytes' if same else 'DIFFERENT'}")
    return 0 if same else 1


def processor():
    for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            return line.partition(":")[2].strip()
    return "unknown"


def renderer_pss(profile):
    """The PSS of each of this browser's renderer processes: {pid: kB}."""
    ps = subprocess.run(["ps", "-o", "pid=,args=", "-u", str(os.getuid())], capture_output=True, text=True)
    pss = {}
    for line in ps.stdout.splitlines():
        pid, _, cmd = line.strip().partition(" ")
        if "--type=renderer" in cmd and profile in cmd:
            try:
                rollup = pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text()
                pss[pid] = int(next(l.split()[1] for l in rollup.splitlines() if l.startswith("Pss:")))
            except (OSError, StopIteration):
                pass
    return pss


def page_renderer(pids):
    """The renderer of the page: the one that runs its workers (threads
    named DedicatedWorker); the browser keeps other renderers beside it."""
    for pid in pids:
        try:
            if any(t.joinpath("comm").read_text().startswith("DedicatedWorker")
                   for t in pathlib.Path(f"/proc/{pid}/task").iterdir()):
                return pid
        except OSError:
            pass
    return None


def whole(a, driver, gen, work):
    import threading
    from selenium.webdriver.support.ui import Select
    args = ["--pass", "point", *CAL]
    Select(driver.find_element("id", "batch-sub")).select_by_value("nozzle")
    box = driver.find_element("id", "batch-options")
    box.clear()
    box.send_keys(" ".join(args))
    profile = str(driver.downloads.parent / "profile")  # this browser's processes only
    time.sleep(1)
    idle = renderer_pss(profile)
    peak, peak_all, stop = {}, [0], [False]

    def sample():
        while not stop[0]:
            now = renderer_pss(profile)
            for pid, kb in now.items():
                peak[pid] = max(peak.get(pid, 0), kb)
            peak_all[0] = max(peak_all[0], sum(now.values()))
            time.sleep(0.02)

    page_times, native_times = [], []
    for _ in range(a.rounds):
        driver.execute_script("document.getElementById('batch-summary').textContent = ''")
        th = threading.Thread(target=sample)
        th.start()
        t = time.perf_counter()
        driver.find_element("id", "batch-file").send_keys(str(work / "run.csv"))
        while not driver.execute_script("return document.getElementById('batch-summary').textContent"):
            time.sleep(0.02)
        page_times.append(time.perf_counter() - t)
        stop[0] = True
        th.join()
        stop[0] = False
        t = time.perf_counter()
        subprocess.run([a.kavlon, "nozzle", "--input", "run.csv", *args, "--output", "run-kavlon.csv"], cwd=work,
                       check=True)
        subprocess.run([a.kavlon, "nozzle", "--input", "run.csv", *args, "--excel", "--output",
                        "run-kavlon-excel.csv", "--no-meta"], cwd=work, check=True)
        native_times.append(time.perf_counter() - t)
    summary = driver.find_element("id", "batch-summary").text
    pid = page_renderer(peak)
    # The downloads, as a person saves them, against the tool's files (after
    # the runs are timed).
    same = True
    for link, name in (("dl-csv", "run-kavlon.csv"), ("dl-excel", "run-kavlon-excel.csv")):
        target = driver.downloads / name
        target.unlink(missing_ok=True)
        driver.find_element("id", link).click()
        deadline = time.time() + 120
        while time.time() < deadline and (not target.exists() or list(driver.downloads.glob("*.crdownload"))):
            time.sleep(0.1)
        same = same and target.exists() and hashlib.sha256(target.read_bytes()).digest() == hashlib.sha256(
            (work / name).read_bytes()).digest()
        target.unlink(missing_ok=True)
    try:
        next(gen)
    except StopIteration:
        pass
    p, n = statistics.median(page_times), statistics.median(native_times)
    print(f"{a.rows} rows, the whole run, {a.rounds} rounds interleaved: page {p:.3f} s (choice to summary), "
          f"native {n:.3f} s (both runs), ratio {p / n:.2f}; the page's renderer: PSS "
          f"{idle.get(pid, 0) / 1024:.0f} MB loaded, peak {peak.get(pid, 0) / 1024:.0f} MB (all {len(peak)} renderers "
          f"of the browser: peak {peak_all[0] / 1024:.0f} MB); downloads {'the same bytes as the tool' if same else 'DIFFERENT'}\n"
          f"page's summary: {summary[:100]}")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
