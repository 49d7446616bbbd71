#!/usr/bin/env python3
"""Runs two scriptpack builds on many generated scripts and compares everything they leave:
the image, the four working files, standard output, standard error and the exit status.

  scriptpack_differential.py --new BUILD --old BUILD [--count N] [--seed S] [--jobs J]
                             [--kind KIND ...] [--keep DIR]

Each case is a folder of files (the script, the files it includes, sometimes older working
files) made from the seed and the case's number, copied twice and compiled once by each build in
its own copy; --keep saves the cases that differ. The kinds of scripts:
  tokens     random runs of token bytes, blanks, comments, line ends (LF, CR LF, lone CR), 0x1A,
             Shift-JIS lead bytes anywhere (at a token's end, at the end of a file), bytes that
             are not accepted, long words near 257 bytes and strings near 9998 bytes
  valid      scripts from the grammar: constants, labels, blocks, commands, messages, includes,
             sections; some with a few bytes or tokens changed
  includes   scripts spread over several files: nested, repeated, including themselves, missing,
             naming a folder, the working files or the image, ending in a lead byte or an open
             comment
  branches   "#if" on names defined further down or hidden in a block, so that pass 2 may take
             the other branch, with braces in the sections
  lines      definitions and labels (whose records pass 1 drops, keeping their lines) and
             commands, between runs of 0 to 20 line ends, with names that are not defined, so
             that reports show where the line counts of the records add up to 15 or more
CTest runs it on the fast build against the reference build (scriptpack_reference, which takes
none of the fast paths) with a few cases of each kind, and CI with a few thousand; run it with a
larger count, or against an older build, on a change to the reader or the passes.
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

OUTPUTS = ["out.bin", "mf_label.h", "COURCE.DAT", "COURCE.STR", "COURCE.MES"]
KEYWORDS = ["label", "#define", "#comm", "#mess", "#include", "#if", "#else", "#endif"]
LEADS = [0x81, 0x82, 0x88, 0x9F, 0xE0, 0xEA, 0xFC]


def sjis_char(rng):
    lead = rng.choice(LEADS)
    trails = [0x40, 0x5B, 0x5C, 0x5D, 0x7B, 0x7D, 0x7E, 0x80, 0xA0, 0xFC]
    if rng.random() < 0.03:
        trails = [0x20, 0x22, 0x0A, 0x2F, 0x28, 0x2C]  # trail bytes that are not accepted
    return bytes([lead, rng.choice(trails)])


def word(rng, names):
    r = rng.random()
    if r < 0.35 and names:
        return rng.choice(names).encode()
    if r < 0.5:
        return rng.choice(KEYWORDS).encode()
    if r < 0.6:
        return b"%" + str(rng.randrange(20)).encode() * rng.randrange(2)
    if r < 0.7:
        return b"x" + sjis_char(rng)
    if r < 0.71:
        return bytes([rng.choice(LEADS)])  # its trail byte is whatever follows
    return rng.choice([b"a", b"F", b"G", b"SAY", b"s1", b"start", b"k_1", b"-", b"12a", b"Label"])


def number(rng):
    return rng.choice([b"0", b"1", b"12", b"-5", b"-", b"65536", b"999", b"1000", b"--4", b"12-3",
                       str(rng.randrange(70000)).encode()])


def string(rng, names):
    body = bytearray()
    for _ in range(rng.randrange(6)):
        r = rng.random()
        if r < 0.2 and names:
            body += b"[" + rng.choice(names).encode() + b"]"
        elif r < 0.3:
            body += sjis_char(rng)
        elif r < 0.4:
            body += rng.choice([b"\n", b"\r\n", b"\t", b"//", b"/*", b"]", b"[", b"\x00", b"\r"])
        else:
            body += rng.choice([b"hi", b"text", b"a b", b"{", b")"])
    return b'"' + bytes(body) + b'"'


def blank(rng):
    if rng.random() < 0.005:
        return b"\r"  # a lone CR, which is no blank
    return rng.choice([b" ", b" ", b"\n", b"\n", b"\t", b"\r\n", b"  ", b"// note\n", b"\n\n\n",
                       b"/* c */", b"/* multi\nline */", b"//\r\n", b"/**/", b"/* a **/",
                       b"\n" * 20, b"// \x82\xa0\n", b"/* \x82\x2a */"])


def separator(rng):
    """Something that ends a word or number: blanks or a comma, with comments among them."""
    if rng.random() < 0.05:
        return blank(rng)  # which may not end it
    return rng.choice([b" ", b",", b"\n", b" /* c */ ", b"\r\n", b" // n\n", b",,", b"\t"])


def long_token(rng):
    n = rng.choice([255, 256, 257, 258, 300, 513])
    body = bytearray(b"w" * n)
    if rng.random() < 0.5:
        at = rng.randrange(n)
        body[at:at + 2] = sjis_char(rng)
    if rng.random() < 0.3:
        body[-1] = rng.choice(LEADS)
    return bytes(body[:n])


def long_string(rng):
    n = rng.choice([999, 1000, 1001, 9997, 9998, 9999, 10001])
    return b'"' + b"s" * n + b'"'


def random_tokens(rng, names):
    out = bytearray()
    for _ in range(rng.randrange(1, 120)):
        r = rng.random()
        if r < 0.3:
            out += word(rng, names)
        elif r < 0.4:
            out += number(rng)
        elif r < 0.5:
            out += string(rng, names)
        elif r < 0.7:
            out += rng.choice([b"(", b")", b",", b"{", b"}"])
        elif r < 0.9:
            out += blank(rng)
        elif r < 0.93:
            out += long_token(rng)
        elif r < 0.94:
            out += long_string(rng)
        elif r < 0.96:
            out += bytes([rng.choice([0x1A, 0x00, 0x01, 0x7F, 0xFD, 0xFF, 0x2F, 0x22, 0x0D])])
        else:
            out += bytes([rng.choice(LEADS)])
    return bytes(out)


def arguments(rng, names):
    """Tokens that pass 1 accepts between a command's parentheses, in any form."""
    out = bytearray()
    for _ in range(rng.randrange(30)):
        r = rng.random()
        if r < 0.25:
            out += word(rng, names)
        elif r < 0.4:
            out += number(rng)
        elif r < 0.5:
            out += string(rng, names)
        elif r < 0.6:
            out += b","
        elif r < 0.63:
            out += long_token(rng)
        elif r < 0.64:
            out += long_string(rng)
        out += separator(rng)
    return bytes(out)


