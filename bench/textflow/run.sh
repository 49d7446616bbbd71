#!/usr/bin/env bash
# Times textflow on a 100 MB scenario against the read-and-write floor and `tr -d x` (medians of
# 7 interleaved rounds, with min and max), after checking its message source and console against
# the hashes recorded in expected.txt, and prints its peak memory at 10 and 100 MB. Outputs go to
# a RAM file system where the host has one.
#
# usage: bench/textflow/run.sh [path/to/textflow] [bench.py options: --reference OTHER_TEXTFLOW,
#        --record, --rounds N]
set -euo pipefail
program=textflow
source "$(dirname "$0")/../setup.sh"

python3 "$root/bench/textflow/gen_scenario.py" "$work/s10.txt" 10
python3 "$root/bench/textflow/gen_scenario.py" "$work/s100.txt" 100
python3 "$root/bench/bench.py" --dir "$work" --name textflow --input s100.txt --memory s10.txt s100.txt \
    --expect "$root/bench/textflow/expected.txt" --target 2.0 "$@" -- "$bin" -i {in} -o {out}
