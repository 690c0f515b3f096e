/*
 * Gives the gallery screens their common drawing, input and paging. Free functions find pictures,
 * read a grid from the settings, map the pointer to cells and draw labels, buttons and cells; on
 * top of them sits a chain of screen base classes holding the page, cursor and hover state. A
 * screen must read its settings before it opens its pages, because the page count follows from the
 * grid. A grid step tries a page turn first, then the pointer, then the keys. Page numbers and
 * entry indexes count from 0 and gain 1 only when shown.
 */
#include "modes/gallery_modes/shared.hpp"

#include <limits>

#include "corvale/archive/vfs.hpp"
#include "corvale/audio/voice.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/gfx/blitter.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/lists.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/text/font.hpp"
#include "corvale/ui/button.hpp"
#include "modes/picture_files.hpp"

namespace corvale {
namespace gallery_modes {

bool PictureButton::contains(std::int32_t px, std::int32_t py) const { return inside(px, py, x, y, width, height); }

// ---- picture lookup ----

namespace {

// A gallery picture is looked for in the system pictures first, then in the content folders,
// last under its name as given; a folder part in the name changes nothing.
using picture_files::in_folder;
constexpr picture_files::PathShape kPaths[] = {
    in_folder("dwq\\sys\\"), in_folder("sys\\"),     in_folder(""),          in_folder("dwq\\"),
    in_folder("dwq\\sm\\"),  in_folder("dwq\\sc\\"), in_folder("dwq\\ta\\"), in_folder("dwq\\bg\\"),
    in_folder("dwq\\ev\\"),  picture_files::kAsGiven,
};
constexpr picture_files::Folders kFolders{kPaths, kPaths};

}  // namespace

std::vector<std::string> picture_paths(std::string_view name) { return picture_files::paths(kFolders, name); }

std::optional<Picture> load_picture(const Vfs& vfs, std::string_view name) {
    return picture_files::load(vfs, kFolders, name);
}

// Without the key the name stays as it is, so a caller puts its default there first. The text
// found may lie in scratch or elsewhere; it is moved only when it is exactly the whole of scratch,
// since a view of a part or of other storage has to be copied.
void read_background_name(const KeyValueList& settings, std::string& name) {
    std::string scratch;
    const auto text = settings.find_text("filenamebg", scratch);
    if (!text) return;
    // A decoded name is taken over, not copied.
    if (text->data() == scratch.data() && text->size() == scratch.size()) {
        name = std::move(scratch);
    } else {
        name = *text;
    }
}

// ---- built-in look ----

namespace {

struct Look {
    Rgb box;
    Rgb label;
};

// The order of the tests decides: a disabled button looks disabled even when highlighted, and a
// highlight hides the pointed and pressed looks.
Look button_look(const Button& button, bool highlight) {
    if (!button.enabled) return {{52, 52, 62}, {140, 140, 150}};
    if (highlight) return {{180, 130, 56}, {255, 255, 255}};
    switch (button.look) {
    case Button::kPointed: return {{120, 150, 210}, {255, 255, 255}};
    case Button::kPressedLook: return {{220, 160, 72}, {255, 255, 255}};
    default: return {{66, 78, 114}, {255, 255, 255}};
    }
}

// A drawing position worked out wide, brought back into the 32-bit range.
std::int32_t saturated(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

TextStyle gallery_style(std::int32_t size, Rgb colour) {
    TextStyle style;
    style.size = size;
    style.spacing = 1;
    style.line_height = 20;
    style.shadow = true;
    style.shadow_colour = Rgb{16, 16, 24};
    style.colour = colour;
    return style;
}

}  // namespace

namespace {

// Labels name no strings the game sets. One set for every label: the renderer keeps a text's
// layout only under the strings' revision it was made with, and a new set each draw would have
// every label laid out again every frame.
const ReplaceStrings& label_strings() {
    static const ReplaceStrings strings;
    return strings;
}

// Labels show at most this many glyphs.
constexpr std::uint32_t kLabelGlyphs = 1024;

}  // namespace

void draw_label(Framebuffer& fb, TextRenderer& text, std::int32_t x, std::int32_t y, std::string_view label,
                std::int32_t size, Rgb colour) {
    if (label.empty()) return;
    text.draw_styled_text(fb, x, y, label, gallery_style(size, colour), label_strings(), 0, kLabelGlyphs);
}

markup::CompactLayout layout_label(std::string_view label, Rgb colour) {
    return markup::layout_compact(label, colour, label_strings());
}

// Takes no colour of its own: the style gets the one carried by the layout, so a label in another
// colour has to be laid out again.
void draw_label(Framebuffer& fb, TextRenderer& text, std::int32_t x, std::int32_t y,
                const markup::CompactLayout& label, std::int32_t size) {
    if (label.stream.empty()) return;
    text.render_compact(fb, x, y, label, gallery_style(size, label.default_colour), 0, kLabelGlyphs);
}

void draw_plain(Framebuffer& fb, TextRenderer& text, std::int32_t x, std::int32_t y, std::string_view label,
                std::int32_t size, Rgb colour) {
    if (label.empty()) return;
    // The colour goes in with red in the lowest byte, the reverse of the frame's pixels: Rgb{220,
    // 238, 255} becomes 0xFFEEDC.
    text.draw_text(fb, x, y, label, size,
                   std::uint32_t{colour.r} | std::uint32_t{colour.g} << 8 | std::uint32_t{colour.b} << 16);
}

void draw_text_button(Framebuffer& fb, TextRenderer& text, const Button& button, std::string_view label,
                      bool highlight) {
    if (!button.active) return;
    const Look look = button_look(button, highlight);
    const Rect& r = button.rect;
    geo::blend_rect(fb, r.x, r.y, r.width, r.height, look.box.r, look.box.g, look.box.b, 85);
    fb.fill_rect(r.x, r.y, r.width, 1, 0xC8D2EB);
    const std::int64_t bottom = std::int64_t{r.y} + r.height - 1;
    if (bottom >= std::numeric_limits<std::int32_t>::min() && bottom <= std::numeric_limits<std::int32_t>::max())
        fb.fill_rect(r.x, static_cast<std::int32_t>(bottom), r.width, 1, 0x282D41);
    // Centres a 16 pixel label in the box: height 36 gives (36 - 16) / 2 = 10. A box of 16 pixels
    // or less still gets 1, so the label never starts above the box.
    const std::int64_t dy = std::max<std::int64_t>(std::int64_t{r.height} - 16, 2) / 2;
    // The label is not cut at the box: a label longer than a narrow fixed box (the music room's
    // pause) runs on past its right edge.
    draw_label(fb, text, saturated(std::int64_t{r.x} + 8), saturated(r.y + dy), label, 16, look.label);
}

void draw_page_buttons(Framebuffer& fb, TextRenderer& text, const NavButtons& nav, std::uint64_t page,
                       std::uint64_t count) {
    draw_text_button(fb, text, nav.pages.previous, "PREV", false);
    draw_text_button(fb, text, nav.pages.next, "NEXT", false);
    draw_text_button(fb, text, nav.back, "BACK", false);
    // The page is counted from 0 and shown from 1; a count of 0 is shown as 1, so an empty list
    // reads "1/1".
    const std::string counter = std::to_string(page + 1) + "/" + std::to_string(count == 0 ? 1 : count);
    // Always just right of PREV, also where the next button lies there (the music room's page
    // buttons are 8 pixels apart): the counter is then drawn over it.
    const Rect& p = nav.pages.previous.rect;
    // With the default buttons the counter starts at 260 + 76 + 10 = 346, in the gap before NEXT
    // at 420.
    draw_label(fb, text, saturated(std::int64_t{p.x} + p.width + 10), saturated(std::int64_t{p.y} + 6), counter, 16,
               Rgb{230, 235, 250});
}

// ---- voice ----

void stop_voice(VoicePlayer& voice) { voice.stop(0, 0); }

void play_voice(VoicePlayer& voice, const Vfs& vfs, std::string_view name) {
    // An empty name returns before the stop, so a voice that is already playing goes on.
    if (name.empty()) return;
    stop_voice(voice);
    // A voice that cannot be found, decoded or installed leaves the channel stopped.
    if (voice.load_file(0, vfs, name)) voice.start(0, false, 0);
}

// ---- list files ----

std::optional<Bytes> read_list_file(const Vfs& vfs, std::string_view name, std::vector<std::string>& warnings) {
    auto bytes = vfs.read(name, kMaxListFileBytes);
    if (bytes) return std::move(*bytes);
    // A file that is not there is an ordinary case and adds no warning. Any other failure is
    // reported, yet the result is empty in both cases, so only the warnings tell them apart.
    if (bytes.error().kind() != EngineError::Kind::NotFound) {
        warnings.push_back("The list file " + std::string(name) + " cannot be read: " + bytes.error().display());
    }
    return std::nullopt;
}

// Tries the name with ".fxf", then with ".xtx", then as given, and tells the parser for each
// whether the bytes are inverted. Any failed read, not just a missing file, moves on to the next
// name, and no warning is kept. A name that already carries its extension is normally found on the
// third try.
std::optional<TokenList> load_text_list(const Vfs& vfs, std::string_view name) {
    const std::string n(name);
    if (auto bytes = vfs.read(n + ".fxf", kMaxListFileBytes)) return TokenList::parse(std::move(*bytes), true);
    if (auto bytes = vfs.read(n + ".xtx", kMaxListFileBytes)) return TokenList::parse(std::move(*bytes), false);
    if (auto bytes = vfs.read(n, kMaxListFileBytes)) {
        // The length test comes first because size() - 4 would wrap for a shorter name. Case is
        // ignored, so "LIST.FXF" counts as inverted too.
        const bool inverted = n.size() >= 4 && ascii::iequals(std::string_view(n).substr(n.size() - 4), ".fxf");
        return TokenList::parse(std::move(*bytes), inverted);
    }
    return std::nullopt;
}

// ---- background ----

void draw_background(Framebuffer& fb, EffectStack& effects, const Picture* picture, std::uint32_t fill_bgr) {
    // A given picture wins over the effects and the fill. Nothing here clears the frame around it,
    // so a picture smaller than the frame leaves the earlier pixels at its right and below.
    if (picture) {
        draw_whole(fb, *picture, 0, 0);
        return;
    }
    // The effect stack is drawn only if it has something to show, an enabled layer or a picture
    // with a size. Otherwise the fill colour is used, so that the last frame does not stay on
    // screen.
    const bool layers = std::any_of(effects.layers.begin(), effects.layers.end(),
                                    [](const EffectLayer& l) { return l.enabled != 0; });
    const bool pictures = std::any_of(effects.pictures.begin(), effects.pictures.end(),
                                      [](const Picture& p) { return p.width != 0 && p.height != 0; });
    if (layers || pictures) {
        effects.draw_all(fb);
        return;
    }
    // Swaps the red and blue bytes into the frame's pixel order and drops the top byte: 0x2A141C
    // becomes 0x1C142A.
    const std::uint32_t fill = (fill_bgr & 0xFF) << 16 | (fill_bgr & 0xFF00) | ((fill_bgr >> 16) & 0xFF);
    std::fill(fb.pixels.begin(), fb.pixels.end(), fill);
}

// ---- requests ----

std::vector<ModeRequest> take_mode_requests(StoryState& story, std::int32_t mode) {
    // Splits the queue in one pass; both halves keep the order in which the requests were made.
    std::vector<ModeRequest> taken;
    std::vector<ModeRequest> kept;
    for (ModeRequest& request : story.mode_commands) {
        (request.mode.mode == mode ? taken : kept).push_back(std::move(request));
    }
    // Only the other modes' requests go back, so a request is handed out once and a second call
    // finds nothing until new ones are queued.
    story.mode_commands = std::move(kept);
    return taken;
}

// ---- picture buttons ----

std::optional<PictureButton> load_picture_button(const KeyValueList& settings, std::string_view prefix,
                                                 const Vfs& vfs) {
    const std::string p(prefix);
    // Both spellings of the key occur, and the first is preferred. If neither is there the button
    // does not exist, and the caller keeps its built-in one.
    const std::string* file = settings.find(p + "fileName");
    if (!file) file = settings.find(p + "FileName");
    if (!file) return std::nullopt;
    PictureButton button;
    button.x = settings.get_int(p + "PrintX", 0);
    button.y = settings.get_int(p + "PrintY", 0);
    button.width = settings.get_int(p + "SizeX", 0);
    button.height = settings.get_int(p + "SizeY", 0);
    // A missing size reads as 0 and so also means no button. Every button returned has an area
    // that can be pointed at.
    if (button.width <= 0 || button.height <= 0) return std::nullopt;
    button.hover_x = settings.get_int(p + "PicSrcX2", 0);
    button.hover_y = settings.get_int(p + "PicSrcY2", 0);
    // An empty file name or a picture that fails to load still gives a button: it draws nothing,
    // but its rectangle is there for the pointer.
    if (!file->empty()) button.picture = load_picture(vfs, *file);
    return button;
}

void draw_picture_button(const PictureButton& button, Framebuffer& fb, std::int32_t px, std::int32_t py,
                         bool use_alternate) {
    // The alternate picture is used only when it was asked for and is there; otherwise the normal
    // one stands in.
    const std::optional<Picture>& chosen = use_alternate && button.alternate ? button.alternate : button.picture;
    if (!chosen) return;
    const bool hover = button.contains(px, py);
    // Both looks are cut from one picture: the plain one from its top left corner, the pointed one
    // from hover_x, hover_y, each in the button's own size.
    const std::int64_t sx = hover ? button.hover_x : 0;
    const std::int64_t sy = hover ? button.hover_y : 0;
    draw_part(fb, *chosen, button.x, button.y, sx, sy, button.width, button.height);
}

// ---- pieces ----

bool flag_bit(const std::vector<std::int32_t>& words, std::uint64_t k) {
    // Bit k sits in word k / 32 at position k % 32: flag 37 is bit 5 of word 1. A flag past the
    // end of the words reads as not set.
    const std::uint64_t word = k / 32;
    if (word >= words.size()) return false;
    return ((static_cast<std::uint32_t>(words[word]) >> (k % 32)) & 1u) != 0;
}

void set_flag_bit(std::vector<std::int32_t>& words, std::uint64_t k) {
    const std::uint64_t word = k / 32;
    // A flag past the end is dropped; the words are not made longer for it.
    if (word >= words.size()) return;
    // Set on the unsigned form, so that position 31, the sign bit of the stored word, is handled
    // like the others.
    words[word] = static_cast<std::int32_t>(static_cast<std::uint32_t>(words[word]) | (1u << (k % 32)));
}

// The stored sense is reversed: 0 means the filter is on, so zeroed system data starts with it on.
bool filter_on(const SystemData& data) { return data.flag2_head[9] == 0; }

bool cg_seen(const SystemData& data, std::uint64_t row, std::uint64_t cell) {
    // Rows lie one after another in a single run of bits, so the cell has to be checked by itself.
    // Otherwise cell kSeenWidth of row 0 would read the first cell of row 1.
    if (row >= ListTable::kSeenRows || cell >= ListTable::kSeenWidth) return false;
    return flag_bit(data.cg_flag, row * ListTable::kSeenWidth + cell);
}

// The right and lower edges are outside: x 260 with width 76 takes pixels 260 to 335. Two areas
// that touch therefore never both claim a pixel, and a width or height of 0 contains nothing. The
// 64-bit sums keep a far position plus its size from overflowing.
bool inside(std::int32_t px, std::int32_t py, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    return px >= x && py >= y && px < x + w && py < y + h;
}

StepResult change_to(ModeBase& base, ModeId target, std::uint8_t sound) {
    return with_sound(base.finish_with(StepResult::change_mode(target)), sound);
}

std::int32_t completion_percent(std::uint64_t seen, std::uint64_t total) {
    if (seen == 0 || total == 0) return 0;
    // 100 * seen cannot wrap for any count a list can hold; seen never exceeds total here.
    const std::uint64_t q = seen >= total ? 100 : seen * 100 / total;
    // Anything seen shows at least 1, so 0 means nothing seen: 1 of 200 divides to 0 and is shown
    // as 1. Rounding down keeps 100 for a complete list: 199 of 200 gives 99.
    return static_cast<std::int32_t>(std::max<std::uint64_t>(q, 1));
}

std::string padded(std::uint64_t value, int width) {
    std::string digits = std::to_string(value);
    // Fills up with zeros but never cuts: with width 2, 7 becomes "07" and 123 stays "123".
    if (digits.size() < static_cast<std::size_t>(width)) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

void draw_part(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y, std::int64_t sx,
               std::int64_t sy, std::int64_t w, std::int64_t h) {
    // The part is cut at the picture's right and lower edges: from a picture 160 wide, sx 100 and
    // w 120 leave 60 columns. Only the source side is cut here; x and y go on to the blitter as
    // given.
    const std::int64_t dw = std::min<std::int64_t>(std::int64_t{picture.width} - sx, w);
    const std::int64_t dh = std::min<std::int64_t>(std::int64_t{picture.height} - sy, h);
    // Also what makes the casts below fit: a size of at least 1 with a start of at least 0 means
    // that the start lies inside the picture and the size is no larger than it.
    if (dw < 1 || dh < 1 || sx < 0 || sy < 0) return;
    const auto isx = static_cast<std::int32_t>(sx);
    const auto isy = static_cast<std::int32_t>(sy);
    const auto idw = static_cast<std::int32_t>(dw);
    const auto idh = static_cast<std::int32_t>(dh);
    if (picture.mask) {
        blitter::copy_masked(fb, x, y, isx, isy, idw, idh, blitter::pixels_of(picture), picture.width,
                             blitter::Mask(*picture.mask));
    } else {
        blitter::copy(fb, x, y, isx, isy, idw, idh, blitter::pixels_of(picture), picture.width);
    }
}

void draw_whole(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y) {
    draw_part(fb, picture, x, y, 0, 0, picture.width, picture.height);
}

void cross_fade(Framebuffer& fb, const Picture& from, const Picture& to, std::int64_t x, std::int64_t y, std::uint32_t m) {
    // The weights always add up to 100: m 0 shows only the first picture, 100 only the second, and
    // a larger m counts as 100.
    const std::uint16_t b = static_cast<std::uint16_t>(std::min<std::uint32_t>(m, 100));
    const std::uint16_t a = static_cast<std::uint16_t>(100 - b);
    const std::int64_t fw = fb.width;
    const std::int64_t fh = fb.height;
    // The columns of the frame each picture covers.
    const auto span = [&](const Picture& p) {
        // x and y are the picture position under the frame's top left corner, so a negative x
        // moves the pictures to the right. For a frame and a picture both 800 wide, x -20 covers
        // columns 20 to 799, and x 100 covers 0 to 699. Clamping last to first leaves an empty
        // span when the picture is off the frame.
        const std::int64_t first = std::clamp<std::int64_t>(-x, 0, fw);
        const std::int64_t last = std::clamp<std::int64_t>(std::int64_t{p.width} - x, first, fw);
        return std::pair{first, last};
    };
    const auto [from_first, from_last] = span(from);
    const auto [to_first, to_last] = span(to);
    for (std::int64_t j = 0; j < fh; ++j) {
        std::uint32_t* out = fb.pixels.data() + j * fw;
        const std::int64_t sy = y + j;
        const bool from_row = sy >= 0 && sy < std::int64_t{from.height};
        const bool to_row = sy >= 0 && sy < std::int64_t{to.height};
        // Row starts; column i of the frame is picture column x + i.
        const std::uint32_t* f = from_row ? from.pixels.data() + sy * std::int64_t{from.width} : nullptr;
        const std::uint32_t* t = to_row ? to.pixels.data() + sy * std::int64_t{to.width} : nullptr;
        // A picture that misses this row puts in the empty limits, fw as the first column and 0 as
        // the last. The stretch covered by both is then empty, and the whole row goes through the
        // pixel loop below.
        const std::int64_t both_first = std::max(from_row ? from_first : fw, to_row ? to_first : fw);
        const std::int64_t both_last = std::min(from_row ? from_last : 0, to_row ? to_last : 0);
        for (std::int64_t i = 0; i < fw; ++i) {
            // Entered at most once a row, at the first shared column. The test for a non-empty
            // stretch must come before the pointers are formed, because f or t is null on a row
            // its picture misses.
            if (i == both_first && both_first < both_last) {
                // Where both pictures cover the row the channels are worked byte by byte in 16-bit
                // sums (at most 25,500), which the compiler turns into wide multiplies. Picture
                // pixels hold 0 in their top byte, so the mix of the top bytes is 0 as well.
                const auto* __restrict fp = reinterpret_cast<const std::uint8_t*>(f + x + i);
                const auto* __restrict tp = reinterpret_cast<const std::uint8_t*>(t + x + i);
                auto* __restrict op = reinterpret_cast<std::uint8_t*>(out + i);
                const std::size_t n = static_cast<std::size_t>(both_last - both_first) * 4;
                for (std::size_t k = 0; k < n; ++k) {
                    // v / 100 as (v * 41944) >> 22, exact for every v up to 25,500: a high-half
                    // multiply and a shift in 16-bit lanes.
                    const auto v = static_cast<std::uint16_t>(fp[k] * a + tp[k] * b);
                    op[k] = static_cast<std::uint8_t>(static_cast<std::uint16_t>((std::uint32_t{v} * 41944u) >> 16) >> 6);
                }
                // The loop's own increment follows the continue, so the next column is both_last,
                // the first one not yet written.
                i = both_last - 1;
                continue;
            }
            // Where a picture does not reach, it counts as black, so a column covered by only one
            // picture fades from or to black.
            const std::uint32_t fv = f && i >= from_first && i < from_last ? f[x + i] : 0;
            const std::uint32_t tv = t && i >= to_first && i < to_last ? t[x + i] : 0;
            std::uint32_t pixel = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                // Must round down exactly as the byte loop above does, or a seam would show where
                // the shared stretch begins and ends. At m 25, 200 and 100 mix to (200 * 75 + 100
                // * 25) / 100 = 175 in both.
                const std::uint32_t c = (((fv >> shift) & 0xFF) * a + ((tv >> shift) & 0xFF) * b) / 100;
                pixel |= c << shift;
            }
            out[i] = pixel;
        }
    }
}

// Has to come after all the other drawing of a frame, since anything drawn later would lie on top
// of the fade.
void finish_frame(const ModeBase& base, Framebuffer& fb) {
    std::int64_t p = 0;
    if (const auto* in = std::get_if<ModeBase::FadingIn>(&base.transition); in && in->length > 0) {
        // Fading in, the cover shrinks as the counter grows: counter 5 of length 20 gives 75
        // percent. Fading out runs the other way, and the same numbers give 25. A length of 0 is
        // passed over in both tests, which keeps the division valid.
        p = std::int64_t{std::clamp(in->length - in->counter, 0, in->length)} * 100 / in->length;
    } else if (const auto* out = std::get_if<ModeBase::FadingOut>(&base.transition); out && out->length > 0) {
        p = std::int64_t{std::clamp(out->counter, 0, out->length)} * 100 / out->length;
    }
    if (p >= 1) core_modes::draw_fade_overlay(fb, base.fade_colour, p);
    // The backdrop and the fade can touch every pixel, so the whole frame is marked and not single
    // areas.
    fb.dirty.set_full();
    fb.mark_all_drawn();
}

// ---- grids ----

std::uint64_t per_page(const GalleryGrid& grid) { return grid.columns * grid.rows; }

std::uint64_t page_count(const GalleryGrid& grid, std::uint64_t entries) {
    // The divisor is kept at 1 or more for a grid with no columns or rows.
    const std::uint64_t n = std::max<std::uint64_t>(per_page(grid), 1);
    // 17 entries at 8 a page make 3 pages, and no entries still make 1. The remainder is tested
    // instead of adding n - 1 first, as that sum could wrap.
    return std::max<std::uint64_t>(1, entries / n + (entries % n != 0 ? 1 : 0));
}

// i is the place on the page, not the entry's index in the list, and runs row by row. With 4
// columns, x 64 and step_x 172, place 5 is in column 1 at 236. The grid needs at least one column,
// as both cell functions divide by it.
std::int64_t cell_x(const GalleryGrid& grid, std::uint64_t i) {
    return std::int64_t{grid.x} + static_cast<std::int64_t>(i % grid.columns) * grid.step_x;
}
std::int64_t cell_y(const GalleryGrid& grid, std::uint64_t i) {
    return std::int64_t{grid.y} + static_cast<std::int64_t>(i / grid.columns) * grid.step_y;
}
bool cell_contains(const GalleryGrid& grid, std::uint64_t i, std::int32_t px, std::int32_t py) {
    return inside(px, py, cell_x(grid, i), cell_y(grid, i), grid.width, grid.height);
}

void read_grid(GalleryGrid& grid, const KeyValueList& s, bool placement) {
    // A missing key keeps the current count. Values of 0 and below become 1, so a grid that was
    // read from settings never has an empty page.
    const auto count = [&](std::string_view key, std::uint64_t current) -> std::uint64_t {
        const std::int32_t v = s.get_int(key, static_cast<std::int32_t>(std::min<std::uint64_t>(current, INT32_MAX)));
        return v < 2 ? 1 : static_cast<std::uint64_t>(v);
    };
    grid.columns = count("blockNumberX", grid.columns);
    grid.rows = count("blockNumberY", grid.rows);
    // Screens that pass false keep their built-in positions and sizes and take only the number of
    // columns and rows.
    if (!placement) return;
    grid.x = s.get_int("printX", grid.x);
    grid.y = s.get_int("printY", grid.y);
    grid.step_x = s.get_int("nextX", grid.step_x);
    grid.step_y = s.get_int("nextY", grid.step_y);
    // Cells are at least 16 pixels in each direction, whatever the settings give, so that each can
    // still be pointed at.
    const auto size = [&](std::string_view key, std::int32_t current) {
        const std::int32_t v = s.get_int(key, current);
        return v < 17 ? 16 : v;
    };
    grid.width = size("sizeX", grid.width);
    grid.height = size("sizeY", grid.height);
}

NavButtons default_nav_buttons() {
    return NavButtons(Rect{260, 520, 76, 36}, Rect{420, 520, 76, 36}, Rect{660, 520, 100, 36}, 1);
}

void set_page(NavButtons& nav, std::uint64_t page, std::uint64_t count) {
    // The button widget counts in 32 bits and the grids in 64. Larger values are held at the limit
    // instead of wrapping to a small page number, and the count is never below 1.
    nav.pages.page_count = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(count, 1, UINT32_MAX));
    nav.pages.set_page(static_cast<std::uint32_t>(std::min<std::uint64_t>(page, UINT32_MAX)));
}

CellOrigin cell_origin(const GalleryGrid& grid, std::uint64_t i) {
    // Held to half the 32-bit range, so that callers can add their small label and cursor offsets
    // to the result without overflow.
    return CellOrigin{static_cast<std::int32_t>(std::clamp<std::int64_t>(cell_x(grid, i), INT32_MIN / 2, INT32_MAX / 2)),
                      static_cast<std::int32_t>(std::clamp<std::int64_t>(cell_y(grid, i), INT32_MIN / 2, INT32_MAX / 2))};
}

void reset_pages(const GalleryGrid& grid, std::uint64_t entries, std::uint64_t& page, std::uint64_t& count,
                 NavButtons& nav) {
    count = page_count(grid, entries);
    // The count is at least 1, so count - 1 cannot wrap. The page is kept where it still exists:
    // page 4 of a list that now has 3 pages becomes page 2.
    page = std::min(page, count - 1);
    set_page(nav, page, count);
}

void show_cursor_page(const GalleryGrid& grid, std::uint64_t cursor, std::uint64_t& page, std::uint64_t count,
                      NavButtons& nav) {
    // At 8 a page, cursor 13 lies on page 1. The page is not held against count here, so the
    // cursor must already be inside the list.
    page = cursor / std::max<std::uint64_t>(per_page(grid), 1);
    set_page(nav, page, count);
}

std::optional<StepResult> turn_page(NavButtons& nav, const InputSnapshot& in, std::uint64_t& page) {
    // Only the page changes; the cursor stays on its entry, which may now be on another page. An
    // empty result tells the caller to go on with the rest of its input.
    const auto [changed, turned] = nav.pages.update(in);
    if (!changed) return std::nullopt;
    page = turned;
    return stay(true, kPageSound);
}

std::optional<std::uint64_t> pointed_entry(const GalleryGrid& grid, std::uint64_t page, std::uint64_t entries,
                                           const InputSnapshot& in) {
    std::optional<std::uint64_t> pointed;
    const std::uint64_t pp = per_page(grid);
    // The second test ends a partly filled last page, so the empty places behind the last entry
    // cannot be pointed at.
    for (std::uint64_t i = 0; i < pp && page * pp + i < entries; ++i) {
        if (!cell_contains(grid, i, in.pointer_x, in.pointer_y)) continue;
        pointed = page * pp + i;
        // Matters only where the steps are smaller than the cells and these overlap: a press takes
        // the first cell under the pointer, plain pointing the last.
        if (left_press(in)) break;
    }
    return pointed;
}

bool step_cursor(const InputSnapshot& in, std::uint64_t& cursor, std::uint64_t entries) {
    // The cursor stops at both ends and does not wrap round. At entry 0 the left key falls through
    // to the right key's test.
    if (has_key(in, kLeftKey) && cursor > 0) {
        --cursor;
        return true;
    }
    // Written as cursor + 1 < entries because entries - 1 would wrap for an empty list.
    if (has_key(in, kRightKey) && cursor + 1 < entries) {
        ++cursor;
        return true;
    }
    return false;
}

void draw_chara_title(Framebuffer& fb, TextRenderer& text, const CharaPageLook& look,
                      const std::optional<Picture>& background, bool total_flag, std::int32_t total_percent) {
    draw_picture_or_fill(fb, background, look.fill);
    draw_label(fb, text, 48, 36,
               total_flag ? std::string(look.title) + "  (TOTAL: " + std::to_string(total_percent) + "%)"
                          : std::string(look.title),
               20, look.title_colour);
}

void draw_chara_cell(Framebuffer& fb, TextRenderer& text, const CharaPageLook& look, const GalleryGrid& grid,
                     std::uint64_t i, bool lit, std::uint64_t chara, bool percent_flag, std::string_view count_line,
                     std::int32_t percent) {
    const CellOrigin at = cell_origin(grid, i);
    const Rgb box = lit ? look.lit_box : look.box;
    geo::blend_rect(fb, at.x, at.y, grid.width, grid.height, box.r, box.g, box.b, 88);
    draw_label(fb, text, at.x + 12, at.y + 18, "CHARA " + padded(chara + 1, 2), 18, Rgb{255, 255, 255});
    // The one flag governs both the count line and the percentage; without it the cell shows only
    // the character's number.
    if (percent_flag) {
        draw_label(fb, text, at.x + 12, at.y + 62, count_line, look.count_size, look.count_colour);
        draw_label(fb, text, at.x + 12, at.y + 92, std::to_string(percent) + "%", 18, look.percent_colour);
    }
}

void draw_entry_page_head(Framebuffer& fb, TextRenderer& text, bool picture_look, std::int32_t page_x,
                          std::int32_t page_y, std::uint64_t page, std::uint64_t page_count, bool percent_flag,
                          std::int32_t percent_x, std::int32_t percent_y, std::int32_t percent, std::string_view title,
                          Rgb title_colour) {
    if (picture_look) {
        draw_plain(fb, text, page_x, page_y + 2, padded(page + 1, 2) + "/" + padded(page_count, 2), 15,
                   Rgb{220, 238, 255});
        if (percent_flag) draw_plain(fb, text, percent_x, percent_y + 2, std::to_string(percent) + "%", 15, Rgb{220, 238, 255});
    } else {
        draw_label(fb, text, 48, 32, title, 20, title_colour);
    }
}

void draw_cell_cursor(Framebuffer& fb, const std::optional<Picture>& cursor_picture, CellOrigin cell,
                      std::int32_t offset_x, std::int32_t offset_y, const GalleryGrid& grid) {
    // The offsets apply to the picture alone. Without one, the cursor is two lines of 2 pixels
    // along the cell's upper and lower edges, at the cell's own position.
    if (cursor_picture) {
        draw_whole(fb, *cursor_picture, cell.x + offset_x, cell.y + offset_y);
    } else {
        fb.fill_rect(cell.x, cell.y, grid.width, 2, rgb(255, 220, 100));
        fb.fill_rect(cell.x, cell.y + grid.height - 2, grid.width, 2, rgb(255, 220, 100));
    }
}

void draw_entry_page_nav(Framebuffer& fb, TextRenderer& text, bool picture_look, const InputSnapshot& in,
                         const std::optional<PictureButton>& up, const std::optional<PictureButton>& down,
                         const std::optional<PictureButton>& back, const NavButtons& nav, std::uint64_t page,
                         std::uint64_t page_count) {
    if (picture_look) {
        // Goes through pointers because a braced list holds copies of its elements, and each
        // button carries its pictures.
        for (const auto* b : {&up, &down, &back}) {
            if (*b) draw_picture_button(**b, fb, in.pointer_x, in.pointer_y, false);
        }
    } else {
        draw_page_buttons(fb, text, nav, page, page_count);
    }
}

std::optional<Rect> overlap(const Rect& a, const Rect& b) {
    // The far edges are summed in 64 bits, so a rectangle near the end of the 32-bit range does
    // not wrap.
    const std::int64_t x0 = std::max<std::int64_t>(a.x, b.x);
    const std::int64_t y0 = std::max<std::int64_t>(a.y, b.y);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
    // Rectangles that only touch do not overlap: one ending at 100 and one starting at 100 give no
    // result.
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    // The casts fit, as the start is one of the given positions and the size is at most that of
    // either rectangle.
    return Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 - x0),
                static_cast<std::int32_t>(y1 - y0)};
}

