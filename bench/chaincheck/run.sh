#!/usr/bin/env bash
# Times chaincheck against the read-and-write floor and `tr -d x` (medians of 7 interleaved
# rounds, with min and max), after checking its diagnostics and exit status against the hashes
# recorded in expected.txt, on the inputs of the other benchmarks:
#   s100.txt   the 100 MB scenario of bench/textflow  (chaincheck scenario)
#   s100.mes   the 100 MB message source of bench/textbake  (chaincheck messages)
#   main.scr   the 11 MB script of bench/scriptpack  (chaincheck script)
# The target is at most 3x the floor on each. It prints the peak memory on the scenarios and
# message sources of 10 and 100 MB, which must not grow with the input, and on the scripts of
# 1.1 and 11 MB. Runs are in a RAM file system where the host has one.
#
# usage: bench/chaincheck/run.sh [path/to/chaincheck] [bench.py options: --reference OTHER_BUILD,
#        --record, --rounds N]
set -euo pipefail
program=chaincheck
source "$(dirname "$0")/../setup.sh"

python3 "$root/bench/textflow/gen_scenario.py" "$work/s10.txt" 10
python3 "$root/bench/textflow/gen_scenario.py" "$work/s100.txt" 100
python3 "$root/bench/textbake/gen.py" 10 "$work/s10.mes"
python3 "$root/bench/textbake/gen.py" 100 "$work/s100.mes"
python3 "$root/bench/scriptpack/gen.py" "$work/main.scr"
python3 "$root/bench/scriptpack/gen.py" "$work/main-1.scr" 1.1

expect="$root/bench/chaincheck/expected.txt"
for kind in scenario messages script; do
    case $kind in
    scenario) inputs=(s100.txt); memory=(s10.txt s100.txt) ;;
    messages) inputs=(s100.mes); memory=(s10.mes s100.mes) ;;
    script) inputs=(main.scr); memory=(main-1.scr main.scr) ;;
    esac
    echo "== chaincheck $kind"
    python3 "$root/bench/bench.py" --dir "$work" --name chaincheck --input "${inputs[@]}" \
        --memory "${memory[@]}" --expect "$expect.$kind" --target 3.0 "$@" -- "$bin" "$kind" {in}
done
