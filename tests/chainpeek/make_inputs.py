#!/usr/bin/env python3
"""Writes the input files of the chainpeek cases that need made-up images and tables (run once;
the files are committed). The expected outputs are written by hand beside them.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def table(entries, data, count=10000):
    """entries: {number: offset}; every other entry is 0."""
    index = [0] * 10000
    for number, offset in entries.items():
        index[number] = offset
    return struct.pack("<I", count) + struct.pack("<10000I", *index) + data


def image(code, pool, index_words, messages, sizes=None):
    index = struct.pack("<%dH" % len(index_words), *index_words)
    code_size, pool_size, index_size = sizes or (len(code), len(pool), len(index))
    return struct.pack("<3H", code_size, pool_size, index_size) + code + pool + index + messages


def words(*values):
    return struct.pack("<%dH" % len(values), *values)


def write(case, name, data):
    folder = os.path.join(HERE, case, "in")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


CASE = "table_parts_no_source_can_give_back"
write(CASE, "quote.bin", table({1: 0, 2: 11}, b'say "hi"\r\n\0ok\0'))
write(CASE, "backslash_n.bin", table({1: 0, 2: 5}, b"a\\nb\0\x83\x5cn\0"))
write(CASE, "inside.bin", table({1: 0, 2: 2, 3: 6}, b"hello\0x\0"))
write(CASE, "shared.bin", table({3: 6, 5: 6, 6: 6, 8: 6}, b"hello\0x\0"))
write(CASE, "spare.bin", table({1: 2}, b"a\0b\0c\0"))
write(CASE, "open.bin", table({1: 0, 2: 2}, b"a\0bc"))

CASE = "malformed_images_refused"
write(CASE, "empty.bin", b"")
write(CASE, "five_bytes.bin", b"\0\0\0\0\2")
write(CASE, "odd_index.bin", image(b"", b"", [], b"abc", sizes=(0, 0, 3)))
write(CASE, "code_cut.bin", image(b"abcd", b"", [], b"", sizes=(8, 0, 0)))
write(CASE, "index_cut.bin", image(b"", b"", [0xFFFF], b"", sizes=(0, 0, 4)))
write(CASE, "record_past_code.bin", image(words(0x1001, 0, 7, 0x3002, 0, 5), b"", [0xFFFF], b""))
write(CASE, "pool_without_nul.bin", image(b"", b"ab\0cd", [0xFFFF], b""))
write(CASE, "message_past_block.bin", image(b"", b"", [0, 4], b"Yes\0"))
write(CASE, "message_without_nul.bin", image(b"", b"", [0, 4], b"Yes\0No"))

CASE = "malformed_tables_refused"
write(CASE, "short.bin", table({}, b"")[:40003])
write(CASE, "count.bin", table({}, b"", count=9999))
write(CASE, "past.bin", table({1: 0, 7: 9}, b"ab\0"))
write(CASE, "no_data.bin", table({0: 1}, b""))

CASE = "empty_image_and_table"
write(CASE, "empty_script.bin", image(b"", b"", [0xFFFF], b""))
write(CASE, "empty_source.bin", table({}, b""))

CASE = "image_guesses_cut_short_and_shared_texts_given_once"
LONG = b"0123456789" * 5  # 50 bytes at 0: cut at 40
KANA = b"\x82\xa0" * 21  # 42 bytes at 51: cut after 20 characters
FORTY = b"x" * 40  # at 94: shown whole
SPLIT = b"y" * 39 + b"\x88\xa4"  # at 135: the character across byte 40 is left out whole
POOL = LONG + b"\0" + KANA + b"\0" + FORTY + b"\0" + SPLIT + b"\0"
write(CASE, "guesses.bin",
      image(words(0x5001, 0, 0, 51, 94, 135, 7), POOL, [0, 0, 0xFFFF, 4, 0], b"Yes\0No\0"))
