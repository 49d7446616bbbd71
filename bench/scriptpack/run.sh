#!/bin/sh
# Benchmark of scriptpack on a generated ~10 MB script: wall time (median of 5) as a ratio to
# `tr -d x` over the same file, and peak memory. Usage: run.sh [path/to/scriptpack]
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
binary=${1:-$root/build/plain/scriptpack/scriptpack}
case $binary in /*) ;; *) binary=$(pwd)/$binary ;; esac
[ -x "$binary" ] || { echo "no scriptpack at $binary" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$here/gen.py" bench.scr 10
python3 - "$binary" <<'PY'
import os, resource, shutil, statistics, subprocess, sys, time
binary = sys.argv[1]
def median_time(command, **kw):
    times = []
    for _ in range(5):
        start = time.perf_counter()
        subprocess.run(command, check=True, **kw)
        times.append(time.perf_counter() - start)
    return statistics.median(times)
def tr():
    with open('bench.scr', 'rb') as src, open('tr.out', 'wb') as dst:
        return subprocess.run(['tr', '-d', 'x'], stdin=src, stdout=dst, check=True)
tr_times = []
for _ in range(5):
    start = time.perf_counter(); tr(); tr_times.append(time.perf_counter() - start)
floor = statistics.median(tr_times)
run = median_time([binary, 'bench.scr', 'bench.bin'], stdout=subprocess.DEVNULL)
if shutil.which('/usr/bin/time') or os.path.exists('/usr/bin/time'):
    r = subprocess.run(['/usr/bin/time', '-f', '%M', binary, 'bench.scr', 'bench.bin'],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    peak_kb = int(r.stderr.strip().splitlines()[-1])
else:
    subprocess.run([binary, 'bench.scr', 'bench.bin'], stdout=subprocess.DEVNULL, check=True)
    peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print('input            %.1f MB' % (os.path.getsize('bench.scr') / 1e6))
print('data image       %d bytes' % os.path.getsize('bench.bin'))
print('scriptpack       %.3f s (median of 5)' % run)
print('tr -d x floor    %.3f s (median of 5)' % floor)
print('ratio            %.2f (target at most 4)' % (run / floor))
print('peak memory      %d KB' % peak_kb)
PY
