#include "scopes.h"

#include <string>
#include <vector>

#include "test_support.h"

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
    EXPECT_EQ(scope_lookup(block, "M"), kAbsent);
    EXPECT_EQ(scope_define(t.st, block, "M", 3), -1);  // it still occupies its place
    scope_define(t.st, root, "M", 5);
    EXPECT_EQ(scope_lookup(block, "M"), 5);
}

TEST(Scopes, NamesCompareAsUnsignedBytes) {
    TestState t;
    Scope* root = scope_new(t.st, nullptr);
    const char* names[] = {"b", "abc", "ab", "Label", "label", "z", "\x82\xa0"};
    for (uint16_t i = 0; i < 7; ++i) ASSERT_EQ(scope_define(t.st, root, names[i], i), 0);
    for (uint16_t i = 0; i < 7; ++i) EXPECT_EQ(scope_lookup(root, names[i]), i) << names[i];
    // "b" is the root; "Label" sorts below every lower-case name, the Shift-JIS name above "z".
    SymbolNode* top = root->symbols;
    EXPECT_STREQ(top->left->name, "abc");
    EXPECT_STREQ(top->left->left->name, "ab");
    EXPECT_STREQ(top->left->left->left->name, "Label");
    EXPECT_STREQ(top->right->name, "label");
    EXPECT_STREQ(top->right->right->name, "z");
    EXPECT_STREQ(top->right->right->right->name, "\x82\xa0");
}

TEST(Scopes, AscendingNamesBuildARightChain) {
    TestState t;
    Scope* root = scope_new(t.st, nullptr);
    std::vector<std::string> names;
    for (char c = 'a'; c <= 'z'; ++c) names.push_back(std::string(1, c));
    for (size_t i = 0; i < names.size(); ++i) scope_define(t.st, root, names[i].c_str(), static_cast<uint16_t>(i));
    int depth = 0;
    for (SymbolNode* n = root->symbols; n; n = n->right, ++depth) EXPECT_EQ(n->left, nullptr);
    EXPECT_EQ(depth, 26);
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(scope_lookup(root, names[i].c_str()), i);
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
    current = scope_parent(scope_parent(current));
    EXPECT_EQ(scope_enter_next(current), second);
    EXPECT_EQ(scope_enter_next(current), third);
    EXPECT_EQ(scope_enter_next(current), nullptr);
    EXPECT_EQ(root->children, nullptr);
}

}  // namespace
