#include "table_build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include "textbake_io.h"

namespace fs = std::filesystem;

namespace {

std::string read_all(std::FILE* file) {
    std::string text;
    std::rewind(file);
    for (int ch; (ch = std::fgetc(file)) != EOF;) text += static_cast<char>(ch);
    return text;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string READ_ERROR = "\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x83\x47\x83\x89\x81\x5b";  // sjis: 読み込みエラー
const std::string COUNT_0 = "\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x82\xcd" "0"  // sjis: メッセージは0
                            "\x8c\xc2\x82\xc5\x82\xb7\x81\x42\n";                    // sjis: 個です。\n

// Failures of the files themselves, which no end-to-end case can bring about on every host.
class TableBuildTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("textbake-test-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        state = std::make_unique<BakeState>();
        state->console = std::tmpfile();
        ASSERT_NE(state->console, nullptr);
    }
    void TearDown() override {
        std::fclose(state->console);
        fs::remove_all(dir);
    }
    std::string console() { return read_all(state->console); }
    void write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path dir;
    std::unique_ptr<BakeState> state;
};

// Needs a file that opens and then fails to read: Linux's view of the process's own memory
// fails at address 0.
TEST_F(TableBuildTest, ReadErrorEndsEachPassAndFailsTheBuild) {
    const char* unreadable = "/proc/self/mem";
    if (!fs::exists(unreadable)) GTEST_SKIP() << "no file that fails to read";
    fs::path out = dir / "a.bin";
    ASSERT_EQ(build_message_table(*state, unreadable, out.string().c_str()), 0);
    EXPECT_EQ(console(), READ_ERROR + COUNT_0 + READ_ERROR);
    EXPECT_EQ(read_file(out), std::string("\x10\x27\0\0", 4) + std::string(40000, '\0'));
}

TEST_F(TableBuildTest, FailedWriteIsReportedOnceAndFailsTheBuild) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no device that refuses writes";
    write(dir / "a.mes", "00001:\"" + std::string(300000, 'a') + "\"");
    ASSERT_EQ(build_message_table(*state, (dir / "a.mes").string().c_str(), "/dev/full"), 0);
    EXPECT_EQ(console(), "CAN NOT WRITE FILE!!\n");
}

TEST_F(TableBuildTest, WriteFailureShowingOnlyAtCloseIsReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no device that refuses writes";
    state->table = create_table("/dev/full");
    ASSERT_NE(state->table, nullptr);
    const unsigned char bytes[4] = {1, 2, 3, 4};
    write_table(*state, bytes, sizeof bytes);
    EXPECT_FALSE(state->write_failed) << "the bytes are still buffered";
    close_table(*state);
    EXPECT_TRUE(state->write_failed);
    EXPECT_EQ(console(), "CAN NOT WRITE FILE!!\n");
}

TEST_F(TableBuildTest, OutputThatIsTheInputUnderAnotherNameIsRefused) {
    const std::string source = "00001:\"a\"";
    write(dir / "a.mes", source);
    std::error_code no_link;
    fs::create_hard_link(dir / "a.mes", dir / "link.mes", no_link);
    for (fs::path other : {dir / "." / "a.mes", dir / "link.mes"}) {
        if (!fs::exists(other)) continue;
        SCOPED_TRACE(other.string());
        EXPECT_TRUE(same_file((dir / "a.mes").string().c_str(), other.string().c_str()));
        EXPECT_EQ(build_message_table(*state, (dir / "a.mes").string().c_str(), other.string().c_str()), 0);
        EXPECT_EQ(read_file(dir / "a.mes"), source);
    }
    EXPECT_EQ(console(), "CAN NOT CREATE FILE!!\n" + std::string(no_link ? "" : "CAN NOT CREATE FILE!!\n"));
    EXPECT_FALSE(same_file((dir / "a.mes").string().c_str(), (dir / "new.bin").string().c_str()));
}

struct Built {
    int result;
    std::string console;
    std::string table;
};


// Builds the table of dir / "a.mes" with one read or with two, in a fresh state each time. With
// old_table, the table's file holds those bytes before the build and the one read writes over
// them in place; otherwise it does not exist.
Built build_from(const fs::path& dir, bool one_read, const std::string* old_table = nullptr) {
    fs::path in = dir / "a.mes", out = dir / (one_read ? "one.bin" : "two.bin");
    fs::remove(out);
    if (old_table) std::ofstream(out, std::ios::binary) << *old_table;
    auto state = std::make_unique<BakeState>();
    state->one_read = one_read;
    state->in_place = old_table != nullptr;
    state->console = std::tmpfile();
    int result = build_message_table(*state, in.string().c_str(), out.string().c_str());
    Built built{result, read_all(state->console), read_file(out)};
    std::fclose(state->console);
    return built;
}

