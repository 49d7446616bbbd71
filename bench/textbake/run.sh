#!/usr/bin/env bash
# Times textbake on a 100 MB message source against the read-and-write floor and `tr -d x`
# (medians of 7 interleaved rounds, with min and max), after checking its table and console
# against the hashes recorded in expected.txt, and prints its peak memory at 10 and 100 MB.
# Outputs go to a RAM file system where the host has one.
#
# usage: bench/textbake/run.sh [path/to/textbake] [bench.py options: --reference OTHER_TEXTBAKE,
#        --record, --rounds N]
set -euo pipefail
program=textbake
source "$(dirname "$0")/../setup.sh"

python3 "$root/bench/textbake/gen.py" 10 "$work/s10.mes"
python3 "$root/bench/textbake/gen.py" 100 "$work/s100.mes"
python3 "$root/bench/bench.py" --dir "$work" --name textbake --input s100.mes --memory s10.mes s100.mes \
    --expect "$root/bench/textbake/expected.txt" --target 1.5 "$@" -- "$bin" -i {in} -o {out}
