// Message markup: parsing, layout with the default replacement strings, measuring and drawing
// (wrapped, with shadows, annotations and a layout capture) with the built-in glyphs; the same
// bytes typed into an input box as host text and as keys. Markup never fails, so every input must come back as well-formed runs and
// lines.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvale/gfx/framebuffer.hpp"
#include "corvale/text/font.hpp"
#include "corvale/text/input_box.hpp"
#include "corvale/text/markup.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Kind = corvale::MarkupRun::Kind;
    static const corvale::ReplaceStrings strings;
    static corvale::TextRenderer renderer(24);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto runs = corvale::markup::parse_runs(text);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (runs[i].kind != Kind::Text) continue;
        check(!runs[i].text.empty());
        // Every control run flushes the pending text, so text runs never follow each other.
        check(i == 0 || runs[i - 1].kind != Kind::Text);
    }

    const auto laid = corvale::markup::layout_runs(runs, corvale::Rgb{255, 255, 255}, strings);
    check(!laid.lines.empty());
    std::size_t total = 0;
    for (const auto& line : laid.lines) {
        total += line.glyphs.size();
        for (const auto& annotation : line.annotations) {
            check(annotation.glyph_count > 0);
            check(std::uint64_t{annotation.first_glyph} + annotation.glyph_count <= line.glyphs.size());
        }
        for (const auto& glyph : line.glyphs) check(glyph.special <= 11);
    }
    check(total == laid.glyph_count);

    const std::int32_t width = renderer.measure_text(text, 0, 1);
    check(width >= 0);
    std::size_t drawn = 0;
    for (const auto& line : laid.lines) {
        for (const auto& glyph : line.glyphs) {
            if (++drawn > 64) break;
            const auto bitmap = renderer.rasterize_glyph(glyph.code_point, 24);
            check(bitmap->coverage.size() == std::size_t{bitmap->width} * bitmap->height);
        }
    }

    static corvale::Framebuffer frame(96, 64);
    corvale::TextStyle style;
    style.shadow = true;
    style.size = 12 + static_cast<std::int32_t>(size % 13);
    style.wrap_width = 40;
    style.vertical = size % 7 == 0;
    style.colour = corvale::Rgb{255, 255, 255};
    renderer.begin_layout_frame(96, 64);
    renderer.set_layout_block("dialogue-0", corvale::TextRole::Dialogue);
    const std::int32_t hidden = renderer.draw_styled_text(frame, 4, 20, text, style, strings, 0,
                                                          static_cast<std::uint32_t>(size % 50));
    check(hidden == static_cast<std::int32_t>(laid.glyph_count) - static_cast<std::int32_t>(size % 50));
    const auto capture = renderer.take_layout_capture();
    check(capture && capture->blocks.size() <= 1);

    corvale::InputBox box(size % 2 ? 1 : 2, 2);
    box.active = true;
    box.entries[0].alignment = static_cast<std::uint8_t>(size % 4);
    box.type_text(text);
    check(box.text.size() <= box.limit());
    for (std::size_t i = 0; i < size && i < 64; ++i) box.key(data[i]);
    check(box.text.size() <= box.limit());
    box.draw(frame, renderer);
    box.set_text(text);
    check(box.text.size() <= box.limit());
    box.draw(frame, renderer);
    return 0;
}
