#include "corvale/archive/token_store.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {
namespace {

// Token lengths that cross the index's blocks every way: many empty tokens at one place, runs
// of one-byte tokens, tokens that end on a block's edge, and tokens over many blocks.
struct ShapeCase {
    const char* name;
    std::vector<std::size_t> lengths;
};

std::vector<std::size_t> repeat(std::size_t length, std::size_t times) { return std::vector<std::size_t>(times, length); }

std::vector<std::size_t> mixed() {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < 3000; ++i) out.push_back(i % 7 == 0 ? 0 : i % 97 == 0 ? 1000 + i : i % 5);
    return out;
}

const std::vector<ShapeCase> kShapes = {
    {"one-byte", repeat(1, 2000)},
    {"empty", repeat(0, 700)},
    {"block-sized", repeat(256, 40)},
    {"over-many-blocks", {0, 3, 70000, 0, 0, 1, 5000, 2}},
    {"a-block-less-one", repeat(255, 300)},
    {"mixed", mixed()},
    {"just-past-a-byte-offset", repeat(18, 1600)},
    {"widening-twice", {0, 300, 70000, 1, 0, 2, 5, 0, 9}},
};

// The tokens of a shape, each made of distinct bytes so that a wrong start or end shows.
std::vector<std::string> tokens_of(const ShapeCase& c) {
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < c.lengths.size(); ++i) {
        std::string token(c.lengths[i], 'a');
        for (std::size_t k = 0; k < token.size(); ++k) token[k] = static_cast<char>('a' + (i + k) % 26);
        tokens.push_back(token);
    }
    return tokens;
}

// The file of a shape: tokens after one or more bytes ('.') that no token keeps.
struct File {
    Bytes bytes;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
};

File file_of(const std::vector<std::string>& tokens) {
    File file;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        file.bytes.insert(file.bytes.end(), 1 + i % 3, '.');
        file.spans.emplace_back(file.bytes.size(), file.bytes.size() + tokens[i].size());
        file.bytes.insert(file.bytes.end(), tokens[i].begin(), tokens[i].end());
    }
    return file;
}

// The tokens as a squeezing tokenizer leaves them: one '|' after each but the last.
Bytes separated(const std::vector<std::string>& tokens) {
    Bytes text;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) text.push_back('|');
        text.insert(text.end(), tokens[i].begin(), tokens[i].end());
    }
    return text;
}

// `gap` is the number of separator bytes the store keeps after each token but the last.
void expect_holds(const TokenStore& store, const std::vector<std::string>& tokens, std::size_t gap = 0) {
    ASSERT_EQ(store.size(), tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) ASSERT_EQ(store.raw(i), tokens[i]) << "token " << i;
    for (const std::size_t first : {std::size_t{0}, tokens.size() / 3, tokens.size() - 1}) {
        std::size_t next = first;
        store.for_each(first, [&](std::size_t i, std::string_view raw) {
            ASSERT_EQ(i, next++);
            ASSERT_EQ(raw, tokens[i]) << "token " << i << " from " << first;
        });
        EXPECT_EQ(next, tokens.size());
    }
    // Each byte, a separator too, belongs to the token whose text holds it or that it follows.
    std::size_t at = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        ASSERT_EQ(store.raw(i).data(), store.text().data() + at) << "token " << i;
        const std::size_t held = tokens[i].size() + (i + 1 < tokens.size() ? gap : 0);
        for (std::size_t k = 0; k < held; ++k, ++at) ASSERT_EQ(store.token_at(at), i) << "byte " << at;
    }
    EXPECT_EQ(at, store.text().size());
}

TEST(TokenStore, EveryWayOfFillingItReadsTheSameTokens) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> tokens = tokens_of(c);
        const File file = file_of(tokens);
        const auto scan = [&file](auto&& emit) {
            for (const auto& [start, end] : file.spans) emit(start, end);
        };
        {
            SCOPED_TRACE("separated");
            expect_holds(TokenStore::from_separated(separated(tokens), tokens.size(), '|'), tokens, 1);
        }
        {
            SCOPED_TRACE("gathered");
            expect_holds(TokenStore::gather(file.bytes, 0x00, scan), tokens);
        }
        {
            SCOPED_TRACE("pushed");
            TokenStore pushed;
            for (const std::string& token : tokens) pushed.push_back(token);
            expect_holds(pushed, tokens);
        }
    }
}

TEST(TokenStore, GatherAppliesTheMask) {
    const Bytes file = {static_cast<std::uint8_t>(~'a'), static_cast<std::uint8_t>(~'b'), 0xFF, static_cast<std::uint8_t>(~'c')};
    const TokenStore store = TokenStore::gather(file, 0xFF, [](auto&& emit) {
        emit(0, 2);
        emit(3, 4);
    });
    expect_holds(store, {"ab", "c"});
}

// Dropping tokens from the end and adding others must leave the index as if the store had been
// filled with the remaining tokens alone, across empty tokens and blocks entered by the last one.
TEST(TokenStore, PopBackThenPushBackKeepsTheIndex) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.name);
        for (const std::size_t gap : {std::size_t{0}, std::size_t{1}}) {
            SCOPED_TRACE(gap != 0 ? "separated" : "pushed");
            std::vector<std::string> tokens = tokens_of(c);
            TokenStore store;
            if (gap != 0) {
                store = TokenStore::from_separated(separated(tokens), tokens.size(), '|');
            } else {
                for (const std::string& token : tokens) store.push_back(token);
            }
            const std::size_t keep = tokens.size() / 2;
            while (store.size() > keep) store.pop_back();
            tokens.resize(keep);
            for (const std::string_view added : {std::string_view(""), std::string_view("xyz"), std::string_view(""), std::string_view("q")}) {
                store.push_back(added);
                tokens.emplace_back(added);
            }
            tokens.emplace_back(600, 'l');
            store.push_back(tokens.back());
            expect_holds(store, tokens, gap);
            while (!store.empty()) store.pop_back();
            EXPECT_EQ(store.text().size(), 0u);
            store.push_back("again");
            store.push_back("");
            expect_holds(store, {"again", ""}, gap);
        }
    }
}

// The index costs a byte and a quarter a token, and where 16 tokens spread over more than 255
// bytes, a 16-bit offset each: at most an eighth of a byte a byte of text, reserved at its size.
TEST(TokenStore, IndexCostsAboutAByteAToken) {
    for (const ShapeCase& c : kShapes) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> tokens = tokens_of(c);
        const File file = file_of(tokens);
        const TokenStore store = TokenStore::gather(file.bytes, 0x00, [&file](auto&& emit) {
            for (const auto& [start, end] : file.spans) emit(start, end);
        });
        const std::size_t text = store.text().size();
        const std::size_t index = store.heap_bytes() - text;
        EXPECT_LE(index, tokens.size() + tokens.size() / 4 + text / 8 + 24);
    }
}

}  // namespace
}  // namespace corvale
