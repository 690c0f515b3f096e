/*
 * Runs the extras menu, whose entries lead to the galleries, the title and modes named in the
 * settings. enter rebuilds the entries from defaults and settings, then the buttons from the
 * entries, then the optional pictures; the three lists share one index, so they must keep the same
 * length and order. step turns input into a call of choose or do_unlock. unlock_all marks content
 * as seen in the same system data that the CG and BGM percentages are counted from.
 */
#include <algorithm>
#include <cmath>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/gfx/framebuffer.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/lists.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/text/font.hpp"
#include "modes/gallery_modes/shared.hpp"

namespace corvale {

using namespace gallery_modes;

namespace {

struct DefaultEntry {
    const char* label;
    std::int32_t mode;
};
// The position is the entry's identity: choose switches on it, settings keys are matched to it,
// and kTitleEntry must stay the place of the title, so reordering this table changes what the
// buttons do.
constexpr DefaultEntry kDefaults[OmakeMode::kEntries] = {
    {"CG GALLERY", 15},    {"SCENE REPLAY", 18},  {"MUSIC ROOM", 7}, {"TITLE", 3},    {"MOVIE GALLERY", 24},
    {"VOICE GALLERY", 40}, {"ACHIEVEMENTS", 38}, {"TERM GLOSSARY", 39}, {"RESULTS", 30}, {"MINI GAME", 36},
};
constexpr std::size_t kTitleEntry = 3;
constexpr std::size_t kPictureButtons = 8;

// Fills columns of five from top to bottom: entry 7 is in the second column, third row, at x = 90
// + 310 = 400 and y = 120 + 2 * 68 = 256.
Rect builtin_rect(std::size_t i) {
    return Rect{90 + 310 * static_cast<std::int32_t>(i / 5), 120 + 68 * static_cast<std::int32_t>(i % 5), 260, 48};
}

std::optional<std::uint32_t> variable(const ModeContext& ctx, const KeyValueList& s, std::string_view key) {
    const std::string* name = s.find(key);
    return name ? ctx.vars.number_by_name(*name) : std::nullopt;
}

// The size at which the percent line is measured: scaled and rounded when the text scale is
// not 1.
std::uint32_t scaled(const TextRenderer& text, std::uint32_t size) {
    // A scale of 1.25 turns size 18 into 22.5, which rounds to 23. A negative result becomes 0
    // before the cast to unsigned.
    const float scale = text.text_scale();
    if (std::fabs(scale - 1.0f) <= 0.0001f) return size;
    return static_cast<std::uint32_t>(std::max(0L, std::lround(static_cast<double>(size) * scale)));
}

std::int64_t advance_sum(const TextRenderer& text, std::string_view s, std::uint32_t size) {
    std::int64_t sum = 0;
    for (std::size_t pos = 0; pos < s.size();) sum += text.glyph_advance(utf8::next(s, pos), size, 1);
    return sum;
}

}  // namespace

OmakeMode::OmakeMode() : BackdropScreen(ModeId{14, 0}, "omake_bg") {
    for (std::size_t i = 0; i < kEntries; ++i) {
        entries_.push_back(OmakeEntry{kDefaults[i].label, kDefaults[i].mode, 0, -static_cast<std::int32_t>(i) - 1});
        buttons_.push_back(Button(builtin_rect(i)));
    }
    pictures_.resize(kEntries);
}

// Starts from the defaults each time, so entry targets and flags read on an earlier visit can't
// linger when their settings are missing now.
void OmakeMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "omake");
    scene_percent_.reset();
    entries_.clear();
    for (std::size_t i = 0; i < kEntries; ++i)
        entries_.push_back(OmakeEntry{kDefaults[i].label, kDefaults[i].mode, 0, -static_cast<std::int32_t>(i) - 1});
    auto_cg_ = auto_scene_ = all_on_use_ = all_on_warning_ = false;
    all_on_type_ = 0;
    ext_check_var_.reset();
    ext_return_var_.reset();
    all_on_check_var_.reset();
    if (const auto& s = base_.settings) {
        read_background_name(*s, background_name_);
        auto_cg_ = s->get_int("autoCGCharaFlag", 0) != 0;
        auto_scene_ = s->get_int("autoSceneCharaFlag", 0) != 0;
        entries_[0].exists = s->get_int("cgModeExistFlag", 1) != 0;
        entries_[1].exists = s->get_int("sceneModeExistFlag", 1) != 0;
        entries_[2].exists = s->get_int("bgmModeExistFlag", 1) != 0;
        entries_[4].exists = s->get_int("movieModeExistFlag", 1) != 0;
        ext_check_var_ = variable(ctx, *s, "extModeCheckVarName");
        ext_return_var_ = variable(ctx, *s, "extModeReturnVarName");
        // Key numbers count from 1, so basicSpecialMode6 changes entries_[5]. A missing key or a
        // name that gives a negative mode leaves the default target.
        for (std::size_t n = 6; n <= 10; ++n) {
            const std::string* value = s->find("basicSpecialMode" + std::to_string(n));
            if (!value) continue;
            const ModeId target = mode_from_name(*value);
            if (target.mode < 0) continue;
            entries_[n - 1].mode = target.mode;
            entries_[n - 1].argument = target.argument;
        }
        all_on_use_ = s->get_int("allOnButtonUseFlag", 0) != 0;
        all_on_type_ = s->get_int("allOnType", 0);
        all_on_warning_ = s->get_int("allOnWarningPrintFlag", 0) != 0;
        all_on_check_var_ = variable(ctx, *s, "alloncheckvar");
    }
    buttons_.clear();
    // Comes after the settings, since the buttons copy exists and enabled from their entries.
    for (std::size_t i = 0; i < kEntries; ++i) {
        Button b = i == kTitleEntry ? Button::new_cancel(builtin_rect(i)) : Button(builtin_rect(i));
        b.number = static_cast<std::int32_t>(i);
        b.active = entries_[i].exists;
        b.enabled = entries_[i].enabled;
        buttons_.push_back(b);
    }
    pictures_.assign(kEntries, EntryPicture{});
    picture_mode_ = false;
    if (const auto& s = base_.settings) {
        // The first button's size and hover offsets serve as defaults for the others, so the
        // settings need to give them just once.
        const std::int32_t size_x = s->get_int("menu1Button1SizeX", 0);
        const std::int32_t size_y = s->get_int("menu1Button1SizeY", 0);
        const std::int32_t src_x = s->get_int("menu1Button1PicSrcX2", 0);
        const std::int32_t src_y = s->get_int("menu1Button1PicSrcY2", 0);
        struct Record {
            std::size_t index;
            std::optional<Picture> picture;
            Rect rect;
            std::int32_t hover_x, hover_y;
        };
        std::vector<Record> records;
        for (std::size_t n = 1; n <= kPictureButtons; ++n) {
            const std::string key = "menu1Button" + std::to_string(n);
            const std::string* file = s->find(key + "FileName");
            // A button counts as described if it has a file name or an x position. One with a
            // position but no picture still keeps its rectangle.
            if (!file && !s->find(key + "PrintX")) continue;
            Record r{n - 1, std::nullopt, {}, 0, 0};
            if (file && !file->empty()) r.picture = load_picture(ctx.vfs, *file);
            // Without a position, button 3 lands at x = 160 * 3 = 480, y = 370. Sizes below 16 are
            // raised to 16, so a missing size still leaves something to click.
            r.rect = Rect{s->get_int(key + "PrintX", 160 * static_cast<std::int32_t>(n)), s->get_int(key + "PrintY", 370),
                          std::max(s->get_int(key + "SizeX", size_x), 16), std::max(s->get_int(key + "SizeY", size_y), 16)};
            r.hover_x = s->get_int(key + "PicSrcX2", src_x);
            r.hover_y = s->get_int(key + "PicSrcY2", src_y);
            records.push_back(std::move(r));
        }
        // The records were only collected so far: unless at least one picture loaded, they are
        // dropped and the built-in text layout stays.
        if (std::any_of(records.begin(), records.end(), [](const Record& r) { return r.picture.has_value(); })) {
            picture_mode_ = true;
            for (std::size_t i = records.size(); i < kEntries; ++i) {
                entries_[i].exists = false;
                buttons_[i].active = false;
            }
            for (Record& r : records) {
                buttons_[r.index].rect = r.rect;
                pictures_[r.index] = EntryPicture{std::move(r.picture), r.hover_x, r.hover_y};
            }
        }
    }
    for (Button& b : buttons_) b.reset();
    // With a check variable the button also waits for that variable to be non-zero; without one
    // the setting alone decides.
    all_unlock_.active = all_on_use_ && (!all_on_check_var_ || ctx.vars.get(*all_on_check_var_) != 0);
    all_unlock_.reset();
    question_.reset();
    question_open_ = false;
    background_ = load_picture(ctx.vfs, background_name_);
    base_.begin_fade_in();
}