void draw_picture_or_fill(Framebuffer& fb, const std::optional<Picture>& picture, std::uint32_t fill) {
    if (picture) {
        draw_whole(fb, *picture, 0, 0);
    } else {
        // fill is written as it stands and must already be in the frame's pixel order, unlike the
        // one draw_background takes and converts.
        std::fill(fb.pixels.begin(), fb.pixels.end(), fill);
    }
}

// per_page must not be 0. 21 entries at 10 a page make (21 + 9) / 10 = 3 pages, and an empty list
// still has 1.
std::uint32_t list_page_count(std::size_t entries, std::size_t per_page) {
    return static_cast<std::uint32_t>(std::max<std::size_t>(1, (entries + per_page - 1) / per_page));
}

// Gives the row on the page, not the index in the list as pointed_entry does; the caller adds page
// * per_page to reach the entry.
std::optional<std::size_t> pointed_row(const ListRows& rows, const InputSnapshot& in, std::uint32_t page,
                                       std::size_t per_page, std::size_t entries) {
    std::optional<std::size_t> pointed;
    for (std::size_t i = 0; i < per_page && std::size_t{page} * per_page + i < entries; ++i) {
        const auto row = static_cast<std::int32_t>(i);
        if (!inside(in.pointer_x, in.pointer_y, rows.x, rows.y + row * rows.step, rows.width, rows.height)) continue;
        pointed = i;
        if (left_press(in)) break;
    }
    return pointed;
}

