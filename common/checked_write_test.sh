#!/bin/sh
# Each program given, run with --help and with --version into /dev/full, must end with status 1
# and say on standard error that standard output cannot be written.
failed=0
for program in "$@"; do
  name=$(basename "$program")
  for word in --help --version; do
    message=$("$program" "$word" 2>&1 >/dev/full)
    status=$?
    expected="${name%.exe}: standard output cannot be written"
    if [ "$status" -ne 1 ] || [ "$message" != "$expected" ]; then
      echo "$name $word into /dev/full: status $status, message '$message'"
      failed=1
    fi
  done
done
exit $failed