// Sources of a few chunks made of the pieces the grammar treats apart, with the sequences that
// straddle a chunk boundary put right on one.
std::vector<std::string> generated_sources() {
    const std::vector<std::string> pieces = {
        "\r\n00001:\r\n// MES(1)\r\n\"", "\"", "/", "*", ":", "\\", "n", "\r\n", "00012:", "123456:",
        "/*", "*/", "\\n", "\x83\x5cn", "\x82\xa0\x82\xa2", "abc", "99999:"};
    const std::vector<std::string> straddling = {"\\n", "\"", "/*", "*/", "//", "\r\n", "00042:"};
    std::mt19937 rng(11);
    // A backslash-n split by the boundary inside a string, then a string whose offset counts it.
    std::string split = "00001:\"" + std::string(CHUNK_SIZE - 8, 'a') + "\\n\"00002:\"b\"";
    std::vector<std::string> sources = {"", std::string(CHUNK_SIZE, 'a'), "00001:\"" + std::string(CHUNK_SIZE, 'b'),
                                        split};
    for (int round = 0; round < 8; ++round) {
        std::string source;
        std::size_t size = CHUNK_SIZE * (1 + round % 3) + rng() % 5000;
        while (source.size() < size) source += pieces[rng() % pieces.size()];
        const std::string& at_cut = straddling[round % straddling.size()];
        source.replace(CHUNK_SIZE - 1, at_cut.size(), at_cut);
        sources.push_back(source);
    }
    return sources;
}

// The one read must give what two reads give: the same table, console and result.
TEST_F(TableBuildTest, OneReadBuildsWhatTwoReadsBuild) {
    for (const std::string& source : generated_sources()) {
        SCOPED_TRACE(source.size());
        std::ofstream(dir / "a.mes", std::ios::binary) << source;
        Built one = build_from(dir, true), two = build_from(dir, false);
        EXPECT_EQ(one.result, two.result);
        EXPECT_EQ(one.console, two.console);
        EXPECT_TRUE(one.table == two.table) << "tables of " << one.table.size() << " and " << two.table.size()
                                            << " bytes differ";
    }
}

// Over an old table, longer or shorter than the new one, the one read leaves exactly what it
// writes into a new file.
TEST_F(TableBuildTest, TableWrittenOverInPlaceHoldsWhatANewOneHolds) {
    const std::vector<std::string> sources = generated_sources();
    for (std::size_t k = 0; k < sources.size(); ++k) {
        SCOPED_TRACE(sources[k].size());
        std::ofstream(dir / "a.mes", std::ios::binary) << sources[k];
        Built fresh = build_from(dir, true);
        for (std::size_t old_size : {std::size_t{0}, std::size_t{100}, fresh.table.size() - 1, fresh.table.size(),
                                     fresh.table.size() + 1, 3 * CHUNK_SIZE + 12345}) {
            SCOPED_TRACE(old_size);
            const std::string old_table(old_size, static_cast<char>(0xA5));
            Built over = build_from(dir, true, &old_table);
            EXPECT_EQ(over.result, fresh.result);
            EXPECT_EQ(over.console, fresh.console);
            EXPECT_TRUE(over.table == fresh.table) << "tables of " << over.table.size() << " and "
                                                   << fresh.table.size() << " bytes differ";
        }
    }
}

// A write that fails part way makes the one read hand over to two reads, which then fail where
// they would have. Files are limited in size to make the writes fail.
TEST_F(TableBuildTest, WriteFailingInTheOneReadGivesWhatTwoReadsGive) {
#ifdef _WIN32
    GTEST_SKIP() << "no file size limit to make writes fail here";
#else
    std::string source;
    for (int k = 1; source.size() < 3 * CHUNK_SIZE; ++k)
        source += "\r\n0000" + std::to_string(k % 10) + ":\r\n// MES\r\n\"" + std::string(k % 300, 'x') + "\"\r\n";
    void (*was)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    for (rlim_t limit : {rlim_t{20000}, rlim_t{100000}, rlim_t{250000}}) {
        SCOPED_TRACE(limit);
        // The source is written before the limit holds.
        std::ofstream(dir / "a.mes", std::ios::binary) << source;
        struct rlimit small = old_limit;
        small.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        // An old table as long as the limit lets it be: written over in place, it must keep
        // nothing of its own.
        const std::string old_table(limit, 'z');
        Built one = build_from(dir, true), two = build_from(dir, false), over = build_from(dir, true, &old_table);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
        EXPECT_EQ(one.result, 0);
        EXPECT_EQ(one.result, two.result);
        EXPECT_EQ(one.console, two.console);
        EXPECT_NE(one.console.find("CAN NOT WRITE FILE!!\n"), std::string::npos);
        EXPECT_TRUE(one.table == two.table);
        EXPECT_EQ(over.result, two.result);
        EXPECT_EQ(over.console, two.console);
        EXPECT_TRUE(over.table == two.table);
    }
    std::signal(SIGXFSZ, was);
#endif
}

}  // namespace