// Shared by the direct click and the YES button, so it closes the question even when none was
// open.
StepResult OmakeMode::do_unlock(ModeContext& ctx) {
    unlock_all(ctx, all_on_type_);
    question_open_ = false;
    return stay(true, kDecideSound);
}

// The order is the priority: a running transition, the open question, the unlock button, the entry
// buttons, then the keys. An open question returns before the rest, so the menu behind it gets no
// input.
StepResult OmakeMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;
    if (question_open_) {
        // The NO button also answers Esc and a right click, so they close the question here.
        if (question_.cancel.update(in).state == 3) {
            question_open_ = false;
            return stay(true, kCancelSound);
        }
        if (question_.ok.update(in).state == 3) return do_unlock(ctx);
        return stay(false);
    }
    if (all_unlock_.active && all_unlock_.update(in).state == 3) {
        if (!all_on_warning_) return do_unlock(ctx);
        question_open_ = true;
        question_.reset();
        return stay(true, kDecideSound);
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const ButtonResult r = buttons_[i].update(in);
        // State 2 ends the search through the buttons but not the step, so the keys below are
        // still read; state 3 is the one that chooses.
        if (r.state == 2) break;
        if (r.state == 3) {
            cursor_ = i;
            return choose(ctx, i);
        }
    }
    if (has_key(in, kUpKey)) {
        // Adding kEntries before taking 1 away keeps the unsigned value from going below zero:
        // with ten entries, 0 becomes 9.
        cursor_ = (cursor_ + kEntries - 1) % kEntries;
        return stay(true);
    }
    if (has_key(in, kDownKey)) {
        cursor_ = (cursor_ + 1) % kEntries;
        return stay(true);
    }
    if (has_key(in, kEnterKey)) return choose(ctx, cursor_);
    if (has_key(in, kEscKey) || right_press(in)) return change_to(base_, ModeId{mode_numbers::kTitle, 0}, kCancelSound);
    return stay(false);
}

