#!/usr/bin/env bash
# Batch speed of the kavlon tool: 10^6 states (p[hPa], T[C], rh[%]) through
# `kavlon nozzle --output F.csv --csv` and `--excel`, and through `kavlon lfe`
# (the calibration record as options), against kavlon_io_baseline, which
# reads and writes the same file the same way (record of the run included)
# without calling the library: the floor of the batch.  With --before DIR,
# the kavlon of another build (an earlier version) runs the same jobs.
#
# The programs run interleaved, in another order each round (ROUNDS, default
# 5), pinned to one core (taskset -c CORE, default 2, when taskset exists);
# each line gives the wall time per row in ns (min / median / max over the
# rounds) and the ratio to the floor of the same round (min / median / max),
# and with --before the ratio to the earlier build's time in the same round.
# Usage: tools/kavlon/bench_batch.sh [BUILD_DIR] [ROWS] [--before DIR] [--rounds N] [--core C]
#        (default build/linux, 1000000)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/linux rows=1000000 before="" rounds=5 core=2
pos=0
while [ $# -gt 0 ]; do
  case $1 in
    --before) before=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    *) if [ $pos = 0 ]; then build=$1; else rows=$1; fi; pos=$((pos + 1)); shift ;;
  esac
done
tool="$build/tools/kavlon/kavlon"
base="$build/tools/kavlon/kavlon_io_baseline"
[ -x "$tool" ] && [ -x "$base" ] || { echo "build first: cmake --build $build" >&2; exit 1; }
old=""
if [ -n "$before" ]; then
  old="$before/tools/kavlon/kavlon"
  [ -x "$old" ] || { echo "no kavlon in $before/tools/kavlon" >&2; exit 1; }
fi
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$core")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Logged-looking states: pressure 950..1050 hPa, 15..30 C, 20..80 %.
awk -v n="$rows" 'BEGIN { srand(4); print "p[hPa],T[C],rh[%]";
  for (i = 0; i < n; i++) printf "%.2f,%.3f,%.1f\n", 950 + 100*rand(), 15 + 15*rand(), 20 + 60*rand() }' \
  > "$work/in.csv"
nozzle=(nozzle --pn 101325 --Tn 273.15 --rhn 0 --K 12.5m3/h --k 2e-9)
lfe=(lfe --dp 250 --pn 1013.25hPa --Tn 0C --rhn 0 --mode 1 --s 1e-12 --d 1 --c0 0.0312 --c1 119.84
     --c2 -2.137 --c3 0.352)

# Each job: a name, and the command line with OUT for its output file.
names=(floor "nozzle --csv" "nozzle --excel" "lfe --csv")
cmds=("$base $work/in.csv OUT"
      "$tool ${nozzle[*]} --input $work/in.csv --output OUT --csv"
      "$tool ${nozzle[*]} --input $work/in.csv --output OUT --excel"
      "$tool ${lfe[*]} --input $work/in.csv --output OUT --csv")
if [ -n "$old" ]; then
  for i in 1 2 3; do
    names+=("${names[$i]} (before)")
    cmds+=("${cmds[$i]/$tool/$old}")
  done
fi
njobs=${#names[@]}

seconds() {  # wall time of one run, in seconds
  local TIMEFORMAT=%R
  { time "${pin[@]}" "$@" >/dev/null 2>&1; } 2>&1 | tail -1
}

: >"$work/times"
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < njobs; k++)); do
    j=$(((k + r) % njobs))
    read -r -a argv <<<"${cmds[$j]/OUT/$work/out-$j.csv}"
    echo "$r $j $(seconds "${argv[@]}")" >>"$work/times"
  done
done
if [ -n "$old" ]; then
  for i in 1 2 3; do
    cmp -s "$work/out-$i.csv" "$work/out-$((i + 3)).csv" ||
      { echo "bench_batch: ${names[$i]}: the two builds wrote different files" >&2; exit 1; }
  done
fi

size=$(du -h "$work/in.csv" | cut -f1)
echo "rows: $rows ($size of CSV); $rounds rounds, interleaved${pin:+, pinned to core $core}"
printf '%-24s %26s %26s %22s\n' "" "ns per row (min/med/max)" "/ floor (min/med/max)" "/ before (min/med/max)"
names_list=$(printf '%s\n' "${names[@]}")
awk -v rows="$rows" -v n="$njobs" -v old="${old:+1}" -v names="$names_list" '
  function stats(v, k,   i, j, t, a) {  # "min / median / max" of v[0..k-1]
    for (i = 0; i < k; i++) a[i] = v[i]
    for (i = 1; i < k; i++) for (j = i; j > 0 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return sprintf(fmt, a[0], (k % 2 ? a[(k - 1) / 2] : (a[k / 2 - 1] + a[k / 2]) / 2), a[k - 1])
  }
  { t[$1, $2] = $3; if ($1 + 1 > R) R = $1 + 1 }
  END {
    split(names, name, "\n")
    for (j = 0; j < n; j++) {
      for (r = 0; r < R; r++) { ns[r] = t[r, j] * 1e9 / rows; fl[r] = t[r, j] / t[r, 0]
                                if (old && j >= 1 && j <= 3) bf[r] = t[r, j] / t[r, j + 3] }
      fmt = "%7.0f /%5.0f /%5.0f"; a = stats(ns, R)
      fmt = "%6.3f /%6.3f /%6.3f"; b = j ? stats(fl, R) : ""
      c = (old && j >= 1 && j <= 3) ? stats(bf, R) : ""
      printf "%-24s %26s %26s %22s\n", name[j + 1], a, b, c
    }
  }' "$work/times"
