/*
 * Checks the scope tree and its hash tables through the calls both passes use. Names go in with
 * scope_define and are looked up with scope_lookup, which searches from a scope outward through
 * its parents. Blocks are appended by scope_open_child and taken again in the same order by
 * scope_enter_next. Each tree is built in a fresh TestState, since scopes and nodes live in the
 * arenas of its state record.
 */
#include "scopes.h"

#include <string>
#include <vector>

#include "scriptpack_test_support.h"

namespace {

TEST(Scopes, DuplicateKeepsFirstValue) {
    TestState t;
    Scope* root = scope_new(t.st, nullptr);
    EXPECT_EQ(scope_define(t.st, root, "A", 1), 0);
    EXPECT_EQ(scope_define(t.st, root, "A", 2), -1);
    EXPECT_EQ(scope_lookup(root, "A"), 1);
}

TEST(Scopes, InnerDefinitionShadowsOuter) {
    TestState t;
    Scope* root = scope_new(t.st, nullptr);
    scope_define(t.st, root, "A", 1);
    Scope* block = scope_open_child(t.st, root);
    scope_define(t.st, block, "A", 2);
    // This block defines nothing, so its lookup passes straight on to the enclosing one.
    Scope* nested = scope_open_child(t.st, block);
    EXPECT_EQ(scope_lookup(block, "A"), 2);
    EXPECT_EQ(scope_lookup(nested, "A"), 2);
    EXPECT_EQ(scope_lookup(scope_parent(block), "A"), 1);
    EXPECT_EQ(scope_lookup(nullptr, "A"), kAbsent);
}

TEST(Scopes, ValueFFFFIsNeverFound) {
    TestState t;
    Scope* root = scope_new(t.st, nullptr);
    Scope* block = scope_open_child(t.st, root);
    scope_define(t.st, block, "M", 0xFFFF);
    // The stored value equals kAbsent, so the search goes on to the root, which has no "M" yet.
    EXPECT_EQ(scope_lookup(block, "M"), kAbsent);
    EXPECT_EQ(scope_define(t.st, block, "M", 3), -1);  // it still occupies its place
    scope_define(t.st, root, "M", 5);
    EXPECT_EQ(scope_lookup(block, "M"), 5);
}

// Names are byte strings compared whole: case, prefixes and bytes from 0x80 up all count.
TEST(Scopes, NamesAreDistinctByteStrings) {
    TestState t;
    Scope* root = scope_new(t.st, nullptr);
    // Nine names stay in the scope's single chain, so telling them apart rests on hash, length and
    // bytes, not on buckets.
    const char* names[] = {"b", "abc", "ab", "Label", "label", "z", "\x82\xa0", "\x82\xa1", "a"};
    const uint16_t count = sizeof names / sizeof names[0];
    for (uint16_t i = 0; i < count; ++i)
        ASSERT_EQ(scope_define(t.st, root, names[i], i), 0) << names[i];
    for (uint16_t i = 0; i < count; ++i) EXPECT_EQ(scope_lookup(root, names[i]), i) << names[i];
    for (const char* missing : {"", "A", "abcd", "LABEL", "\x82"})
        EXPECT_EQ(scope_lookup(root, missing), kAbsent);
}

// The table grows as names come in, in whatever order: every name stays found, a second
// definition of any of them is still refused, and one stored with 0xFFFF still hides nothing.
TEST(Scopes, ManyNamesInAnyOrderStayFoundAndUnique) {
    // Enough to grow the table repeatedly: from one chain to 32 buckets once 16 names are in, then
    // doubling up to 8192 once 4096 are in.
    constexpr int kNames = 5000;
    std::vector<std::string> ascending;
    // Starting at 100000 keeps every name the same length, so numeric order is also byte order.
    for (int i = 0; i < kNames; ++i) ascending.push_back("name" + std::to_string(100000 + i));
    std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
    std::vector<std::string> interleaved;
    for (int i = 0; i < kNames / 2; ++i) {
        interleaved.push_back(ascending[i]);
        interleaved.push_back(ascending[kNames - 1 - i]);
    }
    for (const auto* order : {&ascending, &descending, &interleaved}) {
        TestState t;
        Scope* outer = scope_new(t.st, nullptr);
        scope_define(t.st, outer, "name100007", 42);
        Scope* root = scope_open_child(t.st, outer);
        for (size_t i = 0; i < order->size(); ++i) {
            const std::string& name = (*order)[i];
            // The inner entry holds kAbsent, so looking this name up must reach the 42 in the
            // outer scope.
            uint16_t value = name == "name100007" ? kAbsent : static_cast<uint16_t>(i);
            ASSERT_EQ(scope_define(t.st, root, name.c_str(), value), 0) << name;
        }
        for (size_t i = 0; i < order->size(); ++i) {
            const std::string& name = (*order)[i];
            // The refused value 1 must not replace the stored one, which the lookup below
            // confirms.
            EXPECT_EQ(scope_define(t.st, root, name.c_str(), 1), -1) << name;
            uint16_t expected = name == "name100007" ? 42 : static_cast<uint16_t>(i);
            EXPECT_EQ(scope_lookup(root, name.c_str()), expected) << name;
        }
        EXPECT_EQ(scope_lookup(root, "name099999"), kAbsent);
    }
}

// "{ { } } { }" recorded in pass 1 and replayed in pass 2.
TEST(Scopes, ReplayEntersTheRecordedBlocksInOrder) {
    TestState t;
    Scope* root = scope_new(t.st, nullptr);
    Scope* first = scope_open_child(t.st, root);
    Scope* nested = scope_open_child(t.st, first);
    Scope* second = scope_open_child(t.st, root);
    Scope* third = scope_open_child(t.st, root);

    Scope* current = root;
    current = scope_enter_next(current);
    EXPECT_EQ(current, first);
    current = scope_enter_next(current);
    EXPECT_EQ(current, nested);
    EXPECT_EQ(scope_enter_next(current), nullptr);
    // Two closing braces: from nested through first to the root. Entering a block unlinks it from
    // its parent's list but leaves its own parent pointer intact.
    current = scope_parent(scope_parent(current));
    EXPECT_EQ(scope_enter_next(current), second);
    EXPECT_EQ(scope_enter_next(current), third);
    EXPECT_EQ(scope_enter_next(current), nullptr);
    // Entering consumes the list, so a recorded tree can be walked this way only once.
    EXPECT_EQ(root->children, nullptr);
}

}  // namespace
