#!/usr/bin/env bash
# Times textbake against the read-and-write floor, the floor that also finds the line ends and
# `tr -d x` (medians of 7 interleaved rounds, with min and max), after checking its table and
# console against the hashes recorded in expected.txt, on two message sources of about 100 MB:
#   p100.mes   textflow's output on the real-prose scenario of bench/prose_scenario.py (which
#              downloads its Debian documentation package; the run fails when it cannot be had),
#              made by the textflow of the plain preset's build or $TEXTFLOW. The scenario is
#              formatted in pieces of 4,000 lines, as scenario files of a few thousand messages
#              each: one file's numbers must stay within the table's 9,999.
#   s100.mes   generated messages of two-byte characters only (gen.py)
# and prints its peak memory on both at 10 and 100 MB. Outputs go to a RAM file system where
# the host has one.
#
# usage: bench/textbake/run.sh [path/to/textbake] [bench.py options: --reference OTHER_TEXTBAKE,
#        --record, --rounds N]
set -euo pipefail
program=textbake
source "$(dirname "$0")/../setup.sh"

textflow="${TEXTFLOW:-$root/build/plain/textflow/textflow}"
[ -x "$textflow" ] || { echo "no textflow binary at $textflow (build the plain preset or set TEXTFLOW)" >&2; exit 1; }
for size in 10 100; do
    python3 "$root/bench/prose_scenario.py" "$work/p$size.txt" "$size" --cache "$work"
    mkdir "$work/pieces"
    split -l 4000 -a 4 -d "$work/p$size.txt" "$work/pieces/"
    for piece in "$work"/pieces/*; do
        "$textflow" -i "$piece" -o "$piece.mes" >/dev/null
        cat "$piece.mes" >>"$work/p$size.mes"
    done
    rm -r "$work/pieces" "$work/p$size.txt"
done
python3 "$root/bench/textbake/gen.py" 10 "$work/s10.mes"
python3 "$root/bench/textbake/gen.py" 100 "$work/s100.mes"
python3 "$root/bench/bench.py" --dir "$work" --name textbake --input p100.mes s100.mes \
    --memory p10.mes p100.mes s10.mes s100.mes \
    --expect "$root/bench/textbake/expected.txt" --target 1.3 "$@" -- "$bin" -i {in} -o {out}
