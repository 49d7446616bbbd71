#!/usr/bin/env bash
# Checks a release archive made by CPack: its file list against what a release holds (every
# program the build declared, every page in man/, the README, the CMake package, and for Windows
# the pages as HTML, linked to each other), the pages byte for byte, and that every program in it
# runs and prints its version: under wine with a fresh prefix for Windows, so that a DLL missing
# from the archive shows.
#
#   tests/check_package.sh ARCHIVE BUILD_DIR
set -euo pipefail
archive=$(realpath "$1")
build=$(realpath "$2")
source_dir=$(cd "$(dirname "$0")/.." && pwd)

version=$(sed -n 's/^#define TEXTCHAIN_VERSION "\(.*\)"$/\1/p' "$build/generated/textchain_version.h")
config=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" | tr '[:upper:]' '[:lower:]')
mapfile -t programs < "$build/textchain_programs.txt"
case "$archive" in
  *.tar.gz) system=Linux exe="" suffix=.tar.gz ;;
  *.zip) system=Windows exe=.exe suffix=.zip ;;
  *) echo "not a release archive: $archive"; exit 1 ;;
esac
root=textchain-$version-$system
if [ "$(basename "$archive")" != "$root$suffix" ]; then
  echo "archive named $(basename "$archive"), expected $root$suffix"
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
{
  for program in "${programs[@]}"; do echo "$root/bin/$program$exe"; done
  for page in "$source_dir"/man/*.[1-9]; do
    name=$(basename "$page")
    echo "$root/share/man/man${name##*.}/$name"
    if [ "$system" = Windows ]; then echo "$root/share/doc/textchain/html/$name.html"; fi
  done
  echo "$root/share/doc/textchain/README.md"
  for file in textchainConfig.cmake textchainConfigVersion.cmake textchain_functions.cmake \
              textchainTargets.cmake "textchainTargets-$config.cmake"; do
    echo "$root/share/cmake/textchain/$file"
  done
} | LC_ALL=C sort > "$scratch/expected"
cmake -E tar tf "$archive" | grep -v '/$' | LC_ALL=C sort > "$scratch/listed"
if ! diff -u "$scratch/expected" "$scratch/listed"; then
  echo "$(basename "$archive"): the file list differs from the expected one (- expected, + in the archive)"
  exit 1
fi

(cd "$scratch" && cmake -E tar xf "$archive")
for page in "$source_dir"/man/*.[1-9]; do
  name=$(basename "$page")
  cmp "$page" "$scratch/$root/share/man/man${name##*.}/$name"
done
cmp "$source_dir/README.md" "$scratch/$root/share/doc/textchain/README.md"

# The HTML pages link each page they name, and every link leads to a page of the archive.
if [ "$system" = Windows ]; then
  html=$scratch/$root/share/doc/textchain/html
  for page in "$html"/*.html; do
    for target in $(grep -o 'href="[^"#:]*"' "$page" | sed 's/^href="//; s/"$//'); do
      if [ ! -f "$html/$target" ]; then
        echo "$(basename "$page") links $target, which the archive does not hold"
        exit 1
      fi
    done
    for other in "$source_dir"/man/*.[1-9]; do
      name=$(basename "$other")
      [ "$name.html" != "$(basename "$page")" ] || continue
      named="<b>${name%.*}</b>(${name##*.})"
      all=$({ grep -oF "$named" "$page" || true; } | wc -l)
      linked=$({ grep -oF "href=\"$name.html\">$named" "$page" || true; } | wc -l)
      if [ "$all" != "$linked" ]; then
        echo "$(basename "$page") names ${name%.*}(${name##*.}) without a link to $name.html"
        exit 1
      fi
    done
  done
fi

run=()
if [ "$system" = Windows ]; then
  for program in "${programs[@]}"; do
    if x86_64-w64-mingw32-objdump -p "$scratch/$root/bin/$program.exe" 2>/dev/null |
        grep -iE 'DLL Name: (libstdc|libgcc|libwinpthread)'; then
      echo "$program.exe needs a MinGW DLL that the archive does not hold"
      exit 1
    fi
  done
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  wineserver=$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)
  export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
  unset WINEPATH
  trap '"$wineserver" -k 2>/dev/null; rm -rf "$scratch"' EXIT
  # One server serves every start, so that none loses its connection to a server shutting down.
  # The first start sets the prefix up and may print.
  mkdir -p "$WINEPREFIX"
  "$wineserver" -p
  "$wine" "$scratch/$root/bin/${programs[0]}.exe" --version >/dev/null 2>&1 || true
  if [ "$("$wine" "$scratch/$root/bin/${programs[0]}.exe" --version 2>/dev/null)" != "${programs[0]} $version" ]; then
    echo "wine cannot run the Windows programs of $(basename "$archive")"
    exit 1
  fi
  run=("$wine")
fi
for program in "${programs[@]}"; do
  shown=$("${run[@]}" "$scratch/$root/bin/$program$exe" --version)
  if [ "$shown" != "$program $version" ]; then
    echo "$program$exe --version printed '$shown', expected '$program $version'"
    exit 1
  fi
done
echo "$(basename "$archive"): contents as expected, ${#programs[@]} programs run"
