#!/usr/bin/env bash
# Runs every end-to-end case against the Windows build of the programs, under wine, so that the
# bytes the programs write are checked on both hosts; then the parallel scriptpack runs. A case
# folder that holds a file not_under_wine is skipped here; the file says why.
#
#   tests/windows_cases.sh WINDOWS_BUILD_DIR CASE_RUNNER
#
# Ends with status 2 on a wrong command line, 1 when a case fails, a program is missing or wine
# cannot start the programs here.
set -u
usage() {
  echo "usage: $0 WINDOWS_BUILD_DIR CASE_RUNNER" >&2
  echo "  e.g. $0 build/windows build/plain/tests/case_runner" >&2
  exit 2
}
[ $# -eq 2 ] || usage
[ -d "$1" ] || { echo "$0: $1 is not a build folder" >&2; usage; }
[ -x "$2" ] && [ -f "$2" ] || { echo "$0: $2 is not the case runner program" >&2; usage; }
build=$(realpath "$1")
runner=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
cd "$here"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
if [ ! -x "$wine" ]; then
  echo "wine64 is not installed; the Windows cases cannot run" >&2
  exit 1
fi

wineserver=$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)

scratch=$(mktemp -d)
trap '"$wineserver" -k 2>/dev/null; rm -rf "$scratch"' EXIT
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
programs=()
for program in scriptpack textflow textbake chainpeek chaincheck; do
  exe="$build/$program/$program.exe"
  if [ ! -f "$exe" ]; then
    echo "$exe is missing: build the windows preset first" >&2
    exit 1
  fi
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$wine" "$exe" > "$scratch/$program"
  chmod +x "$scratch/$program"
  programs+=(--prog "$program=$scratch/$program")
done

# One server for the whole run: a server that shuts down between two short programs can drop the
# next one's connection ("wine client error ... Connection reset by peer"). It is started before
# any program, since "-p" fails while a server of the prefix is still running.
mkdir -p "$WINEPREFIX"
"$wineserver" -p
# The first start sets the prefix up and may print; after that a run must print only its own bytes.
"$scratch/textbake" >/dev/null 2>&1
if [ "$("$scratch/textbake" 2>&1 | head -c 9)" != "textchain" ]; then
  echo "wine cannot start the Windows programs here; the Windows cases were not run:" >&2
  "$scratch/textbake" 2>&1 | head -n 5 >&2
  exit 1
fi

passed=0
failed=0
skipped=0
for cmd in */*/cmd; do
  case_dir=$(dirname "$cmd")
  if [ -f "$case_dir/not_under_wine" ]; then
    skipped=$((skipped + 1))
    continue
  fi
  if "$runner" "${programs[@]}" "$case_dir" > "$scratch/log" 2>&1; then
    passed=$((passed + 1))
  elif "$runner" "${programs[@]}" "$case_dir" > "$scratch/again" 2>&1; then
    # On a loaded machine wine now and then fails to start a program at all (status 1, nothing
    # printed); the programs' bytes do not change from run to run, so a second run that passes
    # shows the first failure was wine's. It is still named in the log.
    passed=$((passed + 1))
    echo "passed on a second run (Windows build): $case_dir; the first run said:"
    cat "$scratch/log"
  else
    failed=$((failed + 1))
    echo "FAILED (Windows build): $case_dir"
    cat "$scratch/log"
  fi
done
echo "windows: $passed passed, $failed failed, $skipped skipped"

parallel=0
bash "$here/scriptpack_parallel_runs.sh" "$scratch/scriptpack" || parallel=1
[ "$failed" -eq 0 ] && [ "$parallel" -eq 0 ]
