/*
 * Checks the buffered streams by sending small byte strings through real scratch files and
 * comparing what comes out. Input tests repeat with tiny fill sizes, so that a buffer end falls
 * between bytes that belong together. Output tests write through an OutFile and read the file back
 * in binary mode, after the close or while nothing is buffered, since buffered bytes are not yet
 * in the file. The lock test needs a second thread, and the failure test a device that refuses
 * writes.
 */
#include "source_io.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "scriptpack_test_support.h"

namespace {

std::string read_all(const std::string& bytes, bool textMode, size_t bufferSize = kInBufferSize) {
    std::string path = temp_path("io");
    write_bytes(path, bytes);
    InFile in;
    EXPECT_TRUE(in_open(in, path.c_str(), textMode, bufferSize));
    std::string out;
    for (int c; (c = in_get(in)) != kEof;) out += static_cast<char>(c);
    // The end must hold when asked for again: once ended is set, refill returns false without
    // reading the file.
    EXPECT_EQ(in_get(in), kEof);
    in_close(in);
    return out;
}

TEST(SourceIo, TextModeTranslation) {
    struct Case {
        std::string raw, text;
    } cases[] = {
        {"a\r\nb", "a\nb"},
        {"a\rb\r", "a\rb\r"},
        {"a\r\r\nb", "a\r\nb"},
        {std::string("a\x1a") + "b\r\n", "a"},
        {"\r\x1a\n", "\r"},
        // A CR LF pair split across two buffer fills.
        {std::string(65535, 'x') + "\r\ny", std::string(65535, 'x') + "\ny"},
    };
    // Size 1 splits every CR LF pair. At 65536 the long case does: 65535 'x' and the CR fill the
    // buffer, and the LF starts the next fill.
    for (const Case& c : cases)
        for (size_t size : {1, 2, 3, 65536}) EXPECT_EQ(read_all(c.raw, true, size), c.text) << size;
    // Binary mode delivers CR and 0x1A as they are. The literal is in two parts because a hex
    // escape takes in every hex digit that follows, 'b' included.
    EXPECT_EQ(read_all("a\r\n\x1a" "b", false), "a\r\n\x1a" "b");
    EXPECT_EQ(read_all("a\r\n\x1a" "b", false, 1), "a\r\n\x1a" "b");
}

// A byte pushed back right after it was read comes again, whether it stood alone, was made of
// CR LF, or was a lone CR, and wherever the buffer ended.
TEST(SourceIo, PushingBackWhatWasJustRead) {
    for (size_t size : {1, 2, 3, 4, 65536}) {
        std::string path = temp_path("reread");
        write_bytes(path, "a\r\nb\rc");
        InFile in;
        ASSERT_TRUE(in_open(in, path.c_str(), true, size));
        std::string got;
        for (int c; (c = in_get(in)) != kEof;) {
            // A lone CR goes into pushed[], as looking for its LF may already have refilled the
            // buffer. Other bytes step the read position back; for CR LF that lands on the LF,
            // which reads as a line feed by itself.
            in_unget(in, c);
            int again = in_get(in);
            in_unget(in, again);
            in_unget(in, 'z');  // a second byte, read first
            got += static_cast<char>(in_get(in));
            got += static_cast<char>(in_get(in));
        }
        EXPECT_EQ(got, "zaz\nzbz\rzc") << size;
        in_close(in);
    }
}

TEST(SourceIo, TwoBytesOfPushBack) {
    std::string path = temp_path("push");
    write_bytes(path, "xyz");
    InFile in;
    ASSERT_TRUE(in_open(in, path.c_str(), true));
    EXPECT_EQ(in_get(in), 'x');
    // 'b' is not the byte just read, so it cannot be a step back and takes a slot in pushed[]. The
    // slots are read last in, first out.
    in_unget(in, 'b');
    in_unget(in, 'a');
    in_unget(in, kEof);  // ignored
    EXPECT_EQ(in_get(in), 'a');
    EXPECT_EQ(in_get(in), 'b');
    EXPECT_EQ(in_get(in), 'y');
    in_close(in);
}

TEST(SourceIo, DirectoryIsNotOpened) {
    InFile in;
    EXPECT_FALSE(in_open(in, std::filesystem::temp_directory_path().string().c_str(), true));
}

std::string file_bytes(const std::string& path) {
    InFile in;
    if (!in_open(in, path.c_str(), false)) return "(cannot open)";
    std::string got;
    for (int c; (c = in_get(in)) != kEof;) got += static_cast<char>(c);
    in_close(in);
    return got;
}

TEST(SourceIo, TextModeWriteTurnsLineFeedIntoCrLf) {
    std::string path = temp_path("out");
    OutFile out;
    ASSERT_TRUE(out_open(out, path.c_str(), true));
    EXPECT_TRUE(out_write(out, "a\nb\r\n", 5));
    EXPECT_TRUE(out_close(out));
    EXPECT_EQ(file_bytes(path), "a\r\nb\r\r\n");
}

// Line feeds on both sides of the point where the buffer goes out, written whole and in pieces.
TEST(SourceIo, TextModeWriteAcrossBufferEnds) {
    std::string text;
    // The first four sizes are consecutive, so resize adds no 'x' between their line feeds. The
    // first line feed brings the buffer to 65533 + 2 = 65535 bytes; the one byte left cannot hold
    // CR LF, so the second sends the buffer out.
    for (size_t at : {65533, 65534, 65535, 65536, 131069, 131070}) {
        text.resize(at, 'x');
        text += '\n';
    }
    text += "end\n";
    std::string expected;
    for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, text.size()}) {
        std::string path = temp_path("across");
        OutFile out;
        ASSERT_TRUE(out_open(out, path.c_str(), true));
        for (size_t at = 0; at < text.size(); at += piece)
            EXPECT_TRUE(out_write(out, text.data() + at, std::min(piece, text.size() - at)));
        EXPECT_TRUE(out_close(out));
        EXPECT_EQ(file_bytes(path), expected) << piece;
    }
}