std::vector<Rect> tab_rects(std::size_t count) {
    std::vector<Rect> rects;
    // There is always at least one tab. Tabs are 100 wide at steps of 108, which leaves gaps of 8
    // pixels; the third starts at 48 + 216 = 264.
    for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
        rects.push_back(Rect{48 + 108 * static_cast<std::int32_t>(i), 66, 100, 30});
    }
    return rects;
}

void draw_tabs(Framebuffer& fb, TextRenderer& text, const RadioGroup& tabs, std::string_view prefix) {
    for (std::size_t t = 0; t < tabs.toggles.size(); ++t) {
        const ToggleButton& tab = tabs.toggles[t];
        const bool selected = t == tabs.selected;
        // The selected tab is drawn from its "on" button and highlighted, the others from their
        // "off" buttons. The labels count from 1.
        draw_text_button(fb, text, selected ? tab.on : tab.off, std::string(prefix) + std::to_string(t + 1), selected);
    }
}

}  // namespace gallery_modes

// ---- the paged grid screens ----

using namespace gallery_modes;

BackdropScreen::BackdropScreen(ModeId id, std::string background_name)
    : background_name_(std::move(background_name)), id_(id) {}

GalleryScreen::GalleryScreen(ModeId id, std::string background_name)
    : BackdropScreen(id, std::move(background_name)), nav_(default_nav_buttons()) {}