// Refuses entries that are absent or switched off, which the cursor can rest on because the up and
// down keys don't skip them.
StepResult OmakeMode::choose(ModeContext& ctx, std::size_t index) {
    if (index >= entries_.size() || !entries_[index].exists || !entries_[index].enabled) return stay(false);
    const OmakeEntry& e = entries_[index];
    ModeId target{e.mode, 0};
    std::uint8_t sound = kDecideSound;
    switch (index) {
    case 0:
        // With autoCGCharaFlag set, row and cell are put to 0 and the menu goes to mode 16 in
        // place of the entry's own mode; the scene entry does likewise with mode 17.
        if (auto_cg_) {
            ctx.content.cg_lists.current_row = 0;
            ctx.content.cg_lists.current_cell = 0;
            target.mode = 16;
        }
        break;
    case 1:
        if (auto_scene_) {
            ctx.content.scene_chara = 0;
            ctx.content.scene_film = 0;
            target.mode = 17;
        }
        break;
    case 2: break;
    case kTitleEntry: sound = kCancelSound; break;
    // The movie entry and those after it land here. Only this path passes on the entry's argument;
    // the others go with 0.
    default:
        ctx.story.scene_replay = false;
        target.argument = e.argument;
        break;
    }
    return change_to(base_, target, sound);
}

