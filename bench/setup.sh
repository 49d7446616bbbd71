# Sourced by bench/<program>/run.sh with `program` set: finds the repository (root), the program
# to time (bin: the first argument when it is no option, else the plain preset's build) and makes
# the working directory (work), removed on exit. The remaining arguments are bench.py's options.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$root/build/plain/$program/$program"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then bin="$1"; shift; fi
bin="$(realpath "$bin")"
[ -x "$bin" ] || { echo "no $program binary at $bin (build the plain preset first)" >&2; exit 1; }
work="$(python3 "$root/bench/bench.py" --work-dir)"
trap 'rm -rf "$work"' EXIT