GalleryGridScreen::GalleryGridScreen(ModeId id, std::string background_name, GalleryGrid grid)
    : GalleryScreen(id, std::move(background_name)), grid_(grid) {}

// To be called once the settings are read, since the grid decides the page count. page_ is kept
// from the last visit if it still exists, and cursor_ is not touched.
void GalleryGridScreen::open_pages(std::uint64_t entries) {
    reset_pages(grid_, entries, page_, page_count_, nav_);
    // hover_index_ may come from a list of another length, so it must not count until the pointer
    // has been looked at again.
    hover_ = false;
    base_.begin_fade_in();
}

void GalleryGridScreen::follow_cursor() { show_cursor_page(grid_, cursor_, page_, page_count_, nav_); }

// Returns at the first input that settles the step. A click goes to choose without moving cursor_,
// so a screen that wants the cursor to follow has to set it in choose, as select_chara does.
StepResult GalleryGridScreen::step_grid(const InputSnapshot& in, std::uint64_t entries,
                                        const std::function<StepResult(std::uint64_t)>& choose,
                                        const std::function<void(bool, std::uint64_t)>& pointed) {
    if (auto turned = turn_page(nav_, in, page_)) return *turned;
    if (entries == 0) return stay(false);
    // The old hover is saved before it is cleared, so that the pointed callback can compare it
    // with the new one and notice a change. The callback is left out when a page turn or a click
    // ends the step.
    const bool was_hover = hover_;
    const std::uint64_t was_index = hover_index_;
    hover_ = false;
    if (const auto at = pointed_entry(grid_, page_, entries, in)) {
        hover_ = true;
        hover_index_ = *at;
        if (left_press(in)) return choose(hover_index_);
    }
    if (pointed) pointed(was_hover, was_index);
    if (step_cursor(in, cursor_, entries)) {
        // The cursor may have moved to another page, or a page turn may have left it behind; this
        // brings its page back on screen.
        follow_cursor();
        return stay(true);
    }
    // Enter takes the cursor's entry, also while the pointer rests on another cell.
    if (has_key(in, kEnterKey)) return choose(cursor_);
    return stay(false);
}