// type is a set of bits: 1 for pictures, 2 for scenes, 4 for movies, 8 for music, and 0 stands for
// all four. A type of 5 unlocks pictures and movies. A second run changes nothing but the music
// counters, which rise again.
void OmakeMode::unlock_all(ModeContext& ctx, std::int32_t type) {
    const std::uint32_t t = type == 0 ? 0xF : static_cast<std::uint32_t>(type);
    SystemData& data = ctx.system_data;
    const ContentLists& content = ctx.content;
    if (t & 1) {
        const std::size_t rows = std::min<std::size_t>(content.cg_lists.rows.size(), ListTable::kSeenRows);
        for (std::size_t r = 0; r < rows; ++r) {
            // Trimmed to the matrix width because the bit is r * kSeenWidth + c: a cell beyond the
            // width would mark a picture of the next row.
            const std::size_t cells = std::min<std::size_t>(content.cg_lists.rows[r].size(), ListTable::kSeenWidth);
            for (std::size_t c = 0; c < cells; ++c) set_flag_bit(data.cg_flag, r * ListTable::kSeenWidth + c);
        }
    }
    if (t & 2) {
        // Every character's films lie one after another in the scene list.
        const SceneList::Characters& all = content.scenes.characters;
        for (std::size_t s = 0; s < all.scene_count(); ++s) {
            const SceneList::Scene film = all.scene(s);
            if (film.films.empty()) continue;
            // Taken wide: the smallest id has no 32-bit absolute value.
            const std::int64_t a = film.id < 0 ? -std::int64_t{film.id} : std::int64_t{film.id};
            if (a >= 64) continue;
            // An absolute id owns 2048 bits, so id -3 and film 5 set bit 2048 * 3 + 4 = 6148,
            // shared with id 3. A film number outside 1 to 2048 would fall outside that block.
            for (std::int32_t n : film.films) {
                if (n < 1 || n > 2048) continue;
                set_flag_bit(data.film_flag, static_cast<std::uint64_t>(2048 * a + (n - 1)));
            }
        }
    }
    if (t & 4) {
        // A group is just its number of movies. Groups take 384 bits apiece, so movie 5 of group
        // 2, both counted from 0, is bit 773.
        const std::size_t categories = std::min<std::size_t>(content.movies.groups.size(), 20);
        for (std::size_t k = 0; k < categories; ++k) {
            const std::size_t movies = std::min<std::size_t>(content.movies.groups[k], 384);
            for (std::size_t j = 0; j < movies; ++j) set_flag_bit(data.movie_flag, k * 384 + j);
        }
    }
    if (t & 8) {
        // Music keeps a counter per track instead of a bit. Adding 1 to a counter at 0 is enough
        // for bgm_percent, which counts those above 0.
        const std::size_t entries = std::min(content.music.pairs.size(), data.music_flag.size());
        for (std::size_t i = 0; i < entries; ++i) {
            if (data.music_flag[i] < 9999) ++data.music_flag[i];
        }
    }
}

namespace {
// Rounds down, but anything seen at all shows as at least 1: 1 of 300 is 1 and 299 of 300 is 99.
// Having seen nothing gives 0 even for an empty list.
std::int32_t menu_percent(std::uint64_t s, std::uint64_t t) {
    if (s == 0) return 0;
    const std::uint64_t q = s * 100 / std::max<std::uint64_t>(t, 1);
    if (q == 0) return 1;
    if (q >= 100 && s < t) return 99;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(q, 100));
}
}  // namespace

