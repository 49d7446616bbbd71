// The JSON documents read back with a small reader of our own: they must parse, and hold what the
// files hold, each string byte for byte as chainpeek must write it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image_listing.h"
#include "image_reader.h"
#include "table_json.h"
#include "table_reader.h"
#include "chainpeek_test_support.h"

namespace {

struct Json {
    enum Kind { null, boolean, number, string, array, object } kind = null;
    bool flag = false;
    std::uint64_t value = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::string> names;  // of an object's members, whose values are in items

    const Json& operator[](const std::string& key) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == key) return items[i];
        static const Json none;
        ADD_FAILURE() << "no member " << key;
        return none;
    }
    const Json& operator[](std::size_t i) const { return items.at(i); }
    std::vector<std::string> keys() const { return names; }
};

// A strict reader of the JSON that chainpeek writes: no numbers beyond unsigned integers.
struct JsonReader {
    const std::string& s;
    std::size_t at = 0;
    bool ok = true;

    void space() {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\n' || s[at] == '\r' || s[at] == '\t')) ++at;
    }
    bool take(char c) {
        space();
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) ok = false;
    }
    bool is_hex(char c) const {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    // The string's bytes as the document holds them, escapes and all, so that a test compares
    // them with the bytes chainpeek must write; an escape that JSON does not know fails.
    std::string string_value() {
        std::string out;
        expect('"');
        while (ok && at < s.size() && s[at] != '"') {
            char c = s[at++];
            if (static_cast<unsigned char>(c) < 0x20) ok = false;
            out += c;
            if (c != '\\') continue;
            char e = at < s.size() ? s[at++] : '\0';
            out += e;
            if (e == 'u') {
                for (int i = 0; i < 4; ++i, ++at)
                    if (at >= s.size() || !is_hex(s[at])) ok = false;
                if (ok) out += s.substr(at - 4, 4);
            } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos || e == '\0') {
                ok = false;
            }
        }
        if (at >= s.size()) ok = false;
        ++at;
        return out;
    }
    Json value() {
        Json j;
        space();
        if (!ok || at >= s.size()) {
            ok = false;
            return j;
        }
        char c = s[at];
        if (c == '{') {
            j.kind = Json::object;
            ++at;
            if (take('}')) return j;
            do {
                space();
                j.names.push_back(string_value());
                expect(':');
                j.items.push_back(value());
            } while (ok && take(','));
            expect('}');
        } else if (c == '[') {
            j.kind = Json::array;
            ++at;
            if (take(']')) return j;
            do j.items.push_back(value());
            while (ok && take(','));
            expect(']');
        } else if (c == '"') {
            j.kind = Json::string;
            j.text = string_value();
        } else if (c >= '0' && c <= '9') {
            j.kind = Json::number;
            while (at < s.size() && s[at] >= '0' && s[at] <= '9') j.value = j.value * 10 + (s[at++] - '0');
        } else if (s.compare(at, 4, "true") == 0 || s.compare(at, 5, "false") == 0) {
            j.kind = Json::boolean;
            j.flag = s[at] == 't';
            at += j.flag ? 4 : 5;
        } else {
            ok = false;
        }
        return j;
    }
};

Json parse(const std::string& text) {
    JsonReader reader{text};
    Json j = reader.value();
    reader.space();
    EXPECT_TRUE(reader.ok && reader.at == text.size()) << "not one JSON document:\n" << text;
    return j;
}

std::string image_document(const std::string& bytes) {
    CaughtRun run(bytes, Form::json);
    std::vector<unsigned char> file(bytes.begin(), bytes.end());
    Image image;
    Fault fault;
    EXPECT_TRUE(read_image(file.data(), file.size(), image, fault)) << fault.what;
    image_json(run.state, image);
    return run.out();
}

std::string table_document(const std::string& bytes, std::string* err = nullptr) {
    CaughtRun run(bytes, Form::json);
    Table table;
    EXPECT_TRUE(read_table(run.state, table));
    table_json(run.state, table);
    if (err) *err = run.err();
    return run.out();
}

// Texts that need escapes, Shift-JIS and a byte that is no character.
const std::string TRICKY = std::string("\"q\"\\\r\n\x01\x82\xa0\xff", 10);
// The bytes of its text in the document: the escapes, U+3042 in UTF-8, the byte shown as "\xff".
const std::string TRICKY_JSON = R"(\"q\"\\\r\n\u0001)" "\xe3\x81\x82" R"(\\xff)";