template <class Record>
CharaPageScreen<Record>::CharaPageScreen(ModeId id, std::string background_name)
    : GalleryGridScreen(id, std::move(background_name), GalleryGrid{4, 2, 64, 110, 172, 190, 152, 168}) {}

template <class Record>
void CharaPageScreen<Record>::read_settings(ModeContext& ctx, std::string_view config, bool placement) {
    load_mode_config(base_, ctx.vfs, config);
    // Without a settings file the values already held stay in force. The background is loaded
    // after this block in either case, from the name in the settings or from the built-in one.
    if (const auto& s = base_.settings) {
        read_background_name(*s, background_name_);
        read_grid(grid_, *s, placement);
        percent_flag_ = s->get_int("percentPrintFlag", percent_flag_ ? 1 : 0) != 0;
        total_percent_flag_ = s->get_int("totalPercentPrintFlag", total_percent_flag_ ? 1 : 0) != 0;
    }
    background_ = load_picture(ctx.vfs, background_name_);
}

template <class Record>
void CharaPageScreen<Record>::draw_page(ModeContext& ctx, const CharaPageLook& look, std::uint64_t entries,
                                const std::function<CharaCell(std::uint64_t)>& cell) {
    Framebuffer& fb = ctx.framebuffer;
    draw_chara_title(fb, ctx.text, look, background_, total_percent_flag_, total_percent_);
    const std::uint64_t pp = per_page(grid_);
    for (std::uint64_t i = 0; i < pp && page_ * pp + i < entries; ++i) {
        const std::uint64_t index = page_ * pp + i;
        // The callback is asked only for entries of the current page, in rising order, so a screen
        // that keeps records for one page must have rebuilt them before this call.
        const CharaCell c = cell(index);
        // The cursor's cell and the pointed cell are both lit here, whereas EntryPageScreen lights
        // just one of them.
        const bool lit = index == cursor_ || (hover_ && index == hover_index_);
        draw_chara_cell(fb, ctx.text, look, grid_, i, lit, c.chara, percent_flag_, c.count_line, c.percent);
    }
    draw_page_buttons(fb, ctx.text, nav_, page_, page_count_);
    finish_frame(base_, fb);
}