std::int32_t OmakeMode::cg_percent(const ModeContext& ctx) {
    std::uint64_t seen = 0, total = 0;
    const ListTable& table = ctx.content.cg_lists;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        // Whole rows go into the total, before the trim to the matrix, so cells outside it count
        // as unseen.
        total += table.rows[r].size();
        // Only the cells of the seen-picture matrix can be seen: a row of millions of cells is not
        // walked on every frame the menu draws.
        const std::size_t cells = r < ListTable::kSeenRows ? std::min(table.rows[r].size(), ListTable::kSeenWidth) : 0;
        for (std::size_t c = 0; c < cells; ++c) seen += cg_seen(ctx.system_data, r, c) ? 1 : 0;
    }
    return menu_percent(seen, total);
}

std::int32_t OmakeMode::bgm_percent(const ModeContext& ctx) {
    const std::size_t total = ctx.content.music.pairs.size();
    std::uint64_t seen = 0;
    const std::size_t counted = std::min(total, ctx.system_data.music_flag.size());
    for (std::size_t i = 0; i < counted; ++i) seen += ctx.system_data.music_flag[i] > 0 ? 1 : 0;
    return menu_percent(seen, total);
}

// Has two looks: pictures alone, or text buttons with the title and the percentages, which are
// asked for only in the text look.
void OmakeMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    TextRenderer& text = ctx.text;
    const InputSnapshot& in = ctx.input;
    draw_background(fb, ctx.effects, background_ ? &*background_ : nullptr, 0x2C1816);
    if (picture_mode_) {
        for (std::size_t j = 0; j < buttons_.size(); ++j) {
            const Button& b = buttons_[j];
            const EntryPicture& p = pictures_[j];
            if (!b.active || !p.picture) continue;
            const bool hover = inside(in.pointer_x, in.pointer_y, b.rect.x, b.rect.y, b.rect.width, b.rect.height) ||
                               j == cursor_;
            // Both states come from one picture: the hover state is taken at hover_x and hover_y,
            // the plain one at 0, 0.
            draw_part(fb, *p.picture, b.rect.x, b.rect.y, hover ? p.hover_x : 0, hover ? p.hover_y : 0, b.rect.width,
                      b.rect.height);
        }
    } else {
        static constexpr std::string_view kTitle = "OMAKE / EXTRAS";
        draw_label(fb, text, 40, 28, kTitle, 18, Rgb{240, 230, 190});
        const std::string line = "CG: " + std::to_string(cg_percent(ctx)) +
                                 "%   SCENE: " + std::to_string(scene_percent_.get(ctx.content.scenes, ctx.system_data)) +
                                 "%   BGM: " + std::to_string(bgm_percent(ctx)) + "%";
        const std::int64_t w1 = advance_sum(text, kTitle, scaled(text, 18));
        const std::int64_t w2 = advance_sum(text, line, scaled(text, 14));
        const std::int64_t width = ctx.width;
        std::int64_t x = 40, y = 56;
        // 104 is the left margin of 40, a gap of 24 and the right margin of 40. With text widths
        // 200 and 300 on 800 pixels, 604 fits and the percentages start at x = 800 - 300 - 40 =
        // 460 beside the title; otherwise they go below it.
        if (w1 + w2 + 104 <= width) {
            x = std::max(width - w2 - 40, w1 + 64);
            y = 32;
        }
        draw_label(fb, text, static_cast<std::int32_t>(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX)),
                   static_cast<std::int32_t>(y), line, 14, Rgb{205, 218, 240});
        for (std::size_t j = 0; j < buttons_.size(); ++j) draw_text_button(fb, text, buttons_[j], entries_[j].label, j == cursor_);
        draw_text_button(fb, text, all_unlock_, "ALL UNLOCK", false);
    }
    // The question takes input in both looks, so it is drawn in both: a question that is open but
    // not shown would hold the menu until Esc with nothing on the screen saying why.
    if (question_open_) {
        geo::blend_rect(fb, 200, 200, 400, 180, 18, 22, 34, 92);
        draw_label(fb, text, 240, 236, "Unlock all CG, Scene, BGM & Movies?", 16, Rgb{255, 220, 120});
        draw_text_button(fb, text, question_.ok, "YES", false);
        draw_text_button(fb, text, question_.cancel, "NO", false);
    }
    finish_frame(base_, fb);
}

}  // namespace corvale