def statement(rng, names, defined, includes, depth=0, in_section=False):
    r = rng.random()
    sep = lambda: separator(rng).replace(b",", b" ")
    if r < 0.2:
        name = rng.choice(names)
        defined.append(name)
        value = number(rng) if rng.random() < 0.7 else rng.choice(names).encode()
        return rng.choice([b"#define", b"#comm"]) + sep() + name.encode() + sep() + value + b"\n"
    if r < 0.3:
        name = rng.choice(names)
        return b"label" + sep() + b"(" + sep() + name.encode() + sep() + b")\n"
    if r < 0.4:
        return rng.choice(names).encode() + b"(" + arguments(rng, names) + b")" + blank(rng)
    if r < 0.55:
        args = []
        for _ in range(rng.choice([0, 1, 2, 3, 15, 16])):
            a = rng.random()
            if a < 0.3:
                args.append(number(rng))
            elif a < 0.5:
                args.append(string(rng, names) if rng.random() < 0.9 else long_string(rng))
            elif a < 0.6:
                args.append(b"%" + str(rng.randrange(9)).encode())
            else:
                args.append(rng.choice(names).encode())
        joined = b""
        for a in args:
            joined += a + separator(rng)
        return rng.choice(names).encode() + sep() + b"(" + joined + b")\n"
    if r < 0.62:
        which = rng.choice([b"0", b"1", b"5", b"999", b"1000", b"-1", b"3"])
        return b"#mess " + which + sep() + string(rng, names) + b"\n"
    if r < 0.7 and depth < 3:
        inner = b"".join(statement(rng, names, defined, includes, depth + 1, in_section)
                         for _ in range(rng.randrange(4)))
        return b"{\n" + inner + b"}\n"
    if r < 0.8 and depth < 3 and not in_section:
        cond = rng.choice(names).encode() if rng.random() < 0.6 else number(rng)
        a = b"".join(statement(rng, names, defined, includes, depth + 1, True) for _ in range(rng.randrange(3)))
        b = b"".join(statement(rng, names, defined, includes, depth + 1, True) for _ in range(rng.randrange(3)))
        if rng.random() < 0.2:
            b += random_tokens(rng, names).replace(b"#e", b"e").replace(b"#i", b"i").replace(b"\x1a", b"")
        text = b"#if " + cond + b"\n" + a
        if rng.random() < 0.6:
            text += b"#else\n" + b
        return text + b"#endif\n"
    if r < 0.85 and includes:
        return b'#include "' + rng.choice(includes).encode() + b'"\n'
    return blank(rng)


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.randrange(1, 4)):
        if not data:
            break
        at = rng.randrange(len(data))
        r = rng.random()
        if r < 0.3:
            del data[at]
        elif r < 0.6:
            data[at:at] = rng.choice([b"{", b"}", b"(", b")", b'"', b"/", b"\x1a", b"\r", bytes([rng.choice(LEADS)])])
        else:
            data[at] = rng.randrange(256)
    return bytes(data)


