#include <memory>
#include <string>
#include <vector>

#include "textflow_io.h"
#include "textflow_state.h"
#include "textflow_test_support.h"

namespace {

struct ReadLines {
    std::vector<std::string> lines;
    size_t copied = 0;  // lines handed back in the spare buffer
};

ReadLines read_lines(const std::string& bytes, LineEnds ends = LINE_ENDS_READ_LINE) {
    std::filesystem::path path = scratch_dir() / "textflow_read_lines.txt";
    write_all(path, bytes);
    auto in = std::make_unique<InputFile>();
    // The room read_line asks for, and guard bytes after it that it must leave alone.
    constexpr size_t kSpareRoom = kLineMax + kLineSlack, kGuard = 64;
    std::vector<char> spareBytes(kSpareRoom + kGuard, '\x5a');
    char* spare = spareBytes.data();
    ReadLines read;
    EXPECT_TRUE(open_input(*in, path.string()));
    for (;;) {
        Line line = read_line_windowed(*in, spare, kLineMax, ends);
        if (line.size == 0) break;
        read.lines.emplace_back(line.bytes, line.size);
        if (line.bytes == spare) ++read.copied;
    }
    close_input(*in);
    EXPECT_FALSE(in->failed);
    EXPECT_EQ(std::string(spareBytes.begin() + kSpareRoom, spareBytes.end()), std::string(kGuard, '\x5a'))
        << "read_line wrote past the room it asks for";
    return read;
}

// Lines of every length from 1 to 300 bytes, over several buffers: each comes back whole, most
// from the buffer itself and those that straddle a refill as a copy.
TEST(ReadLine, LinesAcrossRefillsComeBackWhole) {
    std::vector<std::string> lines;
    size_t size = 0, straddling = 0;
    for (size_t length = 1; size < 3 * kReadChunk + 1000; length = length % 300 + 1) {
        lines.push_back(std::string(length - 1, static_cast<char>('0' + length % 64)) + "\n");
        if (size / kReadChunk != (size + length - 1) / kReadChunk) ++straddling;
        size += length;
    }
    EXPECT_GT(straddling, 0u);
    for (LineEnds ends : line_ends_at_hand()) {
        ReadLines read = read_lines(joined(lines), ends);
        EXPECT_EQ(read.lines, lines) << "line ends " << ends;
        EXPECT_EQ(read.copied, straddling) << "line ends " << ends;
    }
}

// A line placed so that the refill comes `before` bytes into it, and the pieces it is read in.
struct PieceCase {
    const char* name;
    std::string line;
    size_t before;
    std::vector<std::string> pieces;
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

const std::string kWide = "\x82\x60";

std::string repeat(const std::string& unit, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += unit;
    return out;
}

std::vector<PieceCase> piece_cases() {
    std::string longLine = std::string(3000, 'x') + "\r\n";
    std::string crAtPieceEnd = std::string(1022, 'x') + "\r\n";
    std::string leadAtPieceEnd = "xx" + repeat(kWide, 600) + "\r\n";
    std::string nul = std::string("ab\0cd\0\r\n", 8);
    return {
        {"long_line_in_pieces", longLine, 500,
         {std::string(1023, 'x'), std::string(1023, 'x'), std::string(954, 'x') + "\r\n"}},
        {"cr_at_piece_end_is_last_byte_of_buffer", crAtPieceEnd, 1023, {std::string(1022, 'x'), "\r\n"}},
        {"cr_at_piece_end_after_refill", crAtPieceEnd, 1022, {std::string(1022, 'x'), "\r\n"}},
        {"lead_byte_at_piece_end_is_last_byte_of_buffer", leadAtPieceEnd, 1023,
         {"xx" + repeat(kWide, 510), repeat(kWide, 90) + "\r\n"}},
        {"lf_is_last_byte_of_buffer", "abc\r\n", 5, {"abc\r\n"}},
        {"refill_between_cr_and_lf", "abc\r\n", 4, {"abc\r\n"}},
        {"refill_after_first_byte", "abc\r\n", 1, {"abc\r\n"}},
        {"nul_bytes_across_refill", nul, 3, {nul}},
    };
}

class ReadPieces : public testing::TestWithParam<PieceCase> {};

TEST_P(ReadPieces, AcrossARefill) {
    const PieceCase& c = GetParam();
    std::vector<std::string> expected = filler(kReadChunk - c.before);
    std::string bytes = joined(expected) + c.line + "end\r\n";
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    expected.push_back("end\r\n");
    for (LineEnds ends : line_ends_at_hand()) EXPECT_EQ(read_lines(bytes, ends).lines, expected) << "line ends " << ends;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadPieces, testing::ValuesIn(piece_cases()),
                         [](const testing::TestParamInfo<PieceCase>& info) { return info.param.name; });

// The window search finds the first LF wherever it lies in the window, and none past it, among
// bytes of every other value (those one bit from LF too); the window is followed by more LFs.
TEST(LineEndInWindow, FindsTheFirstLfOfTheWindow) {
    std::vector<LineEnds> wide = line_ends_at_hand();
    wide.erase(wide.begin());
    if (wide.empty()) GTEST_SKIP() << "no wide line-end search on this processor";
    std::vector<unsigned char> bytes(kLineWindow + 64, '\n');
    for (size_t k = 0; k < kLineWindow; ++k) bytes[k] = static_cast<unsigned char>(k % 255 + (k % 255 >= '\n'));
    auto expect_end = [&](size_t at, const char* what) {
        for (LineEnds ends : wide) {
            size_t found = ends == LINE_ENDS_64 ? line_end_in_window_64(bytes.data()) : line_end_in_window_32(bytes.data());
            EXPECT_EQ(found, at) << what << ", line ends " << ends;
        }
    };
    expect_end(kLineWindow, "no LF in the window");
    for (size_t lf = 0; lf < kLineWindow; ++lf) {
        unsigned char was = bytes[lf];
        bytes[lf] = '\n';
        expect_end(lf, ("one LF at " + std::to_string(lf)).c_str());
        size_t second = (lf * 7 + 13) % kLineWindow;
        if (second > lf) {
            unsigned char wasSecond = bytes[second];
            bytes[second] = '\n';
            expect_end(lf, ("LFs at " + std::to_string(lf) + " and " + std::to_string(second)).c_str());
            bytes[second] = wasSecond;
        }
        bytes[lf] = was;
    }
}

}  // namespace
