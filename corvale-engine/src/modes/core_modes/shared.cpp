/*
 * Helpers shared by the modes: input tests, settings access, the record of read messages, picture
 * lookup and two drawing routines. The picture functions all search through the same folder table,
 * so a name leads to the same candidate paths whichever of them is called. Reading and marking a
 * message both go through message_bit, which keeps the two on the same bit and inside the record.
 */
#include "modes/core_modes/shared.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "corvale/archive/vfs.hpp"
#include "corvale/engine/picture_path.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/gfx/blitter.hpp"
#include "modes/picture_files.hpp"

namespace corvale {

bool input_decides(const InputSnapshot& input) {
    return (input.buttons_pressed & InputSnapshot::kButtonLeft) != 0 || core_modes::has_key(input.new_keys, core_modes::kEnterKey);
}

namespace core_modes {

// Leaves next untouched when there are no settings, no such key or a name that gives a negative
// mode, so the caller's default stands.
void read_next_mode(const ModeBase& base, ModeId& next) {
    if (!base.settings) return;
    const std::string* name = base.settings->find("nextMode");
    if (name == nullptr) return;
    const ModeId target = mode_from_name(*name);
    if (target.mode >= 0) next = target;
}

// A mode change without the system sound, for changes the player did not pick from a menu.
StepResult change_to(ModeId target) {
    StepResult result = StepResult::change_mode(target);
    result.system_sound = kNoSystemSound;
    return result;
}

// The accessors that return a reference are written through as well: flipping auto_mode in a step
// changes the stored setting itself.
std::int32_t& message_speed(SystemData& data) { return data.settings.message_speed; }
std::int32_t& skip_all(SystemData& data) { return data.settings.skip_mode; }
std::int32_t& auto_mode(SystemData& data) { return data.settings.auto_read; }
std::int32_t auto_mode(const SystemData& data) { return data.settings.auto_read; }
std::int32_t auto_speed(const SystemData& data) { return data.settings.auto_speed; }
std::int32_t window_alpha(const SystemData& data) { return data.settings.window_alpha; }
bool voice_keep(const SystemData& data) { return data.flag2_head[1] != 0; }
bool show_selected_choices(const SystemData& data) { return data.flag2_head[7] != 0; }

namespace {

// The word and bit of a read-message position: rows of the first of the record's sizes, columns
// of the third; none outside them or the words.
std::optional<std::pair<std::size_t, std::uint32_t>> message_bit(const SystemData& data, std::uint64_t script,
                                                                 std::int64_t message) {
    // A negative size becomes 0 before the cast; otherwise it would turn into a huge limit and let
    // every position through.
    const auto rows = static_cast<std::uint64_t>(std::max(data.sizes[0], 0));
    const auto columns = static_cast<std::uint64_t>(std::max(data.sizes[2], 0));
    if (message < 0 || script >= rows || static_cast<std::uint64_t>(message) >= columns) return std::nullopt;
    // Rows lie one after another without padding. With 100 columns, message 5 of script 2 is bit
    // 205, which is bit 13 of word 6.
    const std::uint64_t bit = script * columns + static_cast<std::uint64_t>(message);
    // The sizes and the words are separate fields and may disagree, so the word index is checked
    // on its own.
    if (bit / 32 >= data.mes_flag.size()) return std::nullopt;
    return std::pair{static_cast<std::size_t>(bit / 32), std::uint32_t{1} << (bit % 32)};
}

}  // namespace

// A position outside the record counts as unread.
bool message_read_bit(const SystemData& data, std::uint64_t script, std::int64_t message) {
    const auto at = message_bit(data, script, message);
    return at && (static_cast<std::uint32_t>(data.mes_flag[at->first]) & at->second) != 0;
}

// A position outside the record is ignored. The word is signed, so the bit is set in an unsigned
// copy, which also works for bit 31.
void set_message_read_bit(SystemData& data, std::uint64_t script, std::int64_t message) {
    if (const auto at = message_bit(data, script, message)) {
        data.mes_flag[at->first] = static_cast<std::int32_t>(static_cast<std::uint32_t>(data.mes_flag[at->first]) | at->second);
    }
}

void draw_story_layers(ModeContext& ctx) {
    ctx.effects.draw_all(ctx.framebuffer);
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, so
// neighbouring rectangles share no point. The sums are 64-bit because x + w may pass the 32-bit
// limit.
bool inside(std::int32_t px, std::int32_t py, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + w, INT32_MAX);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + h, INT32_MAX);
    return px >= x && py >= y && px < right && py < bottom;
}

namespace {

// A bare name is looked for among the system pictures first, then where the script would put
// it, then in the common folders; a name with a folder part mostly where that part says.
using picture_files::in_folder;
constexpr picture_files::PathShape kBare[] = {
    in_folder("dwq\\sys\\"), in_folder("dwq\\"),     picture_files::kScriptPath,
    in_folder("dwq\\ta\\"),  in_folder("dwq\\bg\\"), in_folder("dwq\\ev\\"), in_folder(""),
};
constexpr picture_files::PathShape kNested[] = {
    in_folder("dwq\\"), in_folder(""), in_folder("dwq\\sys\\"), picture_files::kScriptPath,
};
constexpr picture_files::Folders kFolders{kBare, kNested};

}  // namespace

// Gives the paths in the order they are tried, without reading a file.
std::vector<std::string> picture_candidates(std::string_view raw) { return picture_files::paths(kFolders, raw); }

void visit_picture_candidates(std::string_view name, const std::function<bool(const std::string&)>& visit) {
    picture_files::visit_paths(kFolders, name, visit);
}

std::vector<std::string> picture_reads(const Vfs& vfs, std::string_view name) {
    return picture_files::reads(vfs, kFolders, name);
}

std::optional<Picture> load_picture(const Vfs& vfs, std::string_view name) {
    return picture_files::load(vfs, kFolders, name);
}

bool load_picture_into(const Vfs& vfs, std::string_view name, Picture& target) {
    return picture_files::load_into(vfs, kFolders, name, target);
}

// Moves the source start into the picture and cuts the size to what is left from there: in a
// picture 100 wide, a part 30 wide from 90 becomes 10 wide. What then has no width or height is
// not drawn.
void draw_picture_part(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y, std::int32_t src_x,
                       std::int32_t src_y, std::int32_t w, std::int32_t h) {
    const std::int64_t pw = picture.width;
    const std::int64_t ph = picture.height;
    // An empty picture is handled apart, since clamping to an upper bound of -1 is not allowed
    // when the lower one is 0.
    const std::int64_t sx = pw == 0 ? 0 : std::clamp<std::int64_t>(src_x, 0, pw - 1);
    const std::int64_t sy = ph == 0 ? 0 : std::clamp<std::int64_t>(src_y, 0, ph - 1);
    const std::int64_t dw = std::min<std::int64_t>(pw - sx, w);
    const std::int64_t dh = std::min<std::int64_t>(ph - sy, h);
    if (dw < 1 || dh < 1) return;
    const auto isx = static_cast<std::int32_t>(sx);
    const auto isy = static_cast<std::int32_t>(sy);
    const auto idw = static_cast<std::int32_t>(dw);
    const auto idh = static_cast<std::int32_t>(dh);
    if (picture.mask) {
        blitter::copy_masked(fb, x, y, isx, isy, idw, idh, blitter::pixels_of(picture), picture.width,
                             blitter::Mask(*picture.mask));
    } else {
        // Without a mask, the picture's first pixel serves as the key colour.
        const std::uint32_t key = picture.pixels.empty() ? 0 : picture.pixels.front();
        blitter::copy_keyed(fb, x, y, isx, isy, idw, idh, blitter::pixels_of(picture), picture.width, key);
    }
}

// Mixes the colour over the whole screen: 0 changes nothing, 100 leaves the colour alone, and
// values outside are clamped.
void draw_fade_overlay(Framebuffer& fb, std::array<std::uint8_t, 3> colour, std::int64_t percent) {
    const std::int64_t p = std::clamp<std::int64_t>(percent, 0, 100);
    if (p == 0) return;
    // Both weights are rounded down. At 30 percent they are 76 and 179, so a byte of 200 under a
    // colour value of 100 becomes (7600 + 35800) >> 8 = 169.
    const auto a = static_cast<std::uint16_t>(p * 256 / 100);
    const auto b = static_cast<std::uint16_t>((100 - p) * 256 / 100);
    // a + b never exceeds 256, so every sum stays below 65,536 and no channel passes 255: the
    // rule's min(255, ...) never bites. That lets the screen be worked byte by byte in 16-bit
    // sums; the fourth byte of a pixel has no colour term and keeps (byte * b) >> 8.
    std::size_t done = 0;
#if defined(__SSE2__)
    {
        // Eight pixels a step, as the plain blend of a rectangle runs: the overlay covers the
        // whole screen every frame of a fade.
        const __m128i zero = _mm_setzero_si128();
        const __m128i keep = _mm_set1_epi16(static_cast<short>(b));
        const std::uint32_t word = (std::uint32_t{colour[0]} << 16) | (std::uint32_t{colour[1]} << 8) | colour[2];
        // Widens the colour to 16-bit lanes and multiplies it once, outside the loop. The largest
        // product, 255 * 256 = 65,280, still fits, so the low half kept by the multiply is the
        // whole result.
        const __m128i term = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(word)), zero),
                                             _mm_set1_epi16(static_cast<short>(a)));
        const auto blend4 = [&](__m128i d) {
            // The shift has to be the logical one: sums above 32,767 would count as negative in an
            // arithmetic shift. The two halves then fit a byte each and are packed back in their
            // old order.
            const __m128i lo = _mm_srli_epi16(_mm_add_epi16(term, _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), keep)), 8);
            const __m128i hi = _mm_srli_epi16(_mm_add_epi16(term, _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), keep)), 8);
            return _mm_packus_epi16(lo, hi);
        };
        std::uint32_t* px = fb.pixels.data();
        const std::size_t n = fb.pixels.size();
        // Stops while fewer than eight pixels are left; done tells the loops below where to go on.
        for (; done + 8 <= n; done += 8) {
            auto* at = reinterpret_cast<__m128i*>(px + done);
            const __m128i d0 = _mm_loadu_si128(at);
            const __m128i d1 = _mm_loadu_si128(at + 1);
            _mm_storeu_si128(at, blend4(d0));
            _mm_storeu_si128(at + 1, blend4(d1));
        }
    }