// The template's members are defined in this source file, so each record type in use needs its own
// line here; a screen with another type would fail to link.
template class CharaPageScreen<CgCharaRecord>;
template class CharaPageScreen<SceneCharaRecord>;

PagedListScreen::PagedListScreen(ModeId id, std::string background_name)
    : GalleryScreen(id, std::move(background_name)) {}

void PagedListScreen::paginate(std::size_t entries, std::size_t per_page) {
    page_count_ = list_page_count(entries, per_page);
    // The page is kept if the list still reaches it and otherwise becomes the last one. The count
    // is at least 1, so the subtraction cannot wrap.
    page_ = std::min(page_, page_count_ - 1);
    set_page(nav_, page_, page_count_);
}

MovieListScreen::MovieListScreen(ModeId id, std::string background_name)
    : PagedListScreen(id, std::move(background_name)) {}

// BACK is tested before the page buttons, and the Esc key last. A result means that the step is
// used up; an empty one lets the caller go on to the rows of its list.
std::optional<StepResult> MovieListScreen::step_nav(const InputSnapshot& in) {
    if (nav_.back.update(in).state == 3) return leave_screen();
    if (auto [changed, turned] = nav_.pages.update(in); changed) {
        page_ = turned;
        return stay(true, kPageSound);
    }
    if (has_key(in, kEscKey)) return leave_screen();
    return std::nullopt;
}

