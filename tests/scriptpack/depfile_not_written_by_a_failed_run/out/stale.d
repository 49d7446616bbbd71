left from an earlier run
