#!/usr/bin/env python3
"""Writes a scenario file of realistic lines (Shift-JIS, CR LF) of about SIZE megabytes.

Usage: gen_scenario.py OUT SIZE_MB
"""
import random
import sys

KANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
KANJI = "港朝海船市場空雨風町道森川山家人声音光影夜昼今日明手目心話"
NAMES = ["ミナト", "カイ", "アヤメ", "ソラ", "先生"]


def sentence(rng, chars):
    text = []
    for i in range(chars):
        text.append(rng.choice(KANJI) if rng.random() < 0.3 else rng.choice(KANA))
        if i % 9 == 8:
            text.append(rng.choice("、。"))
    if rng.random() < 0.2:
        text.insert(rng.randrange(len(text)), "NM")
    return "".join(text) + "。"


def line(rng):
    kind = rng.random()
    if kind < 0.45:
        return "\t//%s//%s%s」" % (rng.choice(NAMES), "「", sentence(rng, rng.randint(8, 70)))
    if kind < 0.8:
        return sentence(rng, rng.randint(8, 60))
    if kind < 0.88:
        return ""
    if kind < 0.94:
        return "\tlabel scene_%d" % rng.randint(1, 999)
    return "== " + sentence(rng, 6)


def main():
    out, size = sys.argv[1], int(float(sys.argv[2]) * 1000000)
    rng = random.Random(4)
    pool = [(line(rng) + "\r\n").encode("cp932") for _ in range(5000)]
    written = 0
    with open(out, "wb") as f:
        while written < size:
            chunk = b"".join(rng.choice(pool) for _ in range(2000))
            f.write(chunk)
            written += len(chunk)


main()