TabbedListScreen::TabbedListScreen(ModeId id, std::string background_name)
    : PagedListScreen(id, std::move(background_name)), tabs_(tab_rects(1), 0) {}

// A null result means there are no settings, and the name and the rows per page stay as they were.
// Otherwise the pointer leads into base_.settings and holds only as long as those settings are
// kept. Only the background's name is set here; loading the picture is left to the caller.
const KeyValueList* TabbedListScreen::read_list_settings(ModeContext& ctx, std::string_view config,
                                                         std::string_view default_background,
                                                         std::string_view per_page_key) {
    load_mode_config(base_, ctx.vfs, config);
    if (!base_.settings) return nullptr;
    const KeyValueList& s = *base_.settings;
    // Put back first, so that a name read on an earlier visit does not stay when the settings now
    // give none.
    background_name_ = default_background;
    read_background_name(s, background_name_);
    per_page_ = settings_count(s.get_int(per_page_key, 10), gallery_limits::kMaxCount);
    return &s;
}

void TabbedListScreen::draw_head(Framebuffer& fb, TextRenderer& text, std::uint32_t fill, std::string_view title,
                                 Rgb colour, std::string_view tab_prefix) const {
    draw_picture_or_fill(fb, background_, fill);
    draw_label(fb, text, 48, 24, title, 22, colour);
    draw_tabs(fb, text, tabs_, tab_prefix);
}

