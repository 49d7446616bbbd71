#!/usr/bin/env bash
# Times textbake on a 100 MB message source against `tr -d x` on the same file (median of 5 each)
# and prints the peak memory for a 10 MB and a 100 MB source.
# usage: bench/textbake/run.sh [path/to/textbake]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="$(realpath "${1:-$root/build/plain/textbake/textbake}")"
[ -x "$bin" ] || { echo "no textbake binary at $bin (build the plain preset first)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 "$root/bench/textbake/gen.py" 10 "$work/s10.mes"
python3 "$root/bench/textbake/gen.py" 100 "$work/s100.mes"
cd "$work"

python3 - "$bin" <<'PY'
import os, resource, statistics, subprocess, sys, time

binary = sys.argv[1]

def wall(command, stdin=None, stdout=None):
    times = []
    for _ in range(5):
        with open(stdin, "rb") if stdin else open(os.devnull, "rb") as i, \
             open(stdout or os.devnull, "wb") as o:
            start = time.perf_counter()
            subprocess.run(command, stdin=i, stdout=o, check=True)
            times.append(time.perf_counter() - start)
    return statistics.median(times)

def peak_kb(command):
    if os.path.exists("/usr/bin/time"):
        result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, check=True)
        return int(result.stderr.split()[-1])
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss

size = os.path.getsize("s100.mes")
floor = wall(["tr", "-d", "x"], stdin="s100.mes", stdout="tr.out")
bake = wall([binary, "-i", "s100.mes", "-o", "s100.bin"])
print(f"source: {size} bytes; table: {os.path.getsize('s100.bin')} bytes")
print(f"tr -d x:  {floor:.3f} s (median of 5)")
print(f"textbake: {bake:.3f} s (median of 5)")
print(f"ratio:    {bake / floor:.2f}")
print(f"peak memory, 10 MB source:  {peak_kb([binary, '-i', 's10.mes', '-o', 's10.bin'])} KB")
print(f"peak memory, 100 MB source: {peak_kb([binary, '-i', 's100.mes', '-o', 's100.bin'])} KB")
PY
