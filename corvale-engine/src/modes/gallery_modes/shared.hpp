#pragma once

// The gallery screens' shared routines: the picture lookup over the game's usual picture
// folders, the built-in box look of buttons and page buttons, the gallery voice on voice
// channel 0, list files in their plain or inverted form, the screen background, the hand-over
// of queued screen requests, settings-described picture buttons, and the small pieces every
// gallery screen draws and steps with. Private to the group.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/input.hpp"
#include "corvale/core/picture.hpp"
#include "corvale/engine/mode.hpp"
#include "corvale/engine/modes/gallery_modes.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/text/markup.hpp"
#include "modes/screen_input.hpp"

namespace corvale {

class Vfs;
struct Framebuffer;
class TextRenderer;
class EffectStack;
class VoicePlayer;
struct Button;
struct NavButtons;
struct RadioGroup;

namespace gallery_modes {

using namespace screen_input;

// ---- the kit ----

// A gallery picture by name: white space trimmed, trailing ".dwq" then ".DWQ" endings removed,
// then "dwq\sys\", "sys\", the game root, "dwq\", "dwq\sm\", "dwq\sc\", "dwq\ta\", "dwq\bg\",
// "dwq\ev\" with ".dwq", and the bare name; the first file that reads and decodes. A file that
// does not decode does not end the search. None when nothing is left of the name.
std::optional<Picture> load_picture(const Vfs& vfs, std::string_view name);
// The paths load_picture tries, in order; empty when nothing is left of the name.
std::vector<std::string> picture_paths(std::string_view name);
// The settings' background picture name ("filenamebg"), when they give one, into `name`: copied
// once, with no copy kept in the list (a name can be as long as the file).
void read_background_name(const KeyValueList& settings, std::string& name);

// A button in the built-in look: a box blended toward the situation's colour at 85 percent,
// light top and dark bottom lines, and the label left-aligned, not clipped. Nothing for an
// inactive button. A disabled button takes the disabled colours also when highlighted.
void draw_text_button(Framebuffer& fb, TextRenderer& text, const Button& button, std::string_view label,
                      bool highlight);
// PREV, NEXT and BACK in the built-in look and the "page/count" counter right of PREV (count 0
// shows as 1). The page fields of the buttons are not read.
void draw_page_buttons(Framebuffer& fb, TextRenderer& text, const NavButtons& nav, std::uint64_t page,
                       std::uint64_t count);

// Stops voice channel 0 at once (its fade settled, meters cleared).
void stop_voice(VoicePlayer& voice);
// A gallery entry's voice: channel 0 stopped, then the voice loaded from the player's folder and
// started once without fade. An empty name does nothing; a voice that cannot be loaded leaves the
// channel stopped.
void play_voice(VoicePlayer& voice, const Vfs& vfs, std::string_view name);

// A game table or list file read whole under the common list-file cap. A file that is there but
// cannot be read (the cap refuses it, or the read fails) adds a warning naming it; a missing one
// is left to the file system's missing-name report. None unless it was read.
std::optional<Bytes> read_list_file(const Vfs& vfs, std::string_view name, std::vector<std::string>& warnings);

// A gallery list file: "{}.fxf" inverted, else "{}.xtx", else the name itself (inverted when it
// ends in ".fxf" in any case), split into tokens. None when none of the three reads.
std::optional<TokenList> load_text_list(const Vfs& vfs, std::string_view name);

// The background: the picture at (0, 0) when given; else the effect layers (all but the top one)
// when the stack shows anything; else every pixel the fill colour, given with red in the low
// byte (0x00BBGGRR). The fill marks no changed area: every gallery draw marks the whole screen.
void draw_background(Framebuffer& fb, EffectStack& effects, const Picture* picture, std::uint32_t fill_bgr);

// Moves the queued requests for `mode` (internal number) out of the queue, in their order;
// requests for other screens stay, in theirs.
std::vector<ModeRequest> take_mode_requests(StoryState& story, std::int32_t mode);

// A picture button from "{prefix}fileName" (else "{prefix}FileName"), "{prefix}PrintX/Y",
// "{prefix}SizeX/Y" and "{prefix}PicSrcX2/Y2"; none without a file-name key or with a size below 1.
// The button exists also when its picture is missing.
std::optional<PictureButton> load_picture_button(const KeyValueList& settings, std::string_view prefix,
                                                 const Vfs& vfs);
// The chosen look (the alternate when asked for and present), from the hover offset while the
// pointer is inside, cut to the rectangle; nothing without a picture.
void draw_picture_button(const PictureButton& button, Framebuffer& fb, std::int32_t px, std::int32_t py,
                         bool use_alternate);

// ---- pieces every gallery screen uses ----

// Bit k of a flag group's words (bit k mod 32 of word k / 32); unset beyond the words.
bool flag_bit(const std::vector<std::int32_t>& words, std::uint64_t k);
// Sets bit k; nothing beyond the words.
void set_flag_bit(std::vector<std::int32_t>& words, std::uint64_t k);
// Whether CG cells starting with "*" are kept out of the galleries: the system data's
// show-filtered word (SYSTEMFLAG2 head word 9) is 0.
bool filter_on(const SystemData& data);
// The CG seen bit of row r, cell c: never set for rows from 20 or cells from 512.
bool cg_seen(const SystemData& data, std::uint64_t row, std::uint64_t cell);

inline bool has_key(const InputSnapshot& in, std::uint8_t key) {
    return std::find(in.new_keys.begin(), in.new_keys.end(), key) != in.new_keys.end();
}
inline bool key_held(const InputSnapshot& in, std::uint8_t key) {
    return std::find(in.keys.begin(), in.keys.end(), key) != in.keys.end();
}
inline bool left_press(const InputSnapshot& in) { return (in.buttons_pressed & InputSnapshot::kButtonLeft) != 0; }
inline bool right_press(const InputSnapshot& in) { return (in.buttons_pressed & InputSnapshot::kButtonRight) != 0; }
inline bool left_held(const InputSnapshot& in) { return (in.buttons_down & InputSnapshot::kButtonLeft) != 0; }

// Inside (x, y, w, h): left and top edges included, the far edges computed without overflow.
bool inside(std::int32_t px, std::int32_t py, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h);

// Code 1 to `target`, held through the screen's fade-out when it has one; redraw and `sound`.
StepResult change_to(ModeBase& base, ModeId target, std::uint8_t sound);

// Completion of `seen` out of `total`: 0 when nothing is seen, else floor(100 * seen / total) but
// at least 1. Computed wide, so it never wraps.
std::int32_t completion_percent(std::uint64_t seen, std::uint64_t total);

// The value with at least `width` digits, zero-padded.
std::string padded(std::uint64_t value, int width);

// A text in the galleries' style: size, colour, spacing 1, line height 20, edge (16, 16, 24).
void draw_label(Framebuffer& fb, TextRenderer& text, std::int32_t x, std::int32_t y, std::string_view label,
                std::int32_t size, Rgb colour);
// The same label laid out once (layout_label, its colour given there) for a screen that keeps
// it: a label as long as a list file is then neither copied nor laid out again each frame.
markup::CompactLayout layout_label(std::string_view label, Rgb colour);
void draw_label(Framebuffer& fb, TextRenderer& text, std::int32_t x, std::int32_t y,
                const markup::CompactLayout& label, std::int32_t size);
// A text as the renderer's plain labels draw it (colour (R, G, B)).
void draw_plain(Framebuffer& fb, TextRenderer& text, std::int32_t x, std::int32_t y, std::string_view label,
                std::int32_t size, Rgb colour);
// 0x00RRGGBB
constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 16) | (g << 8) | b; }