def valid_script(rng, names, includes):
    defined = []
    head = b"#comm F 1\n#comm G 2\n#comm SAY 3\n#define A 1\n#define Z 0\n"
    body = b"".join(statement(rng, names, defined, includes) for _ in range(rng.randrange(1, 30)))
    return head + body


NAMES = ["F", "G", "SAY", "A", "Z", "X", "start", "s1", "s2", "loop", "k_1", "V", "undefined_w"]


def make_case(kind, seed):
    """The files of one case, by name."""
    rng = random.Random(seed)
    files = {}
    if kind == "tokens":
        r = rng.random()
        if r < 0.3:
            files["main.scr"] = random_tokens(rng, NAMES)
        elif r < 0.65:
            # In a skipped section, every token but the directives is dropped.
            tokens = random_tokens(rng, NAMES).replace(b"#e", b"e").replace(b"#i", b"i")
            files["main.scr"] = b"#comm F 1\n#if 0\n" + tokens + b"\n#endif\nF(1)\n"
        else:
            files["main.scr"] = b"#comm F 1\n" + b"".join(
                b"F(" + arguments(rng, NAMES) + b")" + blank(rng) for _ in range(rng.randrange(1, 6)))
        if rng.random() < 0.2:
            files["main.scr"] += bytes([rng.choice(LEADS)])
        if rng.random() < 0.3:
            files["inc.scr"] = random_tokens(rng, NAMES)
            files["main.scr"] = b'#include "inc.scr"\n' + files["main.scr"]
    elif kind == "valid":
        includes = ["inc.scr"] if rng.random() < 0.3 else []
        files["main.scr"] = valid_script(rng, NAMES, includes)
        for name in includes:
            files[name] = valid_script(rng, NAMES, [])
        if rng.random() < 0.15:
            files["main.scr"] = mutate(rng, files["main.scr"])
        if rng.random() < 0.2:
            files["main.scr"] = files["main.scr"].replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    elif kind == "includes":
        pool = ["a.scr", "b.scr", "c.scr", "main.scr", "missing.scr", "mf_label.h", "COURCE.DAT",
                "COURCE.STR", "out.bin", "sub", "a.scr", "/dev/null"]
        for name in ["a.scr", "b.scr", "c.scr"]:
            if rng.random() < 0.8:
                body = valid_script(rng, NAMES, [p for p in pool if p != name or rng.random() < 0.1])
                tail = rng.choice([b"", b"", bytes([rng.choice(LEADS)]), b"x" + bytes([rng.choice(LEADS)]),
                                   b"/* open", b"// open", b"F(1", b"word", b"\x1a rest"])
                files[name] = (body if rng.random() < 0.7 else random_tokens(rng, NAMES)) + tail
        files["main.scr"] = valid_script(rng, NAMES, pool)
        if rng.random() < 0.5:
            files["COURCE.DAT"] = b"#comm F 1\nF(7)\n"
            files["COURCE.STR"] = b"F(8)\n"
        if rng.random() < 0.3:
            files["mf_label.h"] = b"F(9)\n"
        if rng.random() < 0.2:
            files["out.bin"] = b"F(1)\n"
        if rng.random() < 0.2:
            files["sub/"] = b""
    elif kind == "lines":
        body = bytearray(b"#comm F 1\n")
        open_if = False
        for n in range(rng.randrange(1, 40)):
            r = rng.random()
            if r < 0.35:
                body += b"#define D%d %d" % (n, n)
            elif r < 0.55:
                body += b"label(L%d)" % n
            elif r < 0.65:
                body += b"#endif" if open_if else b"#if %d" % rng.randrange(2)
                open_if = not open_if
            else:
                body += b"F(" + rng.choice([b"1", b"U%d" % n, b"D%d" % n, b"L%d" % n]) + b")"
            body += rng.choice([b"\n", b"\r\n", b" // c\n"]) * rng.randrange(21)
            body += rng.choice([b"\n", b" "])
        if open_if:
            body += b"\n#endif\n"
        files["main.scr"] = bytes(body)
    else:  # branches
        body = bytearray(b"#comm F 1\n#comm G 2\n#define X 1\n")
        for _ in range(rng.randrange(1, 8)):
            r = rng.random()
            name = rng.choice(["X", "Y", "W"])
            if r < 0.3:
                body += b"{\n#if " + name.encode() + b"\n{\nF(1)\n}\n#else\nG(2)\n#endif\n"
                body += b"#define " + name.encode() + b" " + rng.choice([b"0", b"1", b"2"]) + b"\n}\n"
            elif r < 0.5:
                body += b"#if " + name.encode() + b"\nF(" + name.encode() + b")\n#endif\n"
            elif r < 0.6:
                body += b"#define " + name.encode() + b" " + rng.choice([b"0", b"1"]) + b"\n"
            elif r < 0.7:
                body += b'F("' + b"w" * rng.choice([256, 257, 258]) + b'")\n' + b"w" * 257 + b"(1)\n"
            else:
                body += statement(rng, ["X", "Y", "W", "F", "G"], [], [])
        files["main.scr"] = bytes(body)
    return files


