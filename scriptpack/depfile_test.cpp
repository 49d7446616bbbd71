/*
 * Checks the dependency file from its parts up: the escaping of one name, the whole rule with
 * absolute names, and the end of the run when the file cannot be written. The first two work on
 * strings alone, while the last sets the environment variable that write_depfile reads.
 */
#include "depfile.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "scriptpack_test_support.h"

namespace {

TEST(Depfile, EscapesWhatMakeAndNinjaWouldReadOtherwise) {
    struct Case {
        const char* name;
        const char* escaped;
    } cases[] = {
        {"plain.scr", "plain.scr"},
        {"my part.scr", "my\\ part.scr"},
        {"a$b", "a$$b"},
        {"#x#", "\\#x\\#"},
        {"C:\\games\\ev.scr", "C:\\games\\ev.scr"},  // backslashes before other bytes stay
        {"\x83\x5c.scr", "\x83\x5c.scr"},            // raw bytes pass through
    };
    for (const Case& c : cases) EXPECT_EQ(depfile_escape(c.name), c.escaped) << c.name;
}

TEST(Depfile, RuleNamesEveryFileAbsolute) {
    std::string here = std::filesystem::current_path().string() + "/";
    std::string rule;
    ASSERT_TRUE(depfile_rule("out.bin", {"main.scr", "inc/a b.scr", "/abs/c.scr"}, rule));
    EXPECT_EQ(rule, here + "out.bin: " + here + "main.scr " + here + "inc/a\\ b.scr /abs/c.scr\n");
    // Without prerequisites the line feed comes straight after the colon, with no space between.
    ASSERT_TRUE(depfile_rule("/o/x.bin", {}, rule));
    EXPECT_EQ(rule, "/o/x.bin:\n");
}

TEST(DepfileDeathTest, AFailedWriteEndsTheRun) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
    TestState t;
    t.st.inputNames = {"main.scr"};
    // On /dev/full opening works and writing fails, so the run gets past the open check to the
    // write error.
    setenv(kDepfileVariable, "/dev/full", 1);
    // The write fails on the rule's first byte, the '/' of the image's absolute name.
    EXPECT_EXIT((console_to_stderr(), write_depfile(t.st, "out.bin", {})), testing::ExitedWithCode(1),
                std::string(kReportOnLine1) + ".*\\(2f\\)\n$");
    // The variable belongs to the whole process and would reach later tests.
    unsetenv(kDepfileVariable);
}

}  // namespace