#endif
    // The rest (all of it without SSE2) in runs of 16 pixels, which the compiler turns into wide
    // multiplies.
    constexpr std::size_t kRun = 64;
    // The colour part for each byte of 16 pixels, worked out once. The entry for each pixel's
    // fourth byte stays 0.
    std::array<std::uint16_t, kRun> term{};
    for (std::size_t i = 0; i < kRun; i += 4) {
        const bool little = std::endian::native == std::endian::little;
        // The place of a channel among a pixel's bytes depends on the machine: blue, green, red,
        // fourth on a little-endian one, and the reverse on a big-endian one.
        term[i + (little ? 2 : 1)] = static_cast<std::uint16_t>(colour[0] * a);
        term[i + (little ? 1 : 2)] = static_cast<std::uint16_t>(colour[1] * a);
        term[i + (little ? 0 : 3)] = static_cast<std::uint16_t>(colour[2] * a);
    }
    auto* bytes = reinterpret_cast<unsigned char*>(fb.pixels.data());
    const std::size_t total = fb.pixels.size() * 4;
    // From here on the count is in bytes, four to a pixel.
    std::size_t i = done * 4;
    for (; i + kRun <= total; i += kRun) {
        unsigned char* run = bytes + i;
        for (std::size_t j = 0; j < kRun; ++j)
            run[j] = static_cast<unsigned char>((term[j] + static_cast<std::uint16_t>(run[j] * b)) >> 8);
    }
    // Fewer than 16 pixels remain. The position is still at the start of a pixel, so the table
    // lines up from its first entry.
    for (std::size_t j = 0; i + j < total; ++j)
        bytes[i + j] = static_cast<unsigned char>((term[j] + static_cast<std::uint16_t>(bytes[i + j] * b)) >> 8);
}

}  // namespace core_modes

}  // namespace corvale
