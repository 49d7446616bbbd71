#include "diagnostics.h"

#include <cstdio>
#include <cstdlib>

#include "scriptpack_test_support.h"

namespace {

// Which codes end the run is part of what a script sees (the status, what the outputs hold, the
// reports that follow), and each call site relies on it: one that goes on after report_error
// writes with what it has, one after report_fatal could not.
struct CodeCase {
    ErrorCode code;
    bool fatal;
};

constexpr CodeCase kCodes[] = {
    {ERR_OTHER, true},
    {ERR_SYSTEM_BUG, true},
    {ERR_FILE_OPEN, true},
    {ERR_FILE_READ, true},
    {ERR_FILE_WRITE, true},
    {ERR_SYNTAX, true},
    {ERR_LABEL_DEFINITION, true},
    {ERR_LABEL_TWICE, false},
    {ERR_COMMAND_DEFINITION, true},
    {ERR_COMMAND_TWICE, false},
    {ERR_UNDECODABLE_CODE, true},
    {ERR_NO_CLOSING_QUOTE, true},
    {ERR_COMMAND_UNDEFINED, false},
    {ERR_LABEL_UNDEFINED, false},
    {ERR_STRING_TOO_LONG, false},
    {ERR_TOO_MANY_ARGUMENTS, false},
    {ERR_COMMAND_VALUE, false},
    {ERR_BRACE_COUNT, true},
    {ERR_MESSAGE_NUMBER, false},
    {ERR_MESSAGE_TWICE, false},
    {ERR_MESSAGE_ORDER, true},
    {ERR_END_OF_FILE, true},
};

TEST(ReportDeathTest, FatalCodesEndTheRunTheOthersReturn) {
    for (const CodeCase& c : kCodes) {
        EXPECT_EQ(is_fatal(c.code), c.fatal) << c.code;
        if (c.fatal) {
            EXPECT_EXIT(
                {
                    TestState t;
                    console_to_stderr();
                    report_fatal(t.st, c.code, "shown");
                },
                testing::ExitedWithCode(1), kReportOnLine1)
                << c.code;
        } else {
            // The run goes on after the report, and the error flag makes its status 1 at the end.
            EXPECT_EXIT(
                {
                    TestState t;
                    console_to_stderr();
                    report_error(t.st, c.code, "shown");
                    std::fflush(stdout);
                    std::fputs(t.st.errorFlag == 1 ? "went on, flagged" : "went on", stderr);
                    std::exit(7);
                },
                testing::ExitedWithCode(7), std::string(kReportOnLine1) + ".*went on, flagged$")
                << c.code;
        }
    }
}

}  // namespace