// The picture's part from (sx, sy) of at most (w, h) at (x, y), through its mask when it has one;
// nothing when the part is empty.
void draw_part(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y, std::int64_t sx,
               std::int64_t sy, std::int64_t w, std::int64_t h);
// The whole picture at (x, y), through its mask when it has one.
void draw_whole(Framebuffer& fb, const Picture& picture, std::int32_t x, std::int32_t y);

// Every frame pixel (i, j) becomes the mix of `from` and `to` at (x + i, y + j), each black
// outside its picture: (from * (100 - m) + to * m) / 100 per channel, m in 0..100. Masks are not
// used.
void cross_fade(Framebuffer& fb, const Picture& from, const Picture& to, std::int64_t x, std::int64_t y, std::uint32_t m);

// The mode base's fade overlay while a fade runs, and the whole screen marked changed.
void finish_frame(const ModeBase& base, Framebuffer& fb);

// Grids (GalleryGrid): the cell at position i of a page lies in column i mod columns and row
// i div columns. Positions are 64-bit so hostile settings cannot wrap.
std::uint64_t per_page(const GalleryGrid& grid);
// The page count over `entries` (at least 1).
std::uint64_t page_count(const GalleryGrid& grid, std::uint64_t entries);
std::int64_t cell_x(const GalleryGrid& grid, std::uint64_t i);
std::int64_t cell_y(const GalleryGrid& grid, std::uint64_t i);
bool cell_contains(const GalleryGrid& grid, std::uint64_t i, std::int32_t px, std::int32_t py);
// "blockNumberX/Y" (below 2 give 1) and, when `placement`, "printX/Y", "nextX/Y" and "sizeX/Y"
// (below 17 give 16), each keeping its value when the key is missing.
void read_grid(GalleryGrid& grid, const KeyValueList& settings, bool placement);

// The navigation buttons at the gallery's fixed places: previous (260, 520), next (420, 520), back
// (660, 520).
NavButtons default_nav_buttons();
// The navigation buttons show `page` of `count`.
void set_page(NavButtons& nav, std::uint64_t page, std::uint64_t count);

// The common part of two rectangles, computed wide; none when they do not overlap.
std::optional<Rect> overlap(const Rect& a, const Rect& b);
// The picture at (0, 0) when there is one, else every pixel `fill` (0x00RRGGBB).
void draw_picture_or_fill(Framebuffer& fb, const std::optional<Picture>& picture, std::uint32_t fill);

