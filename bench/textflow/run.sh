#!/usr/bin/env bash
# Times textflow on a 100 MB scenario against `tr -d x` on the same file (median of 5 runs each)
# and reports its peak memory on a 10 MB and a 100 MB scenario.
# Usage: bench/textflow/run.sh [path/to/textflow]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
binary="$(realpath "${1:-$root/build/plain/textflow/textflow}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 "$root/bench/textflow/gen_scenario.py" "$work/s10.txt" 10
python3 "$root/bench/textflow/gen_scenario.py" "$work/s100.txt" 100

python3 - "$binary" "$work" <<'PY'
import os, resource, statistics, subprocess, sys, time
binary, work = sys.argv[1], sys.argv[2]
big = os.path.join(work, "s100.txt")

def wall(run):
    times = []
    for _ in range(5):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)

def textflow(src, dst):
    subprocess.run([binary, "-i", src, "-o", dst], check=True, stdout=subprocess.DEVNULL)

def tr():
    with open(big, "rb") as src, open(os.path.join(work, "tr.out"), "wb") as dst:
        subprocess.run(["tr", "-d", "x"], stdin=src, stdout=dst, check=True)

def peak_kb(src):
    command = [binary, "-i", src, "-o", src + ".mes"]
    if os.path.exists("/usr/bin/time"):
        err = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, check=True,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
        return int(err.split()[-1])
    # Without time(1): a fresh child per measurement so the maximum is its own (this includes
    # the interpreter's fork, so it reads higher).
    code = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], check=True, "
            "stdout=subprocess.DEVNULL); print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", code] + command,
                         check=True, capture_output=True, text=True).stdout
    return int(out.split()[-1])

size = os.path.getsize(big) / 1e6
t_flow = wall(lambda: textflow(big, big + ".mes"))
t_tr = wall(tr)
print("scenario: %.1f MB, output %.1f MB" % (size, os.path.getsize(big + ".mes") / 1e6))
print("textflow wall time (median of 5): %.3f s" % t_flow)
print("tr -d x wall time (median of 5):  %.3f s" % t_tr)
print("ratio to floor: %.2f (target at most 2.0)" % (t_flow / t_tr))
print("peak memory, 10 MB scenario:  %d KB" % peak_kb(os.path.join(work, "s10.txt")))
print("peak memory, 100 MB scenario: %d KB" % peak_kb(big))
PY