// The bytes stay until the caller, holding the lock, decides to empty the file.
TEST(SourceIo, LockedOpenEmptiesOnlyWhenAsked) {
    std::string path = temp_path("locked");
    write_bytes(path, "old\r\n");
    OutFile out;
    ASSERT_TRUE(out_open_locked(out, path.c_str(), true));
    EXPECT_EQ(file_bytes(path), "old\r\n");
    // This must come before any write: out_empty refuses while bytes are buffered.
    ASSERT_TRUE(out_empty(out));
    EXPECT_EQ(file_bytes(path), "");
    EXPECT_TRUE(out_write(out, "a\n", 2));
    EXPECT_TRUE(out_close(out));
    EXPECT_EQ(file_bytes(path), "a\r\n");

    std::string missing = temp_path("locked_new");
    std::filesystem::remove(missing);
    ASSERT_TRUE(out_open_locked(out, missing.c_str(), false));
    EXPECT_TRUE(out_close(out));
    EXPECT_TRUE(std::filesystem::exists(missing));

    std::string dir = temp_path("locked_dir");
    std::filesystem::create_directories(dir);
    EXPECT_FALSE(out_open_locked(out, dir.c_str(), false));
}

// A second holder waits until the first one's file is closed, then gets the lock.
TEST(SourceIo, LockedOpenWaitsForTheHolderToClose) {
    std::string path = temp_path("locked_twice");
    OutFile first;
    ASSERT_TRUE(out_open_locked(first, path.c_str(), false));
    std::atomic<bool> released{false};
    bool secondOpened = false, secondWaited = false;
    std::thread second([&] {
        OutFile out;
        secondOpened = out_open_locked(out, path.c_str(), false);
        secondWaited = released.load();
        out_close(out);
    });
    // Time enough for a second holder that did not wait to get through.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Set before the close, because the second thread may get the lock and read the flag before
    // out_close returns here.
    released = true;
    // No ASSERT while the thread runs: its early return would destroy a joinable std::thread,
    // which terminates the process.
    EXPECT_TRUE(out_close(first));
    second.join();
    EXPECT_TRUE(secondOpened);
    EXPECT_TRUE(secondWaited);
}

TEST(SourceIo, FailedWriteIsReportedAtCloseAtTheLatest) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
    OutFile out;
    ASSERT_TRUE(out_open(out, "/dev/full", false));
    EXPECT_TRUE(out_write(out, "\x42rest", 5));  // still buffered
    EXPECT_FALSE(out_close(out));
    EXPECT_EQ(out.failedByte, 0x42);
    // Opening again clears failed and failedByte from the first round.
    ASSERT_TRUE(out_open(out, "/dev/full", false));
    // Twice the buffer size, so out_write must flush after 65535 bytes and meets the failure
    // itself; the close then reports it again.
    std::string big(1 << 17, 'q');
    EXPECT_FALSE(out_write(out, big.data(), big.size()));  // the first flush fails
    EXPECT_EQ(out.failedByte, 'q');
    EXPECT_FALSE(out_close(out));
}

}  // namespace
