#include "token_replay.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "reader.h"
#include "scriptpack_test_support.h"
#include "scriptpack_token_trace.h"

namespace {

// The reference build (SCRIPTPACK_FAST_PATHS off) makes no recording, so there is none to test.
#define SKIP_WITHOUT_RECORDING() \
    if (!kFastPaths) GTEST_SKIP() << "the reference build makes no recording"

struct Passes {
    std::vector<Seen> read, replayed;
    std::string readOutput, replayedOutput;
    bool replay = false;
    size_t recordingBytes = 0;  // in its blocks
};

std::vector<Seen> tokens_to_end(TestState& t, InFile& in) {
    std::vector<Seen> out;
    t.st.lineNumber = 1;
    for (;;) {
        // Both buffers, as handlers use them.
        char* buffer = out.size() % 3 == 2 ? t.value : t.token;
        TokenKind kind = next_token(t.st, in, buffer);
        out.push_back({kind, buffer, t.st.lineNumber});
        if (kind == TOKEN_EOF) return out;
    }
}

// Reads the source while recording it, as pass 1 does, then takes the tokens again from the
// recording if it can be replayed, as pass 2 does; `take` takes each pass's tokens, and the
// console output of each pass is kept.
template <typename Take>
Passes record_and_replay(const std::string& source, const std::string& name, size_t bufferSize, Take take) {
    Passes passes;
    TestState t;
    std::string path = temp_path(name);
    write_bytes(path, source);
    auto run = [&](InFile& in, std::vector<Seen>& seen, std::string& output) {
        testing::internal::CaptureStdout();
        t.st.lineNumber = 1;
        seen = take(t, in);
        output = testing::internal::GetCapturedStdout();
    };
    recording_start(t.st);
    InFile in;
    EXPECT_TRUE(in_open(in, path.c_str(), true, bufferSize));
    recording_opened(t.st, path.c_str(), in);
    run(in, passes.read, passes.readOutput);
    recording_read_whole(t.st, path.c_str(), in);
    in_close(in);
    recording_end_pass1(t.st);
    passes.replay = replay_begin(t.st);
    if (passes.replay) {
        t.st.passNumber = 2;
        InFile unread;
        run(unread, passes.replayed, passes.replayedOutput);
        EXPECT_EQ(t.st.recording.getBlock, t.st.recording.lastBlock);
    }
    passes.recordingBytes = t.st.recording.blockBytes;
    recording_drop(t.st);
    return passes;
}

// Both passes taking every token to the end.
Passes both_passes(const std::string& source, const std::string& name = "replayed") {
    return record_and_replay(source, name, kInBufferSize, tokens_to_end);
}

std::string pass_two(std::string output) {
    for (size_t at; (at = output.find("p(1)")) != std::string::npos;) output[at + 2] = '2';
    return output;
}

// Every token, with its text and the lines counted up to it, and the reports made while
// reading, come back from the recording as reading gave them.
TEST(TokenReplay, GivesWhatReadingGave) {
    SKIP_WITHOUT_RECORDING();
    const std::string cases[] = {
        "label(start)\n#define A 5 // note\r\nF(1, \"a b\", %2)\r\n",
        "x/* a\r\n b */y z/**/ w /**//* c */ v //x\r\n/**///c\nq ",
        "\"x\ry\" // c\r d\r\n/* \r */ e \"s\r\nt\" \"\" f\r\n",
        "\x83\x7b\x83\x7d\x83\x5c(1) \x82\xa0\x82\xa2 x\x82\x9f{a} \x82/* c */\xa0 \x82" "5 1\x82" "2,",
        // Cut tokens, reported again; one ends in a lead byte, whose trail position passes on.
        std::string(256, 'a') + "\x82" + ")Z{b " + std::string(257, 'b') + ")x " + std::string(300, '1') + " ",
        std::string(254, 'd') + " " + std::string(255, 'e') + "\n" + std::string(16, 'f') + " " +
            std::string(17, 'g') + "\r\n",
        "F(1)\n\"" + std::string(9998, 'q') + "\"\n\"m\nl\r\ns\" x\r\n" + std::string("\"a\0b\" ", 6) +
            std::string(20, '\n') + "(",
        std::string(15, '\n') + "a" + std::string(14, '\n') + "{" + std::string(300, '\n') + "b\n",
        "a\n\n\nb\n\n\n\n\n(\n\n)\r\n\r\n\"x\"\n\n12 ",
        "a b\x1a c d",
        "F()\r\n\r\nG",
        "x // no line end",
        "a/* never closed",
        "",
    };
    for (const std::string& source : cases) {
        Passes passes = both_passes(source);
        ASSERT_TRUE(passes.replay) << source;
        EXPECT_EQ(passes.replayed, passes.read) << source;
        EXPECT_EQ(passes.replayedOutput, pass_two(passes.readOutput)) << source;
    }
    EXPECT_NE(both_passes(std::string(257, 'a') + " ").readOutput, "");
}

struct Traced {
    std::vector<Seen> tokens;
    std::string output;
    int trailPending;
    int errorFlag;
    bool operator==(const Traced&) const = default;
};

void PrintTo(const Traced& traced, std::ostream* os) {
    *os << testing::PrintToString(traced.tokens) << " " << testing::PrintToString(traced.output)
        << " trail " << traced.trailPending << " errorFlag " << traced.errorFlag;
}

// Reads the source bufferSize bytes at a time, recording (and so reading ahead) or not.
Traced read_traced(const std::string& source, size_t bufferSize, bool recording) {
    TestState t;
    if (recording) recording_start(t.st);
    InFile in;
    open_source(in, source, "ahead", bufferSize);
    Traced traced;
    testing::internal::CaptureStdout();
    traced.tokens = tokens_to_end(t, in);
    traced.output = testing::internal::GetCapturedStdout();
    traced.trailPending = t.st.sjisTrailPending;
    traced.errorFlag = t.st.errorFlag;
    in_close(in);
    recording_drop(t.st);
    return traced;
}

// Pass 1 reads ahead what lies whole in the buffer: wherever the buffer ends, it gives the
// tokens, lines and reports of reading one token at a time.
TEST(TokenReplay, ReadingAheadGivesWhatReadingGives) {
    SKIP_WITHOUT_RECORDING();
    const std::string cases[] = {
        "label(start)\n#define A 5 // note\r\nF(1, \"a b\", %2)\r\n#include \"x\" y z\n",
        "x/* a\r\n b */y z/**/ w /**//* c */ v //x\r\n/**///c\nq ",
        "\"x\ry\" // c\r d\r\n/* \r */ e \"s\r\nt\" \"\" f\r\n" + std::string("\"a\0b\" 1-2 -", 11),
        "\x83\x7b\x83\x7d\x83\x5c(1) \x82\xa0\x82\xa2 x\x82\x9f{a} \x82/* c */\xa0 \x82" "5 1\x82" "2,",
        std::string(256, 'a') + "\x82" + ")Z{b " + std::string(257, 'b') + ")x " + std::string(300, '1') + " ",
        std::string(253, 'd') + " " + std::string(254, 'e') + "\n" + std::string(255, 'f') + " \"" +
            std::string(254, 'g') + "\" \"" + std::string(255, 'h') + "\"\r\n",
        std::string(14, '\n') + "a" + std::string(15, '\n') + "{" + std::string(13, '\n') + "\"\n\"" +
            std::string(3, '\n') + "b" + std::string(12, ' ') + "//\n\n/*\n\n*/\n\n\n\n\n\n\n\n\n\n\n\n12 ",
        "#include #include \"a\" #include{ #includes #includ x",
        // Numbers that a byte after the first makes words, or that a delimiter ends.
        "12a 1-2-x -- 9\x80 7\xa0z 3{ 4} 56( -7,8\n90\t1",
        "a b\x1a c d",
        // Definitions, of the usual shape and of the shapes next to it.
        "#define A 5\n#define B\t-12-3 x\n#define  C 1\n#define N 1\n#define P Q\n#define S\n5 #define T{6 "
        "#define D 7{#define E 8/* c */#define F 9a #define G "
        "1\x82\xa0 #define #include 1 #define 1 2 #define H\r\n3 #define I 4\r\n#define J 5//c\n"
        "#define " + std::string(16, 'k') + " " + std::string(16, '6') + " #define " +
            std::string(17, 'k') + " 7 #define L " + std::string(17, '8') + "\t#define M 9",
        "F()\r\n\r\nG",
        "x // no line end",
        "a/* never closed",
        "w\x81",
    };
    for (const std::string& source : cases) {
        Traced plain = read_traced(source, 65536, false);
        for (size_t size : {1, 2, 3, 5, 8, 13, 64, 300, 65536})
            EXPECT_EQ(read_traced(source, size, true), plain) << source << " read " << size << " at a time";
    }
}

// Pass 1 as the statement loop runs it, where a token whose text starts with 's' is one that
// pass 2 need not take, and so is every token from "#if" to "#endif", which pass 1 drops in
// runs as in a skipped section: the tokens each pass took, and its console output.
Passes passes_skipping(const std::string& source, size_t bufferSize) {
    return record_and_replay(source, "skipping", bufferSize, [](TestState& t, InFile& in) {
        std::vector<Seen> seen;
        bool first = t.st.passNumber == 1;
        bool section = false;
        for (;;) {
            if (first && section) recording_drop_skipped(t.st);
            RecordMark mark = recording_mark(t.st.recording, t.st.lineNumber);
            TokenKind kind = next_token(t.st, in, t.token);
            seen.push_back({kind, t.token, t.st.lineNumber});
            if (kind == TOKEN_EOF) return seen;
            std::string text = t.token;
            bool dropped = section || text[0] == 's' || text == "#if";
            if (text == "#if" || text == "#endif") section = text == "#if";
            if (first && dropped) recording_skip(t.st, mark);
        }
    });
}

// Pass 2 takes none of such tokens, or some of them (one in a statement that spans a new block
// or holds a cut token); the others come with the lines they always had, the reports as well.
// The recording holds little more than the others. Those dropped in runs pass 1 takes neither.
TEST(TokenReplay, SkippedTokensKeepTheLinesAndReports) {
    SKIP_WITHOUT_RECORDING();
    std::string many;
    for (int i = 0; i < 20000; ++i) many += i % 1000 == 999 ? "x\n" : "s12345 ";
    const std::string cases[] = {
        "a s1 s2 s3 b\n s4\n\n c s5(s6) \"s t\" d",
        "s" + std::string(20, '\n') + "s2 x s3\r\n/* c\n\n */ s4 // c\n" + std::string(14, '\n') + "y",
        "s1 s2 " + std::string(300, 's') + " s3 s4 " + std::string(257, 's') + "\n x s5 s6 s7",
        "s x s y s s z\n",
        "{ s1 s2 s3 }",
        "a #if b ( c ) \"d\" #e\n\nf \"#endif\" g #endif h #if\n\n\n#endif i #if #if j #endif k",
        "x #if " + std::string(300, 'q') + " \"" + std::string(300, 'r') + "\"\n" +
            std::string(20, '\n') + "y \"\" #endif z",
        many,
    };
    for (const std::string& source : cases) {
        for (size_t size : {1, 7, 65536}) {
            Passes passes = passes_skipping(source, size);
            ASSERT_TRUE(passes.replay) << source;
            EXPECT_EQ(passes.replayedOutput, pass_two(passes.readOutput)) << source;
            size_t next = 0;
            bool section = false;
            for (const Seen& seen : passes.read) {
                if (next < passes.replayed.size() && passes.replayed[next] == seen)
                    ++next;
                else
                    EXPECT_TRUE(section || seen.text[0] == 's' || seen.text == "#if")
                        << source << ": " << testing::PrintToString(seen);
                if (seen.text == "#if" || seen.text == "#endif") section = seen.text == "#if";
            }
            EXPECT_EQ(next, passes.replayed.size()) << source;
            // And pass 1 took them as reading gives them, every one that may be a directive too.
            std::vector<Seen> all = read_traced(source, 65536, false).tokens;
            next = 0;
            for (const Seen& seen : all) {
                if (next < passes.read.size() && passes.read[next] == seen)
                    ++next;
                else
                    EXPECT_NE(seen.text[0], '#') << source << ": " << testing::PrintToString(seen);
            }
            EXPECT_EQ(next, passes.read.size()) << source;
        }
    }
    Passes fewer = passes_skipping(many, 65536);
    EXPECT_LT(fewer.replayed.size(), 100u);
    EXPECT_EQ(fewer.recordingBytes, size_t{1} << 16);  // the first block; the source is 140 kB
}

TEST(TokenReplay, PendingTrailByteAtTheEndIsReadAgain) {
    SKIP_WITHOUT_RECORDING();
    EXPECT_FALSE(both_passes("{\n}\nx\x82").replay);
    EXPECT_TRUE(both_passes("{\n}\nx\x82\xa0").replay);
}

// Pass 2 would read another file, or other bytes: the recording is not used.
TEST(TokenReplay, FileChangedBeforePass2IsReadAgain) {
    SKIP_WITHOUT_RECORDING();
    TestState t;
    std::string path = temp_path("changed");
    write_bytes(path, "F(1)\n");
    recording_start(t.st);
    InFile in;
    ASSERT_TRUE(in_open(in, path.c_str(), true));
    recording_opened(t.st, path.c_str(), in);
    tokens_to_end(t, in);
    recording_read_whole(t.st, path.c_str(), in);
    in_close(in);
    recording_end_pass1(t.st);
    write_bytes(path, "F(2)\n");
    auto when = std::filesystem::last_write_time(path);
    std::filesystem::last_write_time(path, when + std::chrono::seconds(2));
    EXPECT_FALSE(replay_begin(t.st));
    EXPECT_EQ(t.st.recording.mode, RECORDING_OFF);
}

TEST(TokenReplay, WorkingFileIsReadAgain) {
    SKIP_WITHOUT_RECORDING();
    TestState t;
    std::string path = temp_path("working");
    write_bytes(path, "F(1)\n");
    t.st.datName = path;
    recording_start(t.st);
    InFile in;
    ASSERT_TRUE(in_open(in, path.c_str(), true));
    recording_opened(t.st, path.c_str(), in);
    EXPECT_EQ(t.st.recording.mode, RECORDING_OFF);
    in_close(in);
}

#ifndef _WIN32
// A device, and a file whose bytes are made as it is read, may not read the same twice.
TEST(TokenReplay, FilesThatMayReadOtherwiseAreReadAgain) {
    SKIP_WITHOUT_RECORDING();
    for (const char* name : {"/dev/null", "/proc/self/stat"}) {
        if (!std::filesystem::exists(name)) continue;
        TestState t;
        recording_start(t.st);
        InFile in;
        ASSERT_TRUE(in_open(in, name, true));
        recording_opened(t.st, name, in);
        for (int c; (c = in_get(in)) != kEof;) {
        }
        recording_read_whole(t.st, name, in);
        EXPECT_EQ(t.st.recording.mode, RECORDING_OFF) << name;
        in_close(in);
    }
}
#endif

// Without a file of that size read, a recording beyond twice the bytes read and a mebibyte
// is dropped.
TEST(TokenReplay, RecordingBeyondItsBoundIsDropped) {
    SKIP_WITHOUT_RECORDING();
    TestState t;
    recording_start(t.st);
    std::string word(100, 'w');
    for (int i = 0; i < 20000 && t.st.recording.mode == RECORDING; ++i)
        record_token(t.st, TOKEN_WORD, word.c_str(), word.size(), 0);
    EXPECT_EQ(t.st.recording.mode, RECORDING_OFF);
    EXPECT_EQ(t.st.recording.firstBlock, nullptr);
}

}  // namespace
