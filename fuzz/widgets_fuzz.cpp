// Widget settings: every widget record read from one settings file, then the widgets that step
// or draw run a few frames on it. Counts stay capped and positions must not overflow.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/input.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/ui/card.hpp"
#include "corvale/ui/scrollbar.hpp"
#include "corvale/ui/status.hpp"

namespace {

using namespace corvale;

// Traps instead of using assert, so a broken condition stops the run even when NDEBUG is defined.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Numbers for the frames, taken from the file's bytes so that the fuzzer steers them too.
class Numbers {
public:
    Numbers(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Joins four bytes, highest first, and wraps to the start of the input when it runs out: from
    // the two bytes 01 02 the first call gives 0x01020102. Empty input gives 0, which also avoids
    // a modulo by zero.
    std::int32_t next() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | (size_ ? data_[(at_++) % size_] : 0u);
        return static_cast<std::int32_t>(v);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    // Counts every byte taken and is reduced modulo the size at each read, so adding or moving a
    // call to next() changes the values all later steps receive.
    std::size_t at_ = 0;
};

void exercise(const KeyValueList& list, Numbers& numbers) {
    constexpr auto kCap = static_cast<std::size_t>(kMaxWidgetItems);
    Framebuffer fb(64, 48);
    DirtyRects dirty(64, 48);

    ScrollBar bar = ScrollBar::from_config("backlog", list);
    bar.set_range(numbers.next(), numbers.next());
    for (int frame = 0; frame < 6; ++frame) {
        InputSnapshot input;
        input.pointer_x = numbers.next();
        input.pointer_y = numbers.next();
        input.wheel = numbers.next();
        // The cast keeps the low eight bits, which are the last of the four bytes next() read.
        input.buttons_down = static_cast<std::uint8_t>(numbers.next());
        input.buttons_pressed = static_cast<std::uint8_t>(numbers.next());
        (void)bar.update(input);
        check(bar.minimum <= bar.position && bar.position <= bar.maximum);
        check(bar.box_offset_x >= 0 && bar.box_offset_y >= 0);
    }

    const StatusLayout layout = StatusLayout::from_config(list);
    check(layout.slots.size() <= kCap && layout.faces.size() == layout.slots.size());
    check(layout.texts.size() <= kCap && layout.numbers.size() <= kCap && layout.bars.size() <= kCap);
    check(layout.plate_types.size() <= kCap && layout.extra_numbers.size() <= kCap);
    // Takes slots 0, 7, 14 and so on, which keeps the nested loops over bars and texts short when
    // the layout is near the cap.
    for (std::size_t i = 0; i < layout.slots.size(); i += 7) {
        (void)layout.plate_origin(static_cast<std::int32_t>(i));
        for (std::size_t b = 0; b < layout.bars.size(); ++b) check(layout.bar_length(b, i) >= 0);
        for (std::size_t t = 0; t < layout.texts.size(); ++t) check(layout.text_choice(t, i) == nullptr);
    }

    (void)PageNumberDisplay::from_config(list);
    (void)DateTimeDisplay::from_config("calendar", list);
    (void)CardPowerDisplay::from_config(list);
    check(GraphDisplay::from_config(list, "playstatus").graphs.size() <= kCap);

    SpectrumDisplay spectrum = SpectrumDisplay::from_config(list.get_int("spectrumPrintNumber", 16), list);
    check(spectrum.peaks.size() <= kCap);
    // The number of levels is fixed at 20 while the number of peaks follows the settings, so
    // drawing can meet more levels than peaks as well as fewer.
    std::vector<std::int32_t> levels(20);
    for (int frame = 0; frame < 4; ++frame) {
        for (std::int32_t& level : levels) level = numbers.next();
        spectrum.update_and_draw(levels, fb, dirty);
    }

    const CardBar card = CardBar::from_config(list);
    check(card.sizes.size() <= kCap && card.sizes.size() == card.positions.size());
    Picture picture = Picture::blank(8, 8);
    // The mask clears the top byte of each pixel, leaving 24 bits taken from the input.
    for (std::uint32_t& p : picture.pixels) p = static_cast<std::uint32_t>(numbers.next()) & 0x00FFFFFFu;
    for (int frame = 0; frame < 3; ++frame) {
        // The middle frame passes the picture and the first and last pass null, so the card is
        // drawn both ways and also goes back to having no picture.
        card.draw(fb, dirty, frame == 1 ? &picture : nullptr, numbers.next(), numbers.next(), numbers.next(),
                  numbers.next(), numbers.next());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);
    Numbers numbers(data, size);
    exercise(KeyValueList::parse(bytes, false), numbers);
    return 0;
}
