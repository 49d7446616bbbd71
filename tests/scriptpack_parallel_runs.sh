#!/usr/bin/env bash
# Starts several scriptpack runs at once in one folder, as make -j does, on different scripts,
# for several rounds. Every image must equal what its script gives when compiled alone, and the
# working files left in the folder must all come from one and the same run.
#
#   tests/scriptpack_parallel_runs.sh SCRIPTPACK [ROUNDS [RUNS]]
#
# SCRIPTPACK is the program, or a command file that starts it (such as a wrapper around wine).
set -u
if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 SCRIPTPACK [ROUNDS [RUNS]]" >&2
  exit 2
fi
prog=$(realpath "$1")
rounds=${2:-5}
runs=${3:-8}
if [ ! -x "$prog" ]; then
  echo "$0: $1 is not an executable program" >&2
  exit 2
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
working_files=(mf_label.h COURCE.DAT COURCE.STR COURCE.MES)

# Script k fills every working file with bytes of its own: commands, labels that go to the
# label header, distinct strings and messages. The comment lines make each pass long enough
# for the runs to overlap.
make_script() {
  awk -v k="$1" 'BEGIN {
    print "#comm SAY 1"; print "#comm GOTO 2"
    for (i = 1; i <= 1500; i++) {
      printf "SAY(%d, %d, \"text %d of script %d\")\n", k, i, i, k
      printf "// %s\n", sprintf("%0120d", i * k)
      if (i % 25 == 0) printf "label(s_%d_%d)\nGOTO(s_%d_%d)\n", k, i, k, i
    }
    for (m = 0; m < 20; m++) printf "#mess %d \"message %d of script %d\"\n", m, m, k
  }' > "$scratch/s$1.scr"
}

# What each script gives when it runs alone.
for k in $(seq "$runs"); do
  make_script "$k"
  mkdir "$scratch/alone$k"
  cp "$scratch/s$k.scr" "$scratch/alone$k/"
  if ! (cd "$scratch/alone$k" && "$prog" "s$k.scr" "s$k.bin" > out 2>&1); then
    echo "script $k does not compile alone:"
    cat "$scratch/alone$k/out"
    exit 1
  fi
done

wrong=0
for round in $(seq "$rounds"); do
  dir="$scratch/round$round"
  mkdir "$dir"
  cp "$scratch"/s*.scr "$dir/"
  for k in $(seq "$runs"); do
    (cd "$dir" && "$prog" "s$k.scr" "s$k.bin" > "out$k" 2>&1; echo $? > "status$k") &
  done
  wait
  for k in $(seq "$runs"); do
    if [ "$(cat "$dir/status$k")" != 0 ] || [ -s "$dir/out$k" ] ||
       ! cmp -s "$dir/s$k.bin" "$scratch/alone$k/s$k.bin"; then
      echo "round $round: the image of script $k is wrong (status $(cat "$dir/status$k"))"
      wrong=$((wrong + 1))
    fi
  done
  # The last run to finish wrote all four working files; none may hold bytes of another run.
  last=""
  for k in $(seq "$runs"); do
    cmp -s "$dir/mf_label.h" "$scratch/alone$k/mf_label.h" && last=$k
  done
  for name in "${working_files[@]}"; do
    if [ -z "$last" ] || ! cmp -s "$dir/$name" "$scratch/alone$last/$name"; then
      echo "round $round: $name is not the file of the last run"
      wrong=$((wrong + 1))
    fi
  done
done
echo "$rounds rounds of $runs runs at once: $wrong wrong files"
[ "$wrong" -eq 0 ]
