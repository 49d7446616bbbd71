#!/usr/bin/env bash
# Runs every end-to-end case against the Windows build of the programs, under wine, so that the
# bytes the programs write are checked on both hosts; then the parallel scriptpack runs.
#
#   tests/windows_cases.sh WINDOWS_BUILD_DIR CASE_RUNNER
#
# Where wine cannot start a program on this machine, says so and exits 0: the cross-build itself
# has already been checked by then.
set -u
build=$(realpath "$1")
runner=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
cd "$here"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
programs=()
for program in scriptpack textflow textbake; do
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$wine" "$build/$program/$program.exe" > "$scratch/$program"
  chmod +x "$scratch/$program"
  programs+=(--prog "$program=$scratch/$program")
done

# The first start sets the prefix up and may print; after that a run must print only its own bytes.
"$scratch/textbake" >/dev/null 2>&1
if [ "$("$scratch/textbake" 2>&1 | head -c 9)" != "textchain" ]; then
  echo "wine cannot run the Windows programs here; the Windows cases were not run"
  exit 0
fi

passed=0
failed=0
for cmd in */*/cmd; do
  case_dir=$(dirname "$cmd")
  if "$runner" "${programs[@]}" "$case_dir" > "$scratch/log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED (Windows build): $case_dir"
    cat "$scratch/log"
  fi
done
echo "windows: $passed passed, $failed failed"

parallel=0
bash "$here/scriptpack_parallel_runs.sh" "$scratch/scriptpack" || parallel=1
[ "$failed" -eq 0 ] && [ "$parallel" -eq 0 ]
