#!/bin/sh
# Benchmark of scriptpack on a generated ~10 MB script: wall time (median of 5) as a ratio to
# `tr -d x` over the same file, and peak memory. Then the name shapes: 20,000 and 200,000
# defines, labels and distinct strings, ascending and shuffled, as time per name (median of 5,
# with the spread) and the ratio of ascending to shuffled, which must stay at most 2.
# Usage: run.sh [path/to/scriptpack]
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
python3 - "$binary" "$here/gen.py" <<'PY'
import statistics, subprocess, sys, time
binary, gen = sys.argv[1], sys.argv[2]
def times(script):
    result = []
    for _ in range(5):
        start = time.perf_counter()
        # Status 5 is expected: 200,000 commands do not fit the image, but the run completes.
        run = subprocess.run([binary, script, 'names.bin'], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        result.append(time.perf_counter() - start)
        if run.returncode not in (0, 5):
            sys.exit('%s ended with status %d' % (script, run.returncode))
    return result
print()
print('names    count    order     ns/name (median, min-max)   ordered/shuffled')
for shape in ('defines', 'labels', 'strings'):
    for count in (20000, 200000):
        per_name = {}
        for order in ('shuffled', 'ordered'):
            script = '%s-%d-%s.scr' % (shape, count, order)
            subprocess.run(['python3', gen, script, '--names', shape, str(count), order], check=True)
            t = times(script)
            per_name[order] = statistics.median(t) / count * 1e9
            line = '%-8s %-8d %-9s %7.0f (%.0f-%.0f)' % (shape, count, order, per_name[order],
                                                        min(t) / count * 1e9, max(t) / count * 1e9)
            if order == 'ordered':
                ratio = per_name['ordered'] / per_name['shuffled']
                line = '%-40s %5.2f%s' % (line, ratio, '' if ratio <= 2 else '  OVER 2')
            print(line)
PY