EntryPageScreen::EntryPageScreen(ModeId id, std::string background_name)
    : GalleryGridScreen(id, std::move(background_name), GalleryGrid{4, 3, 56, 92, 178, 134, 160, 120}) {}

void EntryPageScreen::read_settings(ModeContext& ctx, std::string_view config) {
    load_mode_config(base_, ctx.vfs, config);
    if (const auto& s = base_.settings) {
        read_background_name(*s, background_name_);
        read_grid(grid_, *s, true);
        pic_x_ = s->get_int("picPrintX", pic_x_);
        pic_y_ = s->get_int("picPrintY", pic_y_);
        cursor_x_ = s->get_int("cursorPrintX", cursor_x_);
        cursor_y_ = s->get_int("cursorPrintY", cursor_y_);
        page_text_x_ = s->get_int("pagePrintX", page_text_x_);
        page_text_y_ = s->get_int("pagePrintY", page_text_y_);
        percent_x_ = s->get_int("totalPercentPrintX", percent_x_);
        percent_y_ = s->get_int("totalPercentPrintY", percent_y_);
        total_percent_flag_ = s->get_int("totalPercentPrintFlag", total_percent_flag_ ? 1 : 0) != 0;
        // Without the key the held picture stays. With a key whose picture cannot be loaded it
        // becomes empty, and the cell falls back to the plain locked box.
        if (const std::string* cover = s->find("filenamefuta")) cover_ = load_picture(ctx.vfs, *cover);
        if (const std::string* cursor = s->find("filenamecursor")) cursor_picture_ = load_picture(ctx.vfs, *cursor);
        // Unlike the pictures above, the three buttons are replaced each time settings are read,
        // and one the settings do not describe becomes empty.
        back_button_ = load_picture_button(*s, "Back", ctx.vfs);
        up_button_ = load_picture_button(*s, "Up", ctx.vfs);
        down_button_ = load_picture_button(*s, "Down", ctx.vfs);
        // The picture buttons, where given, take over the navigation buttons' places.
        const auto take = [](Button& b, const std::optional<PictureButton>& p) {
            if (p) b.rect = Rect{p->x, p->y, p->width, p->height};
        };
        // nav_ handles the clicks whichever look is drawn, so its rectangles have to match the
        // pictures on screen. A button that is not given leaves its rectangle alone.
        take(nav_.back, back_button_);
        take(nav_.pages.previous, up_button_);
        take(nav_.pages.next, down_button_);
    }
    background_ = load_picture(ctx.vfs, background_name_);
}

void EntryPageScreen::draw_page(ModeContext& ctx, std::uint32_t fill_bgr, std::int32_t percent, std::string_view title,
                                Rgb title_colour, std::uint64_t entries,
                                const std::function<void(std::uint64_t, CellOrigin, bool)>& cell) {
    Framebuffer& fb = ctx.framebuffer;
    TextRenderer& text = ctx.text;
    draw_background(fb, ctx.effects, background_ ? &*background_ : nullptr, fill_bgr);
    const bool pictures = picture_look();
    draw_entry_page_head(fb, text, pictures, page_text_x_, page_text_y_, page_, page_count_, total_percent_flag_,
                         percent_x_, percent_y_, percent, title, title_colour);
    // Just one cell is lit: the pointed one while the pointer is on a cell, otherwise the
    // cursor's.
    const std::uint64_t lit = hover_ ? hover_index_ : cursor_;
    const std::uint64_t pp = per_page(grid_);
    for (std::uint64_t i = 0; i < pp && page_ * pp + i < entries; ++i) {
        const std::uint64_t index = page_ * pp + i;
        // The callback gets the index in the whole list but the origin of the place on this page:
        // at 12 a page, index 14 on page 1 is drawn at place 2.
        cell(index, cell_origin(grid_, i), index == lit);
    }
    draw_entry_page_nav(fb, text, pictures, ctx.input, up_button_, down_button_, back_button_, nav_, page_, page_count_);
    finish_frame(base_, fb);
}

void EntryPageScreen::draw_cell_box(Framebuffer& fb, CellOrigin cell, const Picture* thumbnail, bool seen, bool lit,
                                    const EntryCellLook& look) const {
    const std::int32_t x = cell.x, y = cell.y;
    // An entry that has not been seen never shows its thumbnail, even if one is passed in. The
    // thumbnail is cut to the cell's size and moved by pic_x_, pic_y_.
    if (seen && thumbnail) {
        draw_part(fb, *thumbnail, x + pic_x_, y + pic_y_, 0, 0, grid_.width, grid_.height);
    } else if (seen) {
        const Rgb box = lit ? look.lit_box : look.box;
        geo::blend_rect(fb, x, y, grid_.width, grid_.height, box.r, box.g, box.b, 88);
    } else if (cover_) {
        // The cover is drawn whole at the cell's corner; neither the thumbnail's offset nor the
        // cell's size applies to it.
        draw_whole(fb, *cover_, x, y);
    } else {
        geo::blend_rect(fb, x, y, grid_.width, grid_.height, look.locked_box.r, look.locked_box.g, look.locked_box.b, 88);
    }
    // Drawn last, so that the cursor lies over the thumbnail, box or cover, and on seen and unseen
    // entries alike.
    if (lit) draw_cell_cursor(fb, cursor_picture_, cell, cursor_x_, cursor_y_, grid_);
}

}  // namespace corvale