def write_case(folder, files):
    os.makedirs(folder)
    for name, data in files.items():
        path = os.path.join(folder, name)
        if name.endswith("/"):
            os.makedirs(path, exist_ok=True)
        else:
            with open(path, "wb") as f:
                f.write(data)


def run(binary, folder):
    try:
        done = subprocess.run([binary, "main.scr", "out.bin"], cwd=folder, capture_output=True, timeout=60)
        seen = {"status": done.returncode, "stdout": done.stdout, "stderr": done.stderr}
    except subprocess.TimeoutExpired:
        seen = {"status": "timeout"}
    for name in OUTPUTS:
        path = os.path.join(folder, name)
        seen[name] = open(path, "rb").read() if os.path.isfile(path) else None
    return seen


def one_case(args, kind, number):
    seed = args.seed * 1000003 + number
    files = make_case(kind, seed)
    base = tempfile.mkdtemp(prefix="spdiff-")
    try:
        results = []
        for side, binary in (("old", args.old), ("new", args.new)):
            folder = os.path.join(base, side)
            write_case(folder, files)
            results.append(run(binary, folder))
        old, new = results
        differs = [what for what in old if old[what] != new.get(what)]
        if differs and args.keep:
            keep = os.path.join(args.keep, "%s-%d" % (kind, number))
            shutil.rmtree(keep, ignore_errors=True)
            write_case(keep, files)
        pass2 = old.get("COURCE.DAT") is not None
        return kind, number, differs, pass2, old["status"]
    finally:
        shutil.rmtree(base, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--new", required=True)
    parser.add_argument("--old", required=True)
    parser.add_argument("--count", type=int, default=1000, help="cases of each kind")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    parser.add_argument("--kind", nargs="+", default=["tokens", "valid", "includes", "branches", "lines"])
    parser.add_argument("--keep")
    args = parser.parse_args()
    args.new = os.path.abspath(args.new)
    args.old = os.path.abspath(args.old)
    if args.keep:
        args.keep = os.path.abspath(args.keep)
    stats = {}
    failures = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = [pool.submit(one_case, args, kind, n) for kind in args.kind for n in range(args.count)]
        for job in concurrent.futures.as_completed(jobs):
            kind, number, differs, pass2, status = job.result()
            s = stats.setdefault(kind, {"cases": 0, "pass 2": 0, "status 0": 0, "differ": 0})
            s["cases"] += 1
            s["pass 2"] += pass2
            s["status 0"] += status == 0
            if differs:
                s["differ"] += 1
                failures.append((kind, number, differs))
    for kind, s in sorted(stats.items()):
        print("%-9s %6d cases, %6d reached pass 2, %6d status 0, %d differ"
              % (kind, s["cases"], s["pass 2"], s["status 0"], s["differ"]))
    for kind, number, differs in sorted(failures)[:20]:
        print("DIFFERS %s %d: %s" % (kind, number, ", ".join(differs)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
