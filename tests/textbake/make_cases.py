#!/usr/bin/env python3
"""Writes the textbake end-to-end cases into this folder (run once; the files are committed).

Every expected table is put together from the strings each case is built to hold, not from any
scanner: table([(number, produced bytes), ...]) lays out the index and the string data.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CHUNK = 102400

BANNER = b"textchain tools: message table builder\n"
VERSION = b"TEXTBAKE\tVer 1.0\n"
USAGE = VERSION + (b"Usage  : TEXTBAKE -i (inputfilename) -o (outputfilename) -s (indexSize: 1-3)\n"
                   b"example: TEXTBAKE -i input.mes -o out.bin -s 1\n")
INPUT_ERROR = (b"INPUT ERROR !!\n" + BANNER + VERSION +
               b"Usage  : TEXTBAKE -i (inputfilename) -o (outputfilename)\n"
               b"example: TEXTBAKE -i input.bin -o out.c\n")
GOOD_JOB = b"Good Job!!\n"


def count_line(n):
    return "メッセージは{}個です。\n".format(n).encode("cp932")


def names(inp, out):
    return b"Input_name=" + inp.encode() + b"\nouput_name=" + out.encode() + b"\n"


def table(strings):
    """strings: (number or None, produced text without its NUL) in source order."""
    index = [0] * 10000
    data = b""
    for number, text in strings:
        if number is not None and number < 10000:
            index[number] = len(data)
        data += text + b"\0"
    return struct.pack("<I", 10000) + struct.pack("<10000I", *index) + data


def write_case(name, cmd, inputs, outputs=None, stdout=b"", status=None, absent=None):
    folder = os.path.join(HERE, name)
    for sub in ("in", "out"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    with open(os.path.join(folder, "cmd"), "w", newline="\n") as f:
        f.write("".join("textbake " + line + "\n" if line else "textbake\n" for line in cmd))
    for place, files in (("in", inputs), ("out", outputs or {})):
        for file_name, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(folder, place, file_name)), exist_ok=True)
            with open(os.path.join(folder, place, file_name), "wb") as f:
                f.write(data)
    if stdout:
        with open(os.path.join(folder, "stdout"), "wb") as f:
            f.write(stdout)
    if status:
        with open(os.path.join(folder, "status"), "w", newline="\n") as f:
            f.write(" ".join(str(s) for s in status) + "\n")
    if absent:
        with open(os.path.join(folder, "absent"), "w", newline="\n") as f:
            f.write("".join(a + "\n" for a in absent))


def simple_build(name, source, strings, extra=b"", status=None):
    """One build of a.mes into a.bin; extra is printed after the count."""
    out = table(strings)
    stdout = names("a.mes", "a.bin") + count_line(len(strings)) + extra + GOOD_JOB
    write_case(name, ["-i a.mes -o a.bin"], {"a.mes": source}, {"a.bin": out, "a.mes": source},
               stdout, status)


class Source:
    """Builds a source byte by byte, padding with skipped bytes up to exact file offsets."""

    def __init__(self):
        self.data = bytearray()

    def add(self, text):
        self.data += text
        return self

    def pad_to(self, offset, fill=b" "):
        assert len(self.data) <= offset, (len(self.data), offset)
        gap = offset - len(self.data)
        filler = (b"  \r\n" * (gap // 4 + 1))[:gap] if fill == b" " else (fill * gap)[:gap]
        self.data += filler
        return self

    def bytes(self):
        return bytes(self.data)


WORKED = (b"\r\n00001:\r\n// MES(1)\r\n\"Hello\"\r\n\r\n00002:\r\n// MES(2)\r\n\"A\r\nB\"\r\n\r\n"
          b"00005:\r\n// MES(5)\r\n\"x\\ny\"\r\n")
WORKED_TABLE = table([(1, b"Hello"), (2, b"A\r\nB"), (5, b"x\r\ny")])


def command_line_cases():
    assert len(WORKED) == 88 and len(WORKED_TABLE) == 40020
    write_case("usage_without_arguments", [""], {}, {}, BANNER + USAGE + GOOD_JOB, [0])
    write_case("wrong_word_counts_are_input_errors",
               ["-i a.mes", "-i a.mes -o a.bin -x", "-i a.mes -o a.bin -s 1 x", "a.mes"],
               {"a.mes": WORKED}, {}, (INPUT_ERROR + GOOD_JOB) * 4, [1, 1, 1, 1], ["a.bin"])
    built = names("a.mes", "a.bin") + count_line(3) + GOOD_JOB
    write_case("worked_example", ["-i a.mes -o a.bin"], {"a.mes": WORKED},
               {"a.bin": WORKED_TABLE, "a.mes": WORKED}, built)
    spellings = ["-i a.mes -o b1.bin -s 3", "-i a.mes -o b2.bin -s 1", "/I a.mes /O b3.bin",
                 "-input a.mes -output b4.bin", "-x y -i a.mes -o b5.bin", "-S 1 /o b6.bin -I a.mes"]
    write_case("option_spellings_build_the_same_table", spellings, {"a.mes": WORKED},
               {"b%d.bin" % i: WORKED_TABLE for i in range(1, 7)},
               b"".join(names("a.mes", "b%d.bin" % i) + count_line(3) + GOOD_JOB for i in range(1, 7)))
    write_case("names_not_both_given_build_nothing",
               ["-i a.mes -s 1", "-s -i a.mes -o a.bin x", "-o a.bin -i a.mes x -o",
                "-o a.bin x -i a.mes -I", "-i a.mes -x -y"],
               {"a.mes": WORKED}, {}, GOOD_JOB * 5, [1] * 5, ["a.bin"])
    write_case("option_values_are_taken_whatever_they_look_like",
               ["-i a.mes -o -out.bin", "-o /x -o b.bin -i a.mes", "-i a.mes -o c.bin x -s",
                "-i none.mes -i a.mes -o d.bin"],
               {"a.mes": WORKED},
               {"-out.bin": WORKED_TABLE, "b.bin": WORKED_TABLE, "c.bin": WORKED_TABLE,
                "d.bin": WORKED_TABLE},
               b"".join(names("a.mes", o) + count_line(3) + GOOD_JOB
                        for o in ("-out.bin", "b.bin", "c.bin", "d.bin")))
    # Tables left by an earlier build, longer and shorter than the new one: nothing of them stays.
    write_case("table_written_over_an_older_one", ["-i a.mes -o a.bin", "-i a.mes -o b.bin"],
               {"a.mes": WORKED, "a.bin": b"\xa5" * 50000, "b.bin": b"\xa5" * 100},
               {"a.bin": WORKED_TABLE, "b.bin": WORKED_TABLE, "a.mes": WORKED},
               (names("a.mes", "a.bin") + count_line(3) + GOOD_JOB) + (names("a.mes", "b.bin") + count_line(3) + GOOD_JOB))
    write_case("missing_input", ["-i none.mes -o a.bin"], {}, {},
               names("none.mes", "a.bin") + b"CAN NOT OPEN FILE!!\nERROR\n" + GOOD_JOB, [1], ["a.bin"])
    write_case("output_cannot_be_created", ["-i a.mes -o nodir/a.bin"], {"a.mes": WORKED},
               {"a.mes": WORKED},
               names("a.mes", "nodir/a.bin") + b"CAN NOT CREATE FILE!!\nERROR\n" + GOOD_JOB, [1])
    write_case("output_naming_the_input_is_refused", ["-i a.mes -o ./a.mes", "-i ./sub/../a.mes -o a.mes"],
               {"a.mes": WORKED, "sub/.keep": b""}, {"a.mes": WORKED},
               names("a.mes", "./a.mes") + b"CAN NOT CREATE FILE!!\nERROR\n" + GOOD_JOB +
               names("./sub/../a.mes", "a.mes") + b"CAN NOT CREATE FILE!!\nERROR\n" + GOOD_JOB, [1, 1])


def grammar_cases():
    simple_build("empty_source", b"", [])
    simple_build("string_left_open_gets_its_nul", b"00003:\r\n\"abc\r\n",
                 [(3, b"abc\r\n")], b"STRING NOT CLOSED AT END OF FILE!!\n", [1])
    # The string under 12345 stays in the data; only the index has no place for it. The line
    # naming the number comes from pass 1, so it precedes the count.
    out = table([(1, b"a"), (12345, b"b"), (2, b"c")])
    src = b"00001:\"a\"\r\n12345:\r\n\"b\"\r\n00002:\"c\"\r\n"
    write_case("marker_above_index", ["-i a.mes -o a.bin"], {"a.mes": src}, {"a.bin": out},
               names("a.mes", "a.bin") + b"MESSAGE NUMBER 12345 IS OUT OF RANGE!!\n" + count_line(3) +
               GOOD_JOB, [1])
    sjis = "ソ".encode("cp932")  # 83 5C: its trail byte is a backslash
    text = "テスト".encode("cp932")
    src = (b"\r\n00001:\r\n// MES(1)\r\n\"" + text + b"\r\n" + text + b"\"\r\n\r\n00002:\r\n// MES(2)\r\n\"" +
           sjis + b"n" + sjis + b"\"\r\n")
    simple_build("shift_jis_text_kept_byte_for_byte", src,
                 [(1, text + b"\r\n" + text), (2, b"\x83\r\n" + sjis)])


def chunk_cases():
    B = CHUNK
    s = Source().add(b"00001:\"first\"\r\n").pad_to(B - 3).add(b"00002:\"second\"\r\n")
    s.pad_to(2 * B - 5).add(b"00003:\"third\"\r\n")
    assert s.data[2 * B] == ord(":")
    simple_build("marker_across_chunk_boundary", s.bytes(), [(1, b"first"), (2, b"second"), (3, b"third")])

    s = Source().add(b"00001:\"first\"\r\n00002:\"")
    first_len = (B - 1) - len(s.data)
    s.pad_to(B - 1, b"x").add(b"\\ny\\").add(b"\"")
    s.add(b"\r\n00003:\"")
    third_len = (2 * B - 1) - len(s.data)
    s.pad_to(2 * B - 1, b"z").add(b"\\x\"\r\n")
    simple_build("backslash_n_across_chunk_boundary", s.bytes(),
                 [(1, b"first"), (2, b"x" * first_len + b"\r\ny\\"), (3, b"z" * third_len + b"\\x")])

    s = Source().add(b"00001:\"first\"\r\n").pad_to(B - 1).add(b"/* \"hidden\" 00002: */\"after\"\r\n")
    simple_build("slash_star_across_chunk_boundary", s.bytes(), [(1, b"first"), (1, b"after")])

    s = Source().add(b"00001:\"first\"\r\n/* long comment ").pad_to(B - 1, b"c").add(b"*/\"after\"\r\n")
    s.add(b"00002:\r\n/* again ").pad_to(2 * B - 1, b"c").add(b"*// \"no\"\r\n\"yes\"\r\n")
    simple_build("star_slash_across_chunk_boundary", s.bytes(), [(1, b"first"), (1, b"after"), (2, b"yes")])

    s = Source().add(b"00001:\"first\"\r\n").pad_to(B - 1).add(b"// \"hidden\"\r\n\"after\"\r\n")
    simple_build("slash_slash_across_chunk_boundary", s.bytes(), [(1, b"first"), (1, b"after")])

    s = Source().add(b"00001:\"first\"\r\n// comment ").pad_to(B - 1, b"c").add(b"\r\n\"after\"\r\n")
    simple_build("cr_lf_across_chunk_boundary", s.bytes(), [(1, b"first"), (1, b"after")])

    s = Source().add(b"00001:\"first\"\r\n00007:").pad_to(B - 1).add(b"\"starts here\"\r\n")
    simple_build("quote_as_last_byte_of_chunk", s.bytes(), [(1, b"first"), (7, b"starts here")])

    line = "これは長い文章です。".encode("cp932")
    long_text = (line + b"\r\n") * 12000
    s = Source().add(b"00001:\"first\"\r\n00002:\r\n// MES(2)\r\n\"").add(long_text[:-2]).add(b"\"\r\n")
    s.add(b"00003:\"").add(long_text[:100000]).add(b"\\n\"\r\n")
    assert len(s.data) > 2 * B
    simple_build("strings_longer_than_a_chunk", s.bytes(),
                 [(1, b"first"), (2, long_text[:-2]), (3, long_text[:100000] + b"\r\n")])

    inside = b"\"no\" 00009: // x\r\n /* \"no\"\r\n"
    s = Source().add(b"00001:\"first\"\r\n/*").add(inside * 9000).add(b"*/\"after\"\r\n")
    assert len(s.data) > 2 * B
    simple_build("block_comment_spanning_chunks", s.bytes(), [(1, b"first"), (1, b"after")])

    s = Source().add(b"00001:\"first\"\r\n//").add(b"\"no\" 00009: /* \r \n" * 9000).add(b"\r\n\"after\"\r\n")
    assert len(s.data) > B
    simple_build("line_comment_across_chunks", s.bytes(), [(1, b"first"), (1, b"after")])


def main():
    command_line_cases()
    grammar_cases()
    chunk_cases()
    return 0


if __name__ == "__main__":
    sys.exit(main())
