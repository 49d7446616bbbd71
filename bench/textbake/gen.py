#!/usr/bin/env python3
"""Writes a message source of about SIZE megabytes, laid out as the formatter writes one:
numbered markers, comment lines, and quoted Shift-JIS text of up to five 22-byte lines in CR LF.

usage: gen.py SIZE_MB OUTPUT
"""
import random
import sys

WORDS = ["今日は", "いい天気", "ですね。", "ソフト", "表示", "ゲーム", "冒険者", "「はい」", "どこへ",
         "行くの？", "ＮＭ", "ありがとう", "魔法", "宝箱を", "開けた！", "…"]


def message_lines(rng):
    lines = []
    for _ in range(rng.randint(1, 5)):
        line = b""
        while True:
            word = rng.choice(WORDS).encode("cp932")
            if len(line) + len(word) > 22:
                break
            line += word
        lines.append(line)
    text = b"\r\n".join(lines)
    if rng.random() < 0.1:
        text += b"\\n" + lines[0]
    return text


def main():
    size = int(float(sys.argv[1]) * 1024 * 1024)
    rng = random.Random(1)
    blocks = []
    total = 0
    number = 1
    while total < size:
        block = b"\r\n%05d:\r\n// MES(%d)\r\n" % (number, number)
        if rng.random() < 0.05:
            block += b"// " + "場面が変わる".encode("cp932") + b"\r\n"
        if rng.random() < 0.01:
            block += b"/* " + "メモ：あとで直す".encode("cp932") + b" */\r\n"
        block += b"\"" + message_lines(rng) + b"\"\r\n"
        blocks.append(block)
        total += len(block)
        number = number % 9999 + 1
    with open(sys.argv[2], "wb") as f:
        f.write(b"".join(blocks))


if __name__ == "__main__":
    main()
