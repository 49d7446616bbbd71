#include "table_build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "file_io.h"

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

}  // namespace
