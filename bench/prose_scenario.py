#!/usr/bin/env python3
"""Writes a scenario of about SIZE megabytes made of real Japanese prose: the plain-text manual
of a Debian documentation package, taken with `apt-get download` when this runs, converted to
code page 932 with its ASCII spaces, half-width digits and Latin words as they stand, and laid
out as a scenario's speaker lines, narration, empty and comment lines (CR LF).

usage: prose_scenario.py OUT SIZE_MB [--cache DIR]
    --cache  where the package is downloaded (and found again on the next run); default: OUT's
             directory. Exits 1, saying why, when the package cannot be had.
"""
import argparse
import glob
import io
import gzip
import os
import random
import re
import subprocess
import sys
import tarfile

PACKAGE = "debian-reference-ja"
MEMBER = "usr/share/debian-reference/debian-reference.ja.txt.gz"
NAMES = ["ミナト", "カイ", "アヤメ", "ソラ", "先生", "管理者"]


def fail(message):
    sys.exit("prose_scenario.py: %s" % message)


def download(cache):
    """The package's .deb in `cache`, downloaded unless one is there already."""
    found = sorted(glob.glob(os.path.join(cache, PACKAGE + "_*.deb")))
    if found:
        return found[-1]
    for attempt in ("download", "update"):
        if attempt == "update":
            # An old or missing package list is the usual reason a download fails.
            subprocess.run(["apt-get", "update", "-q"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
        try:
            done = subprocess.run(["apt-get", "download", PACKAGE], cwd=cache,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        except OSError as error:
            fail("cannot run apt-get to download %s: %s" % (PACKAGE, error))
        found = sorted(glob.glob(os.path.join(cache, PACKAGE + "_*.deb")))
        if done.returncode == 0 and found:
            return found[-1]
    said = done.stderr.strip().splitlines()
    fail("the package %s cannot be had (apt-get download: %s)" % (PACKAGE, said[-1] if said else "failed"))


def manual_text(deb):
    """The manual's text, taken out of the package's data archive with dpkg-deb."""
    try:
        tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE, check=True)
    except (OSError, subprocess.CalledProcessError) as error:
        fail("cannot open %s: %s" % (deb, error))
    with tarfile.open(fileobj=io.BytesIO(tar.stdout)) as archive:
        for member in archive.getmembers():
            if member.name.lstrip("./") == MEMBER:
                return gzip.decompress(archive.extractfile(member).read()).decode("utf-8")
    fail("%s holds no %s" % (deb, MEMBER))


def japanese_share(text):
    return sum(ord(c) > 0x7F for c in text) / max(len(text), 1)


def join_wrapped(lines):
    """Joins the lines of a paragraph as the text was typed: Japanese runs on, words get a space."""
    text = ""
    for line in lines:
        line = line.strip()
        if text and (text[-1] < "\x80" or line[0] < "\x80"):
            text += " "
        text += line
    return text


def prose_and_headings(manual):
    """The manual's sentences of Japanese prose, and its numbered section headings."""
    sentences, headings = [], []
    for block in re.split(r"\n\s*\n", manual):
        lines = [line for line in block.split("\n") if line.strip()]
        if not lines:
            continue
        if len(lines) == 1 and re.match(r"\d+(\.\d+)*\. \S", lines[0]):
            headings.append(lines[0].strip())
            continue
        text = re.sub(r"(^|\s)\* ", " ", join_wrapped(lines))  # list bullets
        if japanese_share(text) < 0.3:
            continue  # commands, tables of options, addresses
        for sentence in re.findall(r"[^。]*。?", text):
            # Not the contents' lists of section numbers, nor sentences no writer puts on a line.
            # Nor one whose first byte would make a narration line a comment line.
            sentence = sentence.strip()
            if (sentence and len(sentence) <= 250 and len(re.findall(r"\d\. ", sentence)) < 3
                    and not re.match(r"[a-z*{}=※]", sentence)):
                sentences.append(sentence)
    return sentences, headings


def to_cp932(text):
    # A double quote would end textbake's string: writers put none in message text.
    text = text.replace('"', "'").replace("\t", " ").strip()
    return text.encode("cp932", errors="ignore")


def scenario_lines(rng, sentences, headings):
    """Lines in a scenario's shares: speakers 45%, narration 35%, empty 8%, comments 12%."""
    speech = [to_cp932(s) for s in sentences]
    names = [n.encode("cp932") for n in NAMES]
    marks = ("「".encode("cp932"), "」".encode("cp932"))
    heads = [to_cp932(h) for h in headings]
    at = 0
    label = 0
    while True:
        kind = rng.random()
        if kind < 0.45:
            text = speech[at % len(speech)]
            at += 1
            yield b"\t//" + rng.choice(names) + b"//" + marks[0] + text + marks[1]
        elif kind < 0.8:
            count = rng.choice((1, 1, 2))
            yield b"".join(speech[(at + i) % len(speech)] for i in range(count))
            at += count
        elif kind < 0.88:
            yield b""
        elif kind < 0.94:
            label += 1
            yield b"\tlabel scene_%d" % label
        else:
            yield b"== " + heads[rng.randrange(len(heads))]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("size_mb", type=float)
    parser.add_argument("--cache")
    args = parser.parse_args()
    cache = args.cache or os.path.dirname(os.path.abspath(args.out))
    deb = download(cache)
    sentences, headings = prose_and_headings(manual_text(deb))
    if not sentences or not headings:
        fail("%s has no Japanese prose in the expected layout" % os.path.basename(deb))
    size = int(args.size_mb * 1000000)
    rng = random.Random(19)
    written = 0
    with open(args.out, "wb") as f:
        chunk = []
        for line in scenario_lines(rng, sentences, headings):
            chunk.append(line + b"\r\n")
            written += len(line) + 2
            if len(chunk) == 4096 or written >= size:
                f.write(b"".join(chunk))
                chunk = []
            if written >= size:
                break
    print("%s: %.1f MB of scenario from %s" % (args.out, written / 1e6, os.path.basename(deb)))


if __name__ == "__main__":
    main()