// ---- lists paged by their navigation buttons: the movie lists, the voice lines and the terms ----

// The page count of `entries` at `per_page` a page (at least 1).
std::uint32_t list_page_count(std::size_t entries, std::size_t per_page);
// Rows of a list: the first at (x, y), each `step` below the one before.
struct ListRows {
    std::int32_t x;
    std::int32_t y;
    std::int32_t step;
    std::int32_t width;
    std::int32_t height;
};
// The row of `page` under the pointer (its place on the page), among the `entries` at `per_page`
// a page.
std::optional<std::size_t> pointed_row(const ListRows& rows, const InputSnapshot& in, std::uint32_t page,
                                       std::size_t per_page, std::size_t entries);
// The character or category tabs' places along the top, one at the least.
std::vector<Rect> tab_rects(std::size_t count);
// The tabs in the built-in look, labelled "{prefix}1", "{prefix}2" ..., the selected one lit.
void draw_tabs(Framebuffer& fb, TextRenderer& text, const RadioGroup& tabs, std::string_view prefix);

// ---- paged grids of entries: the character pages and the picture and film pages ----

// Where cell i of a page is drawn, kept within half the 32-bit range so that the offsets the
// screens add to it cannot wrap.
struct CellOrigin {
    std::int32_t x;
    std::int32_t y;
};
CellOrigin cell_origin(const GalleryGrid& grid, std::uint64_t i);
// The page count over `entries`, the page kept inside it, and the navigation buttons showing it.
void reset_pages(const GalleryGrid& grid, std::uint64_t entries, std::uint64_t& page, std::uint64_t& page_count,
                 NavButtons& nav);
// The page that holds `cursor`, shown by the navigation buttons.
void show_cursor_page(const GalleryGrid& grid, std::uint64_t cursor, std::uint64_t& page, std::uint64_t page_count,
                      NavButtons& nav);
// PREV or NEXT turned the page: the new page and the step result (redraw, page sound).
std::optional<StepResult> turn_page(NavButtons& nav, const InputSnapshot& in, std::uint64_t& page);
// The entry under the pointer among the `entries` on `page`. Where cells overlap, a left press
// takes the first of them (it chooses that entry) and otherwise the last one is pointed at.
std::optional<std::uint64_t> pointed_entry(const GalleryGrid& grid, std::uint64_t page, std::uint64_t entries,
                                           const InputSnapshot& in);
// Left, else right, moves `cursor` by one within the `entries`; true when it moved.
bool step_cursor(const InputSnapshot& in, std::uint64_t& cursor, std::uint64_t entries);

// A character page's look in the built-in style: the fill without a background picture, the
// title and its colour, the boxes' colours (lit and plain), the count line's size and colour and
// the percent's colour.
struct CharaPageLook {
    std::uint32_t fill;
    std::string_view title;
    Rgb title_colour;
    Rgb lit_box;
    Rgb box;
    std::int32_t count_size;
    Rgb count_colour;
    Rgb percent_colour;
};
// The background (the picture, else the fill) and the title, with the total percent when shown.
void draw_chara_title(Framebuffer& fb, TextRenderer& text, const CharaPageLook& look,
                      const std::optional<Picture>& background, bool total_flag, std::int32_t total_percent);
// One character's box at cell i: its number and, when shown, the count line and the percent.
void draw_chara_cell(Framebuffer& fb, TextRenderer& text, const CharaPageLook& look, const GalleryGrid& grid,
                     std::uint64_t i, bool lit, std::uint64_t chara, bool percent_flag, std::string_view count_line,
                     std::int32_t percent);

// The picture and film pages' cell colours: a seen entry's box lit and plain, and the locked box.
struct EntryCellLook {
    Rgb lit_box;
    Rgb box;
    Rgb locked_box;
};

// The picture and film pages' head: in the picture look the page counter and the percent (when
// shown) at their places; in the built-in look the title line.
void draw_entry_page_head(Framebuffer& fb, TextRenderer& text, bool picture_look, std::int32_t page_x,
                          std::int32_t page_y, std::uint64_t page, std::uint64_t page_count, bool percent_flag,
                          std::int32_t percent_x, std::int32_t percent_y, std::int32_t percent, std::string_view title,
                          Rgb title_colour);
// The cursor on a highlighted cell: the cursor picture at its offset, else two bars at the cell's
// top and bottom.
void draw_cell_cursor(Framebuffer& fb, const std::optional<Picture>& cursor_picture, CellOrigin cell,
                      std::int32_t offset_x, std::int32_t offset_y, const GalleryGrid& grid);
// The page's navigation: the Up, Down and Back picture buttons in the picture look, else the
// built-in page buttons.
void draw_entry_page_nav(Framebuffer& fb, TextRenderer& text, bool picture_look, const InputSnapshot& in,
                         const std::optional<PictureButton>& up, const std::optional<PictureButton>& down,
                         const std::optional<PictureButton>& back, const NavButtons& nav, std::uint64_t page,
                         std::uint64_t page_count);

}  // namespace gallery_modes
}  // namespace corvale