TEST(Json, ImageDocumentHoldsWhatTheImageHolds) {
    // code: CMD 7 (%9, 0); pool: "hi", the tricky text; index: 0 -> "Yes", 1 none, 2 -> tricky
    std::string code = word16(0x2007) + word16(0x8000) + word16(9) + word16(0);
    std::string pool = std::string("hi\0", 3) + TRICKY + '\0';
    std::string index = word16(0) + word16(0xFFFF) + word16(4);
    std::string messages = std::string("Yes\0", 4) + TRICKY + '\0';
    std::string bytes = word16(static_cast<unsigned>(code.size())) + word16(static_cast<unsigned>(pool.size())) +
                        word16(static_cast<unsigned>(index.size())) + code + pool + index + messages;
    Json doc = parse(image_document(bytes));
    EXPECT_EQ(doc.keys(), (std::vector<std::string>{"code_size", "pool_size", "index_size", "commands",
                                                     "strings", "messages"}));
    EXPECT_EQ(doc["code_size"].value, 8u);
    EXPECT_EQ(doc["pool_size"].value, 14u);
    EXPECT_EQ(doc["index_size"].value, 6u);
    ASSERT_EQ(doc["commands"].items.size(), 1u);
    const Json& cmd = doc["commands"][0];
    EXPECT_EQ(cmd.keys(), (std::vector<std::string>{"offset", "command", "args", "references"}));
    EXPECT_EQ(cmd["command"].value, 7u);
    ASSERT_EQ(cmd["args"].items.size(), 2u);
    EXPECT_EQ(cmd["args"][0].value, 9u);
    EXPECT_TRUE(cmd["references"][0].flag);
    EXPECT_FALSE(cmd["references"][1].flag);
    ASSERT_EQ(doc["strings"].items.size(), 2u);
    EXPECT_EQ(doc["strings"][1]["offset"].value, 3u);
    EXPECT_EQ(doc["strings"][1]["text"].text, TRICKY_JSON);
    EXPECT_EQ(doc["strings"][1]["hex"].text, "2271225c0d0a0182a0ff");
    ASSERT_EQ(doc["messages"].items.size(), 2u);
    EXPECT_EQ(doc["messages"][0]["text"].text, "Yes");
    EXPECT_EQ(doc["messages"][1]["number"].value, 2u);
    EXPECT_EQ(doc["messages"][1]["offset"].value, 4u);
    EXPECT_EQ(doc["messages"][1]["hex"].text, "2271225c0d0a0182a0ff");
}

TEST(Json, EmptyImageHasEmptyLists) {
    Json doc = parse(image_document(word16(0) + word16(0) + word16(2) + word16(0xFFFF)));
    EXPECT_TRUE(doc["commands"].items.empty());
    EXPECT_TRUE(doc["strings"].items.empty());
    EXPECT_TRUE(doc["messages"].items.empty());
}

TEST(Json, TableDocumentHoldsEntriesAndStrings) {
    std::string data = std::string("Hello\0", 6) + TRICKY + '\0' + std::string("\0", 1);
    Json doc = parse(table_document(table_bytes({{1, 6}, {9999, 17}}, data)));
    EXPECT_EQ(doc.keys(), (std::vector<std::string>{"count", "entries", "strings"}));
    EXPECT_EQ(doc["count"].value, 10000u);
    // Entry 0 is the lowest holding 0, so it is the one taken to name the string at 0.
    const Json& entries = doc["entries"];
    ASSERT_EQ(entries.items.size(), 3u);
    EXPECT_EQ(entries[0]["number"].value, 0u);
    EXPECT_EQ(entries[0]["offset"].value, 0u);
    EXPECT_EQ(entries[1]["number"].value, 1u);
    EXPECT_EQ(entries[1]["offset"].value, 6u);
    EXPECT_EQ(entries[2]["number"].value, 9999u);
    const Json& strings = doc["strings"];
    ASSERT_EQ(strings.items.size(), 3u);
    EXPECT_EQ(strings[0]["text"].text, "Hello");
    EXPECT_EQ(strings[1]["offset"].value, 6u);
    EXPECT_EQ(strings[1]["text"].text, TRICKY_JSON);
    EXPECT_EQ(strings[1]["hex"].text, "2271225c0d0a0182a0ff");
    EXPECT_EQ(strings[2]["offset"].value, 17u);
    EXPECT_EQ(strings[2]["text"].text, "");
}

TEST(Json, EmptyTableListsNoEntries) {
    Json doc = parse(table_document(table_bytes({}, "")));
    EXPECT_TRUE(doc["entries"].items.empty());
    EXPECT_TRUE(doc["strings"].items.empty());
}

// A string that runs through several read buffers comes out whole, text and hex; one the file
// ends inside is listed, and reported since the document alone cannot tell.
TEST(Json, LongAndOpenStringsComeOutWhole) {
    std::string long_text(150000, 'x');
    long_text[70000] = '\x82';
    long_text[70001] = '\xa0';
    std::string err;
    Json doc = parse(table_document(table_bytes({}, long_text + '\0' + "open"), &err));
    ASSERT_EQ(doc["strings"].items.size(), 2u);
    std::string expected = long_text.substr(0, 70000) + "\xe3\x81\x82" + long_text.substr(70002);
    EXPECT_EQ(doc["strings"][0]["text"].text, expected);
    EXPECT_EQ(doc["strings"][0]["hex"].text.size(), 300000u);
    EXPECT_EQ(doc["strings"][1]["offset"].value, 150001u);
    EXPECT_EQ(doc["strings"][1]["text"].text, "open");
    EXPECT_EQ(doc["strings"][1]["hex"].text, "6f70656e");
    EXPECT_EQ(err, "chainpeek: FILE: byte 190005: the string at offset 150001 has no NUL: the file ends inside it\n");
}

}  // namespace
