#include "reader.h"

#include <string>
#include <utility>
#include <vector>

#include "scriptpack_test_support.h"
#include "scriptpack_token_trace.h"

namespace {

using Tokens = std::vector<std::pair<TokenKind, std::string>>;

// Every token up to and including the first TOKEN_EOF.
Tokens tokens_of(const std::string& source, CompilerState* seen = nullptr) {
    TestState t;
    InFile in;
    open_source(in, source);
    Tokens out;
    for (;;) {
        TokenKind kind = next_token(t.st, in, t.token);
        out.emplace_back(kind, t.token);
        if (kind == TOKEN_EOF) break;
    }
    if (seen) *seen = t.st;
    in_close(in);
    return out;
}

TEST(Tokenizer, ClassifiesTokens) {
    struct Case {
        const char* source;
        Tokens expected;
    } cases[] = {
        {"label(start)\n",
         {{TOKEN_WORD, "label"}, {TOKEN_LPAREN, "("}, {TOKEN_WORD, "start"}, {TOKEN_RPAREN, ")"},
          {TOKEN_EOF, ""}}},
        {"- 12 1-2 -5 ", {{TOKEN_NUMBER, "-"}, {TOKEN_NUMBER, "12"}, {TOKEN_NUMBER, "1-2"},
                          {TOKEN_NUMBER, "-5"}, {TOKEN_EOF, ""}}},
        {"%3 12a a-1 \x82\xa0 ", {{TOKEN_WORD, "%3"}, {TOKEN_WORD, "12a"}, {TOKEN_WORD, "a-1"},
                                  {TOKEN_WORD, "\x82\xa0"}, {TOKEN_EOF, ""}}},
        {"{a,\"x y\"}", {{TOKEN_LBRACE, "{"}, {TOKEN_WORD, "a"}, {TOKEN_COMMA, ","},
                         {TOKEN_STRING, "x y"}, {TOKEN_RBRACE, "}"}, {TOKEN_EOF, ""}}},
        // The last word of a file, with nothing after it, comes back as the end of input.
        {"F()\nG", {{TOKEN_WORD, "F"}, {TOKEN_LPAREN, "("}, {TOKEN_RPAREN, ")"}, {TOKEN_EOF, "G"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens_of(c.source), c.expected) << c.source;
}

TEST(Tokenizer, RemovesComments) {
    struct Case {
        const char* source;
        Tokens expected;
    } cases[] = {
        {"FOO(1)// note ) (\nX ", {{TOKEN_WORD, "FOO"}, {TOKEN_LPAREN, "("}, {TOKEN_NUMBER, "1"},
                                   {TOKEN_RPAREN, ")"}, {TOKEN_WORD, "X"}, {TOKEN_EOF, ""}}},
        {"x/* a */y ", {{TOKEN_WORD, "xy"}, {TOKEN_EOF, ""}}},
        {"x /* a */ y ", {{TOKEN_WORD, "x"}, {TOKEN_WORD, "y"}, {TOKEN_EOF, ""}}},
        {"a/*x**/b ", {{TOKEN_WORD, "ab"}, {TOKEN_EOF, ""}}},
        {"\"// /*\" ", {{TOKEN_STRING, "// /*"}, {TOKEN_EOF, ""}}},
        // The byte right after "*/" is not examined for a comment by the same read.
        {"/**///c\nx ", {{TOKEN_NUMBER, ""}, {TOKEN_WORD, "x"}, {TOKEN_EOF, ""}}},
        {"a/* never closed", {{TOKEN_EOF, "a"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens_of(c.source), c.expected) << c.source;
}

TEST(Tokenizer, ShiftJisTrailBytesStayInWords) {
    // Trail bytes 0x7B, 0x7D and 0x5C would otherwise be a brace or a backslash.
    EXPECT_EQ(tokens_of("\x83\x7b\x83\x7d\x83\x5c(1)"),
              (Tokens{{TOKEN_WORD, "\x83\x7b\x83\x7d\x83\x5c"}, {TOKEN_LPAREN, "("},
                      {TOKEN_NUMBER, "1"}, {TOKEN_RPAREN, ")"}, {TOKEN_EOF, ""}}));
}

TEST(Tokenizer, LengthLimitOf257Characters) {
    std::string a256(256, 'a'), a257(257, 'a'), a300(300, 'a');
    CompilerState st;
    EXPECT_EQ(tokens_of(a256 + ")"), (Tokens{{TOKEN_WORD, a256}, {TOKEN_RPAREN, ")"}, {TOKEN_EOF, ""}}));
    // The byte after the 257th is lost, even a parenthesis.
    EXPECT_EQ(tokens_of(a257 + ")x ", &st), (Tokens{{TOKEN_WORD, a257}, {TOKEN_WORD, "x"}, {TOKEN_EOF, ""}}));
    EXPECT_EQ(st.errorFlag, 1);
    EXPECT_EQ(tokens_of(a300 + " "),
              (Tokens{{TOKEN_WORD, a257}, {TOKEN_WORD, std::string(42, 'a')}, {TOKEN_EOF, ""}}));
}

TEST(Tokenizer, ShiftJisStateCarriesIntoTheNextToken) {
    // The token is cut right after a lead byte; the next token starts in the trail position,
    // where "{" is an ordinary byte.
    std::string source = std::string(256, 'a') + "\x82" + "Z{b ";
    CompilerState st;
    Tokens tokens = tokens_of(source, &st);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1], (std::pair<TokenKind, std::string>{TOKEN_WORD, "{b"}));
    EXPECT_EQ(st.sjisTrailPending, 0);
    // A lead byte as the last byte of the input leaves the state set.
    tokens_of("\x82", &st);
    EXPECT_EQ(st.sjisTrailPending, 1);
}

// Each ends the run with its own report: a byte that is not accepted, shown in hex, or a string
// with no closing quote.
TEST(Tokenizer, FatalBytes) {
    struct Case {
        const char* source;
        const char* shown;
    } cases[] = {{"a/b ", "\\(2f\\)"},     {"\x82 x", "\\(20\\)"},
                 {"F(\x7f)", "\\(7f\\)"},   {"F(\"open", "\\(\\)"},
                 {"a\rb ", "\\(d\\)"},      {"/* x */\r y", "\\(d\\)"}};
    for (const Case& c : cases)
        EXPECT_EXIT((console_to_stderr(), tokens_of(c.source)), testing::ExitedWithCode(1),
                    std::string(kReportOnLine1) + ".*" + c.shown + "\n$")
            << c.source;
}

// Every token up to the end of input, with the line count after it and the error flag at the
// end, the source read bufferSize bytes at a time; recording, as pass 1 does, the tokens are
// mostly read ahead.
std::vector<Seen> trace_of(const std::string& source, size_t bufferSize, bool recording = false) {
    TestState t;
    if (recording) recording_start(t.st);
    InFile in;
    open_source(in, source, "trace", bufferSize);
    std::vector<Seen> out;
    for (;;) {
        TokenKind kind = next_token(t.st, in, t.token);
        out.push_back({kind, t.token, t.st.lineNumber, t.st.sjisTrailPending});
        if (kind == TOKEN_EOF) break;
    }
    out.push_back({TOKEN_EOF, "errorFlag", t.st.errorFlag, 0});
    in_close(in);
    recording_drop(t.st);
    return out;
}

// The tokenizer takes runs of bytes straight from the buffer where it can, and reads ahead
// while recording; wherever the buffer ends (at every offset of each token of the short
// sources), and with a buffer of one byte, where no run is ever longer than a byte and nothing
// is read ahead, it must give the same tokens, lines and errors.
TEST(Tokenizer, BufferEndsChangeNothing) {
    const std::string cases[] = {
        "label(start)\n#define A 5 // note\r\nF(1, \"a b\", %2)\r\n",
        "x/* a\r\n b */y z/**/ w /**//* c */ v //x\r\n/**///c\nq ",
        "a/*x**/b a/***/c /* \n\n\n */ d\n/*\r\n*/\r\n\te\r\n ",
        "\"x\ry\" // c\r d\r\n/* \r */ e \"s\r\nt\" \"\" f\r\n",
        "\x83\x7b\x83\x7d\x83\x5c(1) \x82\xa0\x82\xa2 x\x82\x9f{a} \x82/* c */\xa0 \x82" "5 1\x82" "2,",
        std::string(256, 'a') + "\x82" + "Z{b " + std::string(257, 'b') + ")x " + std::string(300, 'c') + " ",
        std::string(256, 'd') + ")" + std::string(257, 'e') + "\n" + std::string(257, 'f') + "\r\n",
        "F(1)\n\"" + std::string(9998, 'q') + "\"\n\"m\nl\r\ns\" x\r\n",
        "a b\x1a c d",
        "F()\r\n\r\nG",
        "x // no line end",
        "a/* never closed",
        "a /* never\r\n closed *",
        "/**/ /**/\n/*a*//*b*/ c /* */\r\n",
        "12 -3 1-2 - %4 a-1 #if{}(),,\t#else\n",
        "#define A 5\n#define name_of_sixteen_b 12345678901234567\n#define B 1{#define C -2)\n",
        "#define D 7 #define E x\r\n#define\tF 1\n#define G 1// c\n#include \"f\" #define H 2 ",
        std::string(14, '\n') + "a" + std::string(15, '\n') + "b // x\r\n /* \n\n */ c" + std::string(16, '\n'),
        "\"" + std::string(254, 's') + "\" \"" + std::string(255, 't') + "\" " + std::string(256, 'u') + " x",
    };
    for (const std::string& source : cases) {
        std::vector<Seen> plain = trace_of(source, 1);
        std::vector<size_t> sizes = {300, 65536};
        for (size_t size = 2; size <= 70 && size <= source.size() + 1; ++size) sizes.push_back(size);
        for (size_t size : sizes) {
            EXPECT_EQ(trace_of(source, size), plain) << source << " read " << size << " at a time";
            EXPECT_EQ(trace_of(source, size, true), plain)
                << source << " read " << size << " at a time, recording";
        }
    }
}

TEST(Reader, LinesAndPushBack) {
    TestState t;
    InFile in;
    open_source(in, "/\nx \"a\nb\"\r\ny");
    EXPECT_EQ(read_code_char(t.st, in), '/');  // a lone slash; the line break after it stays unread
    EXPECT_EQ(t.st.lineNumber, 1);
    EXPECT_EQ(next_token(t.st, in, t.token), TOKEN_WORD);
    EXPECT_STREQ(t.token, "x");
    EXPECT_EQ(t.st.lineNumber, 2);
    EXPECT_EQ(next_token(t.st, in, t.token), TOKEN_STRING);
    EXPECT_STREQ(t.token, "a\nb");
    EXPECT_EQ(t.st.lineNumber, 3);
    unread_char(t.st, '\n', in);
    EXPECT_EQ(t.st.lineNumber, 2);
    EXPECT_EQ(read_char(t.st, in), '\n');
    EXPECT_EQ(read_char(t.st, in), '\n');  // CR LF
    EXPECT_EQ(t.st.lineNumber, 4);
    in_close(in);
}

TEST(Reader, QuotedBodyLimit) {
    TestState t;
    InFile in;
    open_source(in, "\"" + std::string(9998, 'q') + "\"");
    EXPECT_EQ(next_token(t.st, in, t.token), TOKEN_STRING);
    EXPECT_EQ(std::string(t.token).size(), 9998u);
    in_close(in);
    EXPECT_EXIT((console_to_stderr(), tokens_of("\"" + std::string(9999, 'q') + "\"")),
                testing::ExitedWithCode(1), std::string(kReportOnLine1) + ".*\\(\\)\n$");
}

TEST(Reader, ReadErrorIsFatal) {
    std::string path = temp_path("write_only");
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    std::fputs("unreadable", fp);
    EXPECT_EXIT(
        {
            TestState t;
            InFile in;
            in_attach(in, fp, true);
            console_to_stderr();
            next_token(t.st, in, t.token);
        },
        testing::ExitedWithCode(1), std::string(kReportOnLine1) + ".*\\(ffffffff\\)\n$");
    std::fclose(fp);
}

TEST(TextHelpers, DigitsTabsAndNumbers) {
    EXPECT_TRUE(is_all_digits(""));
    EXPECT_TRUE(is_all_digits("0123456789"));
    EXPECT_FALSE(is_all_digits("12a"));
    EXPECT_FALSE(is_all_digits("1\xb2"));
    char text[] = "a\tb\t";
    strip_tabs(text);
    EXPECT_STREQ(text, "ab");
    struct Case {
        const char* text;
        uint16_t value;
    } cases[] = {{"12", 12}, {"12-3", 12}, {"-", 0}, {"--4", 0}, {"-1", 0xFFFF},
                 {"65539", 3}, {"-32768", 0x8000}};
    for (const Case& c : cases) EXPECT_EQ(number_value(c.text), c.value) << c.text;
    // Very long numbers keep the low 16 bits of their value, without overflow.
    EXPECT_EQ(number_value("1000000000000000000000"), static_cast<uint16_t>(0));  // 10^21 = 2^21 * 5^21
}

}  // namespace
