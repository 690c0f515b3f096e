// What the engine's name lists cost at their peak: a list file at its hostile shapes (millions of
// empty or one-letter names, one name the size of the file, every name different) must cost the
// start no more than a few times its own size, and a new message must not copy the speaker list.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "corvale/fixtures/heap_meter.hpp"
#include "corvale/fixtures/list_shapes.hpp"
#include "../screen_rig.hpp"

namespace corvale {
namespace {

using testing::GameFolder;
using testing::ScreenRig;

constexpr std::size_t kFileBytes = std::size_t{1} << 20;
// The file's own bytes, held once, plus a compact index: well under the engine's bound of 4x a file.
constexpr std::uint64_t kMaxPeakPerFileByte = 3;

struct Shape {
    std::string name;
    std::function<std::string(std::size_t)> make;
};

std::string as_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Shape kit_shape(fixtures::ListShape shape) {
    return {std::string(fixtures::list_shape_name(shape)),
            [shape](std::size_t n) { return as_text(fixtures::list_shape_file(shape, n)); }};
}

// Four-letter names, all different: the most names an index must tell apart.
std::string distinct_names(std::size_t n) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text;
    text.reserve(n);
    for (std::size_t k = 0; text.size() + 5 <= n; ++k) {
        std::size_t v = k;
        for (int d = 0; d < 4; ++d, v /= 62) text += kLetters[v % 62];
        text += '\n';
    }
    return text;
}

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> kShapes = {
        kit_shape(fixtures::ListShape::Commas),
        kit_shape(fixtures::ListShape::OneLetterLines),
        kit_shape(fixtures::ListShape::ShortKeysEmpty),
        kit_shape(fixtures::ListShape::OneAsciiValue),
        kit_shape(fixtures::ListShape::OneKatakanaValue),
        kit_shape(fixtures::ListShape::OneInvalidValue),
        {"distinct names", distinct_names},
    };
    return kShapes;
}

std::uint64_t start_peak(const GameFolder& game) {
    fixtures::HeapMeter meter;
    auto engine = game.build();
    EXPECT_NE(engine, nullptr);
    return meter.peak_bytes();
}

TEST(NameListMemory, StartCostsAFewTimesTheList) {
    // Every list the start reads as names: variables, commands, functions, scripts, sound
    // effects and system sounds.
    const char* const kFiles[] = {"spt/var.xtx",    "spt/command.xtx", "spt/function.xtx",
                                  "spt/sptlist.xtx", "spt/selist.xtx",  "spt/systemse.xtx"};
    const std::uint64_t baseline = start_peak(GameFolder{});
    for (const char* file : kFiles) {
        for (const Shape& shape : shapes()) {
            GameFolder game;
            const std::string text = shape.make(kFileBytes);
            game.write(file, std::string_view(text));
            const std::uint64_t peak = start_peak(game);
            const std::uint64_t above = peak > baseline ? peak - baseline : 0;
            EXPECT_LE(above, kMaxPeakPerFileByte * text.size())
                << file << ", " << shape.name << ": " << above << " bytes above a start without it";
        }
    }
}

TEST(NameListMemory, StartSettingsCostAFewTimesTheFile) {
    // The settings the start reads (the game's, the mouse cursor's, the setup's), each held once:
    // the mouse cursor's used to be copied whole on its way to the cursor.
    const char* const kFiles[] = {"init/game.xtx", "init/mouse.xtx", "spt/exesetup.xtx"};
    const std::uint64_t baseline = start_peak(GameFolder{});
    for (const char* file : kFiles) {
        GameFolder game;
        const std::string commas(kFileBytes, ',');
        game.write(file, std::string_view(commas));
        const std::uint64_t peak = start_peak(game);
        const std::uint64_t above = peak > baseline ? peak - baseline : 0;
        EXPECT_LE(above, kMaxPeakPerFileByte * commas.size()) << file << ": " << above << " bytes above a start without it";
    }
}

TEST(NameListMemory, TheMessageWindowHoldsOneSpeakerList) {
    for (const Shape& shape : shapes()) {
        ScreenRig r;
        r.game.settings("init/printmessage.xtx", {{"nameFlag", "1"}});
        // The listed speaker is the last of millions of names.
        std::string names = shape.make(kFileBytes);
        names += "\nMira\n";
        r.game.write("spt/charaname.xtx", std::string_view(names));
        r.build();
        PrintMessageMode& message = r.core().print_message;
        // The first message reads the list; what it notes of its picture shares the list.
        const bool decodes = shape.name.find("katakana") != std::string::npos ||
                             shape.name.find("invalid") != std::string::npos;
        {
            fixtures::HeapMeter meter;
            ModeContext c = r.ctx();
            message.start_message(0, "first", 0, c);
            message.draw(c);
            message.note_picture(c);
            // A token still to be decoded takes three times its bytes while it is read.
            const std::uint64_t per_byte = decodes ? 5 : kMaxPeakPerFileByte;
            EXPECT_LE(meter.peak_bytes(), per_byte * names.size()) << shape.name << ": the first message";
        }
        fixtures::HeapMeter meter;
        ModeContext c = r.ctx();
        message.start_message(0, "Mira\nplain words", 1, c);
        ASSERT_TRUE(message.split_name(message.message_text())) << shape.name << ": the listed name is found";
        message.draw(c);
        message.note_picture(c);
        EXPECT_LE(meter.peak_bytes(), names.size() / 8) << shape.name << ": the second message";
    }
}

}  // namespace
}  // namespace corvale
