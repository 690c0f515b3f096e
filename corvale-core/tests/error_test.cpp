/*
 * Pins the exact wording EngineError shows for its variants and the way CORVALE_TRY passes a
 * failure up. The EngineError tests build values through the factory functions and compare
 * display() with literal text, so rewording a message breaks them. The Result test chains half
 * through quarter to make a failure arise in a nested call.
 */
#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "corvale/core/error.hpp"
#include "corvale/core/result.hpp"

namespace corvale {
namespace {

TEST(EngineErrorTest, DisplayTextsPerVariant) {
    struct Case {
        EngineError error;
        std::string display;
    };
    // The two script rows take pc to both ends of 64 bits: read as signed, the larger would print
    // as -1.
    const Case cases[] = {
        {EngineError::io("disk on fire"), "I/O error: disk on fire"},
        {EngineError::not_found("spt\\main.spt"), "file not found: spt\\main.spt"},
        {EngineError::invalid_game_root("/games/x"), "invalid game root: /games/x"},
        {EngineError::invalid_format("mft", "bad glyph count 7"),
         "invalid binary format (mft): bad glyph count 7"},
        {EngineError::unsupported("vorbis channels 3"), "unsupported format or feature: vorbis channels 3"},
        {EngineError::script(0, "stack underflow"), "script error at pc=0: stack underflow"},
        {EngineError::script(18446744073709551615ull, "x"), "script error at pc=18446744073709551615: x"},
        {EngineError::audio("no sink"), "audio error: no sink"},
        {EngineError::save_data("short chunk"), "save data error: short chunk"},
        {EngineError::message(""), ""},
        {EngineError::message("Failed to do it"), "Failed to do it"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.display);
}

TEST(EngineErrorTest, OsErrorShowsSystemTextAndNumber) {
    const auto error = EngineError::io_errno(ENOENT);
    EXPECT_EQ(error.kind(), EngineError::Kind::Io);
    EXPECT_EQ(error.display(), "I/O error: No such file or directory (os error 2)");
    // Number 0 is still a number: the system's text for it, not an empty message.
    EXPECT_EQ(EngineError::io_errno(0).display(), "I/O error: Success (os error 0)");
    // Both values are of kind Io, so equality has to look past the kind.
    EXPECT_NE(EngineError::io_errno(0), EngineError::io(""));
}

TEST(EngineErrorTest, GameRootPathWithInvalidUtf8ShowsReplacementCharacter) {
    // The literal is split because a hex escape takes every hex digit after it: "\xffa" would be
    // one escape.
    const auto error = EngineError::invalid_game_root(std::string("/g/\xff" "a"));
    EXPECT_EQ(error.display(), "invalid game root: /g/\xEF\xBF\xBD" "a");
}

Result<int> half(int value) {
    if (value % 2 != 0) return fail(EngineError::message("odd"));
    return value / 2;
}

Result<int> quarter(int value) {
    // On failure CORVALE_TRY returns from quarter at once, so the second half never runs.
    const int h = CORVALE_TRY(half(value));
    return CORVALE_TRY(half(h));
}

TEST(ResultTest, TryPropagatesFirstError) {
    EXPECT_EQ(quarter(8).value(), 2);
    // 6 halves to 3, and the second call fails on 3.
    ASSERT_FALSE(quarter(6).has_value());
    EXPECT_EQ(quarter(6).error().display(), "odd");
}

}  // namespace
}  // namespace corvale
