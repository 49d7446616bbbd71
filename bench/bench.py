#!/usr/bin/env python3
"""Times a program against the read-and-write floor (floor.c), the floor that also finds every
line end with memchr ("memchr floor", floor --lines), the floor that writes over its old output
in place ("in-place floor", floor --in-place) and `tr -d x` on the same inputs,
after checking that what it writes is the reference's byte for byte. The run scripts under bench/
call it. The inputs are named relative to the directory given with --dir, best the one that
`bench.py --work-dir` makes in a RAM file system; the runs take place there.

  bench.py --work-dir
      makes a fresh directory, in a RAM file system where the host has one, and prints its name.

  bench.py --dir DIR --name NAME --input FILE... [--memory FILE...] [--expect FILE [--record]]
           [--reference PROGRAM] [--compare PROGRAM] [--also FILE...] [--rounds N] [--target X]
           -- PROGRAM ARG...
      ARG may hold {in} and {out}: the input's name and the output's (the input's name + ".out").
      --input     timed: rounds of the floors, program and tr, interleaved, median/min/max
                  of the ratios; the figure and its target are the ratio to the floor
      --memory    peak memory of the program on these inputs (GNU time -v, 3 runs each)
      --expect    sha256 of every input, output and console recorded for the inputs' generator;
                  --record rewrites it from this program (only from a build you trust)
      --reference another build of the program: its output must equal this one's
      --compare   another build (one whose output is checked as well, e.g. with --reference), timed
                  in the same interleaved rounds: before and after figures from one run
      --also      further files the program writes in the working directory (checked, and
                  counted in the bytes the floor writes)
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def ram_dir():
    """Where outputs go: a RAM file system, so that truncating and writing files costs what it
    costs in memory and the disk does not decide the figure."""
    shm = "/dev/shm"
    if os.path.isdir(shm) and os.access(shm, os.W_OK):
        return shm, True
    return tempfile.gettempdir(), False


def make_work_dir():
    base, _ = ram_dir()
    return tempfile.mkdtemp(prefix="textchain-bench-", dir=base)


def build_floor(work):
    """The floor program, built with the system compiler at -O2."""
    exe = os.path.join(work, "floor")
    cc = os.environ.get("CC") or shutil.which("cc") or shutil.which("gcc") or "cc"
    subprocess.run([cc, "-O2", "-o", exe, os.path.join(HERE, "floor.c")], check=True)
    return exe


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def spawn(argv, stdin=os.devnull, stdout=os.devnull, stderr=os.devnull):
    """Runs argv with its standard input, output and error redirected; returns the wall time, the
    CPU time (user + system) and the exit status."""
    actions = [(os.POSIX_SPAWN_OPEN, 0, stdin, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               (os.POSIX_SPAWN_OPEN, 2, stderr, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
    start = time.perf_counter()
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    return wall, usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status)


def program_argv(args, program, name):
    words = [program] + args.command[1:]
    return [w.replace("{in}", name).replace("{out}", name + ".out") for w in words]


def output_files(args, name):
    return [name + ".out"] + args.also


def run_for_check(args, program, name):
    """One run whose outputs are hashed; returns {what: (sha256, size)}."""
    console = name + ".console"
    errors = name + ".stderr"
    _, _, status = spawn(program_argv(args, program, name), stdout=console, stderr=errors)
    seen = {"input": (sha256(name), os.path.getsize(name)),
            "stdout": (sha256(console), os.path.getsize(console)),
            "status": (str(status), 0)}
    if os.path.getsize(errors) > 0:  # recorded only when written, as most runs write none
        seen["stderr"] = (sha256(errors), os.path.getsize(errors))
    for path in output_files(args, name):
        what = "output" if path == name + ".out" else path
        seen[what] = (sha256(path), os.path.getsize(path)) if os.path.exists(path) else ("missing", 0)
    return seen


def read_expected(path):
    expected = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    name, what, digest, size = line.split()
                    expected[(name, what)] = (digest, int(size))
    return expected


def write_expected(path, name_of_program, seen_by_input):
    with open(path, "w") as f:
        f.write("# Written by bench.py --record from %s: the generated inputs, and the sha256 and\n"
                "# size of what the program wrote for each. Checked before every benchmark run.\n"
                % name_of_program)
        for name in sorted(seen_by_input):
            for what, (digest, size) in sorted(seen_by_input[name].items()):
                f.write("%s %s %s %d\n" % (name, what, digest, size))


def check_outputs(args, names):
    """Checks every output against the recorded hashes or the reference build; exits on a
    difference, since the figures of a program that writes something else mean nothing."""
    seen_by_input = {name: run_for_check(args, args.command[0], name) for name in names}
    if args.reference:
        for name in names:
            for path in output_files(args, name) + [name + ".console"]:
                if os.path.exists(path):
                    os.replace(path, path + ".mine")
            ref = run_for_check(args, args.reference, name)
            for path in output_files(args, name) + [name + ".console"]:
                if os.path.exists(path + ".mine"):
                    os.replace(path + ".mine", path)
            for what in set(ref) | set(seen_by_input[name]):
                if seen_by_input[name].get(what) != ref.get(what):
                    sys.exit("%s: %s differs from the reference build's" % (name, what))
        print("check:    output, console and status identical to %s" % args.reference)
        return seen_by_input
    if args.record:
        write_expected(args.expect, args.name, seen_by_input)
        print("check:    recorded %s" % args.expect)
        return seen_by_input
    expected = read_expected(args.expect)
    for name in names:
        for what, value in seen_by_input[name].items():
            want = expected.get((name, what))
            if want is None:
                sys.exit("%s: nothing recorded for %s in %s" % (name, what, args.expect))
            if want != value:
                if what == "input":
                    sys.exit("%s: not the input the hashes were recorded for (did its generator "
                             "change?); re-record with a build you trust" % name)
                sys.exit("%s: %s differs from the one recorded in %s" % (name, what, args.expect))
    print("check:    output, console and status identical to those recorded in %s" % args.expect)
    return seen_by_input


def spread(values, unit=""):
    return "%8.3f%s %8.3f%s %8.3f%s" % (statistics.median(values), unit, min(values), unit,
                                       max(values), unit)


def time_input(args, floor, name, written):
    """Rounds of floor, memchr floor, program and tr on one input; the order turns from round to
    round so no run always follows the same one."""
    runs = {
        "floor": [floor, name, name + ".floor", str(written)],
        "memchr floor": [floor, "--lines", name, name + ".floor", str(written)],
        args.name: program_argv(args, args.command[0], name),
        "tr -d x": ["tr", "-d", "x"],
    }
    if written > 0:  # with nothing written it is the floor again
        runs["in-place floor"] = [floor, "--in-place", name, name + ".floor-in-place", str(written)]
    if args.compare:
        runs["compared"] = program_argv(args, args.compare, name)
    stdin = {"tr -d x": name}
    stdout = {"tr -d x": name + ".tr"}
    order = list(runs)
    wall = {k: [] for k in runs}
    cpu = {k: [] for k in runs}
    for r in range(args.rounds):
        turn = r % len(order)
        for k in order[turn:] + order[:turn]:
            w, c, status = spawn(runs[k], stdin=stdin.get(k, os.devnull),
                                 stdout=stdout.get(k, os.devnull))
            if status != 0 and k not in (args.name, "compared"):
                sys.exit("%s failed with status %d" % (k, status))
            wall[k].append(w)
            cpu[k].append(c)
    mb = os.path.getsize(name) / 1e6
    print("\n%s: %.1f MB in, %.1f MB out; %d interleaved rounds" % (name, mb, written / 1e6, args.rounds))
    print("%-24s %9s %9s %9s" % ("wall time", "median", "min", "max"))
    for k in runs:
        print("%-24s %s" % (k, spread(wall[k], "s")))
    p, f, t = wall[args.name], wall["floor"], wall["tr -d x"]
    to_floor = [a / b for a, b in zip(p, f)]
    to_lines = [a / b for a, b in zip(p, wall["memchr floor"])]
    to_tr = [a / b for a, b in zip(p, t)]
    cpu_to_floor = [a / max(b, 1e-6) for a, b in zip(cpu[args.name], cpu["floor"])]
    target = " (target at most %.1f)" % args.target if args.target else ""
    print("%-24s %s%s" % (args.name + " / floor", spread(to_floor, "x"), target))
    print("%-24s %s" % (args.name + " / memchr floor", spread(to_lines, "x")))
    in_place = wall.get("in-place floor")
    if in_place:
        print("%-24s %s" % (args.name + " / in-place", spread([a / b for a, b in zip(p, in_place)], "x")))
    print("%-24s %s" % (args.name + " / tr", spread(to_tr, "x")))
    print("%-24s %s" % ("tr / floor", spread([a / b for a, b in zip(t, f)], "x")))
    print("%-24s %s" % ("cpu " + args.name + " / floor", spread(cpu_to_floor, "x")))
    if args.compare:
        print("%-24s %s   (%s)" % ("compared / floor", spread([a / b for a, b in zip(wall["compared"], f)], "x"),
                                   args.compare))
        if in_place:
            print("%-24s %s" % ("compared / in-place",
                                spread([a / b for a, b in zip(wall["compared"], in_place)], "x")))


def peak_kb(argv):
    """Maximum resident set size as GNU time -v reports it (the kernel's figure for the child)."""
    result = subprocess.run(["/usr/bin/time", "-v"] + argv, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    for line in result.stderr.splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    raise RuntimeError("no peak memory in GNU time's report")


def report_memory(args, names):
    if not names:
        return
    if not os.path.exists("/usr/bin/time"):
        print("\npeak memory: not measured (GNU time is not installed at /usr/bin/time)")
        return
    print("\npeak memory (GNU time -v, maximum resident set size; 3 runs each)")
    print("%-24s %9s %9s %9s" % ("input", "median", "min", "max"))
    for name in names:
        kb = [peak_kb(program_argv(args, args.command[0], name)) for _ in range(3)]
        print("%-24s %7d KB %6d KB %6d KB" % ("%s (%.0f MB)" % (name, os.path.getsize(name) / 1e6),
                                            statistics.median(kb), min(kb), max(kb)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--work-dir", action="store_true")
    parser.add_argument("--dir", default=".")
    parser.add_argument("--name")
    parser.add_argument("--input", nargs="+", default=[])
    parser.add_argument("--memory", nargs="+", default=[])
    parser.add_argument("--expect")
    parser.add_argument("--record", action="store_true")
    parser.add_argument("--reference")
    parser.add_argument("--compare")
    parser.add_argument("--also", nargs="+", default=[])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--target", type=float)
    parser.add_argument("command", nargs="*")
    args = parser.parse_args()
    if args.work_dir:
        print(make_work_dir())
        return
    if not args.name or not args.input or not args.command:
        parser.error("--name, --input and the program's command line are needed")
    if not args.reference and not args.expect:
        parser.error("--expect or --reference is needed: a figure of an unchecked output means nothing")
    args.command[0] = os.path.abspath(args.command[0])
    if args.reference:
        args.reference = os.path.abspath(args.reference)
    if args.compare:
        args.compare = os.path.abspath(args.compare)
    if args.expect:
        args.expect = os.path.abspath(args.expect)
    os.chdir(args.dir)
    names = list(dict.fromkeys(args.input + args.memory))
    _, in_ram = ram_dir()
    where = "a RAM file system" if in_ram and os.getcwd().startswith("/dev/shm") else \
        "%s (not a RAM file system: the figures include the file system's costs)" % os.getcwd()
    print("%s: outputs in %s" % (args.name, where))
    seen = check_outputs(args, names)
    floor = build_floor(os.getcwd())
    for name in args.input:
        written = sum(seen[name][w][1] for w in seen[name]
                      if w not in ("input", "stdout", "stderr", "status"))
        time_input(args, floor, name, written)
    report_memory(args, args.memory)


if __name__ == "__main__":
    main()
