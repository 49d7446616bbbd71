#!/usr/bin/env bash
# Times scriptpack against the read-and-write floor and `tr -d x` (medians of 7 interleaved
# rounds, with min and max), after checking its image, the four working files, its console and
# its exit status against the hashes recorded in expected.txt, on:
#   main.scr       the 11 MB script that fills 47 KiB of image (the target: at most 5x the floor)
#   comments.scr   an 11 MB script that is mostly comments and message text, CR LF line ends
#   the name shapes: 20,000 and 200,000 defines, labels and distinct strings, ascending and
#                  shuffled, also as time per name and the ratio of the two orders (at most 2),
#                  taken from their ratios to the floor
# and prints the peak memory on main.scr at 1.1 and 11 MB and on comments.scr. The floor writes
# as many bytes as scriptpack writes: image and working files. Runs and outputs are in a RAM
# file system where the host has one.
#
# usage: bench/scriptpack/run.sh [path/to/scriptpack] [bench.py options: --reference OTHER_BUILD,
#        --record, --rounds N]
set -euo pipefail
program=scriptpack
source "$(dirname "$0")/../setup.sh"

gen="$root/bench/scriptpack/gen.py"
python3 "$gen" "$work/main.scr"
python3 "$gen" "$work/main-1.scr" 1.1
python3 "$gen" "$work/comments.scr" --comments
shapes=()
for shape in defines labels strings; do
    for count in 20000 200000; do
        for order in ordered shuffled; do
            python3 "$gen" "$work/$shape-$count-$order.scr" --names "$shape" "$count" "$order"
            shapes+=("$shape-$count-$order.scr")
        done
    done
done

python3 "$root/bench/bench.py" --dir "$work" --name scriptpack \
    --input main.scr comments.scr "${shapes[@]}" --memory main-1.scr main.scr comments.scr \
    --also mf_label.h COURCE.DAT COURCE.STR COURCE.MES \
    --expect "$root/bench/scriptpack/expected.txt" "$@" -- "$bin" {in} {out} | tee "$work/log"

# The summary: the target, and the name shapes per name. The two orders of a shape are timed
# one after the other, each interleaved with its own floor runs, so their ratio is taken from
# the ratios to the floor, which the load of the host changes less than the times themselves.
python3 - "$work/log" <<'PY'
import re, sys
wall, ratio, current = {}, {}, None
for line in open(sys.argv[1]):
    head = re.match(r'(\S+\.scr): ', line)
    if head:
        current = head.group(1)
    elif current and line.startswith('scriptpack / floor'):
        ratio[current] = [float(v.rstrip('x')) for v in line.split()[3:6]]
    elif current and re.match(r'scriptpack +[0-9.]+s ', line):
        wall[current] = [float(v.rstrip('s')) for v in line.split()[1:4]]
if 'main.scr' not in ratio:
    sys.exit('no figures for main.scr in the log')
print('\nmain.scr: scriptpack / floor %.2fx (min %.2fx, max %.2fx), target at most 5x' % tuple(ratio['main.scr']))
print('\nname shapes  count    order     ns/name (median, min-max)   ordered/shuffled')
for shape in ('defines', 'labels', 'strings'):
    for count in (20000, 200000):
        for order in ('shuffled', 'ordered'):
            name = '%s-%d-%s.scr' % (shape, count, order)
            median, low, high = (t / count * 1e9 for t in wall[name])
            line = '%-12s %-8d %-9s %7.0f (%.0f-%.0f)' % (shape, count, order, median, low, high)
            if order == 'ordered':
                r = ratio[name][0] / ratio['%s-%d-shuffled.scr' % (shape, count)][0]
                line = '%-52s %5.2f%s' % (line, r, '' if r <= 2 else '  OVER 2')
            print(line)
PY
