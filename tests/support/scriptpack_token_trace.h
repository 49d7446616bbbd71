// What a scriptpack unit test sees of one token: its kind and text, the line count after it and
// whether a trail byte is pending, compared whole and printed readably when they differ.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "scriptpack_state.h"

struct Seen {
    TokenKind kind;
    std::string text;
    long long line;        // after the token
    int trailPending = 0;  // sjisTrailPending after the token
    bool operator==(const Seen&) const = default;
};

inline void PrintTo(const Seen& seen, std::ostream* os) {
    *os << "{" << seen.kind << " " << testing::PrintToString(seen.text) << " line " << seen.line
        << (seen.trailPending ? " trail" : "") << "}";
}
