#!/usr/bin/env bash
# Times textflow against the read-and-write floor, the floor that also finds the line ends and
# `tr -d x` (medians of 7 interleaved rounds, with min and max), after checking its message
# source and console against the hashes recorded in expected.txt, on two 100 MB scenarios:
#   p100.txt   real Japanese prose laid out as a scenario (bench/prose_scenario.py, which
#              downloads its Debian documentation package; the run fails when it cannot be had)
#   s100.txt   generated lines of two-byte characters only (gen_scenario.py)
# and prints its peak memory on both at 10 and 100 MB. Outputs go to a RAM file system where
# the host has one.
#
# usage: bench/textflow/run.sh [path/to/textflow] [bench.py options: --reference OTHER_TEXTFLOW,
#        --record, --rounds N]
set -euo pipefail
program=textflow
source "$(dirname "$0")/../setup.sh"

python3 "$root/bench/prose_scenario.py" "$work/p10.txt" 10 --cache "$work"
python3 "$root/bench/prose_scenario.py" "$work/p100.txt" 100 --cache "$work"
python3 "$root/bench/textflow/gen_scenario.py" "$work/s10.txt" 10
python3 "$root/bench/textflow/gen_scenario.py" "$work/s100.txt" 100
python3 "$root/bench/bench.py" --dir "$work" --name textflow --input p100.txt s100.txt \
    --memory p10.txt p100.txt s10.txt s100.txt \
    --expect "$root/bench/textflow/expected.txt" --target 2.0 "$@" -- "$bin" -i {in} -o {out}
