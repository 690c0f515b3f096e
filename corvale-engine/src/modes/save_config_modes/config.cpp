/*
 * Runs the settings screen, with system and sound options on one page and character voices on a
 * second. Tables give the fixed rows their ids, build_layout turns them into positioned widgets,
 * and build_sliders copies the stored settings into those widgets. Layout discards widget values,
 * so build_sliders has to run after it. User changes found by step go through set_setting into the
 * system data and, for some ids, at once into the mixer. Edits set changed_, and leave_screen
 * writes the system file only when that mark is set.
 */
#include "corvale/engine/modes/save_config_modes.hpp"

#include <string>

#include "corvale/archive/vfs.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/core/platform.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/engine/vars.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/text/font.hpp"
#include "modes/save_config_modes/shared.hpp"

namespace corvale {

using namespace save_config_modes;

namespace {

// Build_layout makes at most this many character rows, and the voice switch code uses the same
// bound as its index limit for chara_voice_off. At 32 the two-column grid has 16 rows of 24
// pixels; from 35 characters on, the last row would run into the reset button.
constexpr std::int32_t kMaxCharacters = 32;

// Where a row has a switch, the switch id is the slider id plus 100, as with 108 and 208. The max
// has to agree with the clamp in set_setting, which allows 4 for id 105 and 100 for the other ids
// from 100 to 199.
struct SliderRow {
    const char* label;
    std::int32_t id;
    std::int32_t max;
    std::int32_t toggle_id;  // 0: none
};

// Array order is screen order: entry k is placed 38 * k pixels below the first, and its switch, if
// it has one, goes on the same line.
constexpr SliderRow kSliders[] = {
    {"MASTER VOL", 108, 100, 208}, {"BGM VOL", 100, 100, 200},  {"SE VOL", 101, 100, 201},
    {"VOICE VOL", 102, 100, 202},  {"MOVIE VOL", 103, 100, 203}, {"SYS VOICE", 104, 100, 204},
    {"SCRIPT SE", 109, 100, 209},  {"MSG SPEED", 105, 4, 0},     {"AUTO SPEED", 107, 100, 0},
    {"WIN ALPHA", 106, 100, 0},
};

// The index of the chosen option is the value that gets stored, so swapping two options changes
// what existing data means: for SCREEN, 0 is WINDOW and 1 is FULL. The layout code reads exactly
// two options.
struct RadioSpec {
    const char* label;
    const char* options[2];
    std::int32_t id;
};

constexpr RadioSpec kRadios[] = {
    {"SCREEN", {"WINDOW", "FULL"}, 4},
    {"SKIP", {"READ", "ALL"}, 2},
    {"BGM", {"NORM", "DIRECT"}, 0},
    {"AUTO", {"OFF", "ON"}, 6},
};

// Placed top to bottom in this order, which is not id order. These ids all map to flag2_head
// entries, which is why reset_defaults clears them one by one instead of copying them from the
// default settings.
constexpr std::pair<const char*, std::int32_t> kChecks[] = {
    {"AUTO CONTINUE", 210}, {"AUTO SKIP", 211}, {"CONT VOICE", 214}, {"READ COLOR", 212}, {"SELECT COLOR", 213}};

std::string two_digits(std::size_t n) { return padded(n, 2); }

// The settings behind the plain ids: where each lives in the system data.
std::int32_t* setting_field(SystemData& d, std::int32_t id) {
    // Reading and writing both go through this one switch, so they cannot disagree about where a
    // value lives. Ids 109 and 209 to 214 lie in flag2_head, outside the settings struct. An id
    // without a case, such as 205, gives null, which both callers test for. The pointer aims into
    // d and is valid only as long as d is.
    SystemSettings& s = d.settings;
    switch (id) {
        case 0: return &s.music_mode;
        case 2: return &s.skip_mode;
        case 4: return &s.screen_mode;
        case 6: return &s.auto_read;
        case 100: return &s.music_volume;
        case 101: return &s.se_volume;
        case 102: return &s.voice_volume;
        case 103: return &s.movie_volume;
        case 104: return &s.system_voice_volume;
        case 105: return &s.message_speed;
        case 106: return &s.window_alpha;
        case 107: return &s.auto_speed;
        case 108: return &s.master_volume;
        case 109: return &d.flag2_head[4];
        case 200: return &s.music_on;
        case 201: return &s.se_on;
        case 202: return &s.voice_on;
        case 203: return &s.movie_on;
        case 204: return &s.system_voice_on;
        case 208: return &s.master_on;
        case 209: return &d.flag2_head[5];
        case 210: return &d.flag2_head[2];
        case 211: return &d.flag2_head[8];
        case 212: return &d.flag2_head[3];
        case 213: return &d.flag2_head[7];
        case 214: return &d.flag2_head[1];
        default: return nullptr;
    }
}

// The mixer bus a volume or switch id drives at once, if any.
std::optional<Mixer::AudioBus> mixer_bus(std::int32_t id) {
    // Volume and switch of one bus share a case, so 100 and 200 both give the music bus. The SE
    // ids drive kSystem and the SCRIPT SE ids drive kSoundEffect. Movie and system voice ids have
    // no bus and are only stored. The same pairing is written out by hand in reset_defaults, so a
    // change here needs one there too.
    switch (id) {
        case 100: case 200: return Mixer::kMusic;
        case 101: case 201: return Mixer::kSystem;
        case 102: case 202: return Mixer::kVoice;
        case 108: case 208: return Mixer::kMaster;
        case 109: case 209: return Mixer::kSoundEffect;
        default: return std::nullopt;
    }
}

}  // namespace

// The 800 by 600 layout gives the widgets usable positions from the start; enter lays everything
// out again for the real screen size.
ConfigMode::ConfigMode() {
    base_.return_target = ModeId{3, 0};
    build_layout(800, 600);
}

// Rebuilds every row from scratch, which drops slider values and drag states. Needs chara_count_
// to be final, since the number of character rows and their arrangement depend on it.
void ConfigMode::build_layout(std::int32_t w, std::int32_t h) {
    width_ = w;
    height_ = h;
    // Centres a 760 by 556 panel but keeps a minimum margin. At 800 by 600 the origin is (20, 22);
    // at a width of 640 the centred value would be -60, so 16 is used and the panel runs past the
    // right edge.
    ox_ = std::max((w - 760) / 2, 16);
    oy_ = std::max((h - 556) / 2, 12);
    sliders_.clear();
    toggles_.clear();
    radios_.clear();
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(std::size(kSliders)); ++k) {
        const SliderRow& def = kSliders[k];
        ConfigSliderRow row;
        row.label = def.label;
        row.slider.x = ox_ + 150;
        row.slider.y = oy_ + 82 + 38 * k;
        row.slider.width = 200;
        row.slider.height = 20;
        row.slider.max = def.max;
        row.id = def.id;
        sliders_.push_back(std::move(row));
        // Rows with toggle_id 0, such as MSG SPEED, get no switch, so positions in toggles_ do not
        // match positions in sliders_. Code that needs the pairing has to go by id.
        if (def.toggle_id != 0) {
            ConfigToggleRow toggle;
            toggle.label = "ON";
            toggle.toggle = ToggleButton(Rect{ox_ + 404, oy_ + 80 + 38 * k, 82, 24}, 1);
            toggle.has_id = true;
            toggle.id = def.toggle_id;
            toggles_.push_back(std::move(toggle));
        }
    }
    for (std::int32_t r = 0; r < static_cast<std::int32_t>(std::size(kRadios)); ++r) {
        const std::int32_t y = oy_ + 100 + 58 * r;
        ConfigRadioRow row;
        row.label = kRadios[r].label;
        row.options = {kRadios[r].options[0], kRadios[r].options[1]};
        row.group = RadioGroup({Rect{ox_ + 506, y, 112, 26}, Rect{ox_ + 626, y, 112, 26}}, 0);
        row.id = kRadios[r].id;
        radios_.push_back(std::move(row));
    }
    for (std::int32_t c = 0; c < static_cast<std::int32_t>(std::size(kChecks)); ++c) {
        ConfigToggleRow toggle;
        toggle.label = kChecks[c].first;
        toggle.toggle = ToggleButton(Rect{ox_ + 506, oy_ + 320 + 34 * c, 232, 26}, 0);
        toggle.has_id = true;
        toggle.id = kChecks[c].second;
        toggles_.push_back(std::move(toggle));
    }
    // Character rows are appended after the fixed ones, one slider and one switch for each
    // character.
    const std::int32_t count = std::clamp(chara_count_, 0, kMaxCharacters);
    for (std::int32_t i = 0; i < count; ++i) {
        ConfigSliderRow row;
        ConfigToggleRow toggle;
        Rect slider_rect;
        Rect toggle_rect;
        // Up to eight characters fit in a single column with long labels. The same limit of 8 is
        // tested in draw to place the slider labels, so both have to change together.
        if (count <= 8) {
            row.label = "CHARA " + two_digits(static_cast<std::size_t>(i) + 1) + " VOL";
            slider_rect = Rect{ox_ + 164, oy_ + 92 + 46 * i, 256, 22};
            toggle.label = "VOICE ON";
            toggle_rect = Rect{ox_ + 480, oy_ + 90 + 46 * i, 148, 26};
        } else {
            // Rounds the row count up, so 9 characters need 5 rows. The spacing shares 392 pixels
            // among the rows within limits: 5 rows would give 78 and are held to 42, while 16 rows
            // give 24.
            const std::int32_t rows = count - count / 2;
            const std::int32_t step = std::clamp(392 / rows, 24, 42);
            // Even indices go left and odd ones right, so numbering runs across before it runs
            // down: CH 01 and CH 02 share the first line.
            const std::int32_t x = i % 2 == 0 ? ox_ + 20 : ox_ + 386;
            const std::int32_t y = oy_ + 84 + (i / 2) * step;
            row.label = "CH " + two_digits(static_cast<std::size_t>(i) + 1);
            slider_rect = Rect{x + 92, y, 128, 18};
            toggle.label = "ON";
            toggle_rect = Rect{x + 264, y - 2, 82, 22};
        }
        row.page = 1;
        row.slider.x = slider_rect.x;
        row.slider.y = slider_rect.y;
        row.slider.width = slider_rect.width;
        row.slider.height = slider_rect.height;
        // The slider counts from 0 to 30 while the stored step runs from -15 to 15. The row offset
        // of 15 converts between them: position 18 is stored as 3, and a stored 0 sits in the
        // middle.
        row.slider.max = 30;
        row.slider.value = 15;
        row.id = 500 + i;
        row.offset = 15;
        sliders_.push_back(std::move(row));
        // Kind 1 marks a character voice switch, which is looked up by chara in chara_voice_off
        // and has no setting id.
        toggle.kind = 1;
        toggle.chara = static_cast<std::size_t>(i);
        toggle.toggle = ToggleButton(toggle_rect, 1);
        toggle.page = 1;
        toggles_.push_back(std::move(toggle));
    }
    reset_rect_ = Rect{ox_ + 280, oy_ + 506, 200, 34};
    // The two confirm buttons are placed inside a centred 440 by 160 box, each 70 pixels from its
    // side edge. At 800 by 600 the box starts at (180, 220), which puts the buttons at x 250 and
    // 430, y 320.
    const std::int32_t cx = (w - 440) / 2;
    const std::int32_t cy = (h - 160) / 2;
    confirm_ = ConfirmButtons(Rect{cx + 70, cy + 100, 120, 36}, Rect{cx + 250, cy + 100, 120, 36});
}

std::int32_t ConfigMode::get_setting(std::int32_t id, const ModeContext& ctx) {
    // Ids from 500 to 571 address character volumes, a wider range than the 32 rows this screen
    // can show. An id with no field reads as 0, so callers cannot tell it from a stored zero.
    if (id >= 500 && id < 500 + 72) return ctx.system_data.settings.chara_volume(static_cast<std::size_t>(id - 500));
    if (const std::int32_t* field = setting_field(ctx.system_data, id)) return *field;
    return 0;
}

// Stores a value in its legal range and passes it on to the mixer, so a change is heard without
// waiting for the screen to close. Character ids take their own path and return early, because
// setting_field does not know them.
void ConfigMode::set_setting(std::int32_t id, std::int32_t value, ModeContext& ctx) {
    changed_ = true;
    if (id >= 500 && id < 500 + 72) {
        const std::size_t i = static_cast<std::size_t>(id - 500);
        // The step is kept in full, but the mixer offset is ten times the step held to 100 either
        // way: step 3 gives 30, while steps 10 and 15 both give 100.
        const std::int32_t step = std::clamp(value, -15, 15);
        ctx.system_data.settings.set_chara_volume(i, step);
        if (i < VoicePlayer::kCharacters) ctx.mixer.voice.character_volume_offset[i] = std::clamp(10 * step, -100, 100);
        return;
    }
    std::int32_t* field = setting_field(ctx.system_data, id);
    if (field == nullptr) return;
    // The id range decides how a value is stored. Ids below 100 are radio choices and are kept as
    // given, those below 200 are levels and are clamped, and the rest are switches reduced to 0 or
    // 1.
    if (id < 100) {
        *field = value;
    } else if (id < 200) {
        *field = std::clamp(value, 0, id == 105 ? 4 : 100);
    } else {
        *field = value != 0 ? 1 : 0;
    }
    // Reads back *field rather than value, so the mixer gets the clamped number: a volume of 130
    // is stored and played as 100.
    if (const auto bus = mixer_bus(id)) {
        if (id < 200) ctx.mixer.volumes[*bus] = *field;
        else ctx.mixer.switches[*bus] = *field != 0;
    }
}

// Copies stored settings into all the widgets on both pages without marking anything as changed.
// Needed after a new layout and after a reset, when the widgets no longer match the data.
void ConfigMode::build_sliders(const ModeContext& ctx) {
    for (ConfigSliderRow& row : sliders_) {
        // Adds the offset that step subtracts when it stores, so a character step of -15 lands on
        // position 0. Stored values outside the range are clamped for display only and stay as
        // they are in the data.
        row.slider.set_value(std::clamp(get_setting(row.id, ctx) + row.offset, 0, row.slider.max));
    }
    for (ConfigToggleRow& row : toggles_) {
        std::uint8_t state = 0;
        if (row.kind == 1) {
            // The data records that a voice is off while the widget shows that it is on, so a
            // stored 0 becomes state 1. The bound is tested first, which keeps an index of 32 or
            // more from reading the array.
            state = row.chara >= static_cast<std::size_t>(kMaxCharacters) || ctx.system_data.settings.chara_voice_off[row.chara] == 0;
        } else if (row.has_id) {
            state = get_setting(row.id, ctx) != 0;
        }
        row.toggle.set_state(state);
    }
    for (ConfigRadioRow& row : radios_) {
        if (row.group.toggles.empty()) continue;
        const auto last = static_cast<std::int32_t>(row.group.toggles.size() - 1);
        // A stored choice beyond the last option selects the last one, so 5 in a two-option group
        // shows the second button. The loop then lights exactly that button.
        row.group.selected = static_cast<std::size_t>(std::clamp(get_setting(row.id, ctx), 0, last));
        for (std::size_t i = 0; i < row.group.toggles.size(); ++i) row.group.toggles[i].set_state(i == row.group.selected);
    }
}

// Both the click test in step and draw take their tabs from here, so what is drawn is also what
// can be hit. Tabs are 166 wide and start 176 apart, leaving a gap of 10.
std::vector<Rect> ConfigMode::page_tab_rects() const {
    std::vector<Rect> tabs;
    for (std::uint32_t k = 0; k < page_count_; ++k) {
        tabs.push_back(Rect{ox_ + 20 + 176 * static_cast<std::int32_t>(k), oy_ + 38, 166, 28});
    }
    return tabs;
}

void ConfigMode::write_page_variable(ModeContext& ctx) const {
    // Scripts see pages counted from 1, while page_ counts from 0. Every change of page_ has to be
    // followed by this call or the variable goes stale.
    if (page_variable_) ctx.vars.set(*page_variable_, static_cast<std::int32_t>(page_ + 1));
}

void ConfigMode::flush_system_file(ModeContext& ctx) {
    // With no edits, or with no write callback set, nothing is written and leaving goes on as
    // usual.
    if (!changed_ || !ctx.write_system_file) return;
    const LocalTime when = ctx.platform.clock().now_local();
    if (auto written = ctx.write_system_file(when); !written) {
        // Reported like a failed save, and the mark stays so that the next leave tries again.
        ctx.frame_warnings.push_back(FrameWarning{StepCode::Stay, 0, std::move(written.error()), true});
        return;
    }
    changed_ = false;
}

// Copies the defaults field by field, so any setting not named here keeps its value. The mixer is
// updated directly instead of through set_setting, which means a new volume or switch has to be
// added in both halves.
void ConfigMode::reset_defaults(ModeContext& ctx) {
    const SystemSettings d = SystemSettings::defaults();
    SystemData& data = ctx.system_data;
    SystemSettings& s = data.settings;
    s.screen_mode = d.screen_mode;
    s.skip_mode = d.skip_mode;
    s.music_mode = d.music_mode;
    s.auto_read = d.auto_read;
    s.message_speed = d.message_speed;
    s.music_volume = d.music_volume;
    s.music_on = d.music_on;
    s.voice_volume = d.voice_volume;
    s.voice_on = d.voice_on;
    s.se_volume = d.se_volume;
    s.se_on = d.se_on;
    s.movie_volume = d.movie_volume;
    s.movie_on = d.movie_on;
    s.system_voice_volume = d.system_voice_volume;
    s.system_voice_on = d.system_voice_on;
    s.auto_speed = d.auto_speed;
    s.window_alpha = d.window_alpha;
    s.master_volume = d.master_volume;
    s.master_on = d.master_on;
    s.words_d10_11[1] = d.words_d10_11[1];
    data.flag2_head[1] = 0;
    data.flag2_head[2] = 0;
    data.flag2_head[3] = 0;
    data.flag2_head[7] = 0;
    data.flag2_head[8] = 0;
    // Level and switch of the SCRIPT SE row, ids 109 and 209; the mixer lines for kSoundEffect
    // below repeat the same 100 and on.
    data.flag2_head[4] = 100;
    data.flag2_head[5] = 1;
    // Only characters shown on the screen are reset; entries at or above chara_count_ keep their
    // volume and voice flag.
    for (std::int32_t i = 0; i < std::clamp(chara_count_, 0, kMaxCharacters); ++i) {
        const auto c = static_cast<std::size_t>(i);
        s.set_chara_volume(c, 0);
        s.chara_voice_off[c] = 0;
        ctx.mixer.voice.character_volume_offset[c] = 0;
        ctx.mixer.voice.character_voice_off[c] = false;
    }
    Mixer& m = ctx.mixer;
    m.volumes[Mixer::kMaster] = d.master_volume;
    m.switches[Mixer::kMaster] = d.master_on != 0;
    m.volumes[Mixer::kMusic] = d.music_volume;
    m.switches[Mixer::kMusic] = d.music_on != 0;
    m.volumes[Mixer::kSystem] = d.se_volume;
    m.switches[Mixer::kSystem] = d.se_on != 0;
    m.volumes[Mixer::kVoice] = d.voice_volume;
    m.switches[Mixer::kVoice] = d.voice_on != 0;
    m.volumes[Mixer::kSoundEffect] = 100;
    m.switches[Mixer::kSoundEffect] = true;
    // Has to come after the data is reset, since it reads the widgets' new values from there.
    build_sliders(ctx);
    changed_ = true;
}

// Order matters here: the configuration fixes the character and page counts, the layout needs the
// character count, and the widgets can take their values only once the layout has made them.
void ConfigMode::enter(ModeContext& ctx) {
    load_mode_config(base_, ctx.vfs, "config");
    page_variable_.reset();
    if (!base_.settings) {
        page_count_ = chara_count_ > 0 ? 2 : 1;
    } else {
        const KeyValueList& s = *base_.settings;
        // The first key wins over the second, and without either the current count stays. The raw
        // n, before clamping, decides whether a second page exists.
        const std::int32_t n = s.get_int("voiceCutButtonNumber", s.get_int("voiceCutNinzu", chara_count_));
        chara_count_ = std::clamp(n, 0, kMaxCharacters);
        const std::int32_t c = n < 1 ? 1 : 2;
        // The result is 1 or 2. A configured maximum of 5 with 12 characters gives 2, a maximum of
        // 0 is raised to 1, and without characters the answer is 1 whatever the keys say.
        page_count_ = static_cast<std::uint32_t>(std::min(c, std::max(1, s.get_int("modePageMax", s.get_int("pageMax", c)))));
        back_ = load_button_set(s, "Back", ctx.vfs);
        if (s.get_int("pageNumberSetFlag", 0) != 0) {
            if (const auto pair = s.pairs.index_of("pageNumberVarName")) {
                page_variable_ = ctx.vars.number_by_name(*s.pairs.value_at(*pair));
            }
        }
    }
    build_layout(static_cast<std::int32_t>(ctx.width), static_cast<std::int32_t>(ctx.height));
    // The page from an earlier visit is kept if it still exists. The subtraction cannot wrap,
    // because page_count_ is at least 1 on both paths above.
    page_ = std::min(page_, page_count_ - 1);
    write_page_variable(ctx);
    changed_ = false;
    question_open_ = false;
    dragging_.reset();
    confirm_.reset();
    build_sliders(ctx);
    base_.begin_fade_in();
}

StepResult ConfigMode::leave_screen(ModeContext& ctx) {
    flush_system_file(ctx);
    return back_result(base_);
}

// Handles at most one action per call and returns at once, so the order of the checks is their
// priority: transition, open question, leaving, page change, header clicks, then the widgets.
StepResult ConfigMode::step(ModeContext& ctx) {
    if (auto during = base_.step_transition()) return *during;
    const InputSnapshot& in = ctx.input;

    // While the question is open each path in this block returns, so no click or key reaches the
    // widgets behind it.
    if (question_open_) {
        if (has_key(in, kEscKey)) {
            question_open_ = false;
            return stay(true, kCancelSound);
        }
        auto reset = [&] {
            question_open_ = false;
            reset_defaults(ctx);
            return stay(true, kDecideSound);
        };
        if (has_key(in, kEnterKey)) return reset();
        if (confirm_.cancel.update(in).state == 3) {
            question_open_ = false;
            return stay(true, kCancelSound);
        }
        if (confirm_.ok.update(in).state == 3) return reset();
        return stay(false);
    }

    if (right_click(in) || has_key(in, kEscKey)) return leave_screen(ctx);
    if (page_count_ > 1 && (has_key(in, kLeftKey) || has_key(in, kRightKey))) {
        // Adding the count before subtracting 1 keeps the unsigned value from going below zero:
        // from page 0 of 2, left gives (0 + 2 - 1) % 2 = 1. Left wins if both keys are reported
        // together.
        page_ = has_key(in, kLeftKey) ? (page_ + page_count_ - 1) % page_count_ : (page_ + 1) % page_count_;
        write_page_variable(ctx);
        return stay(true, kPageSound);
    }
    const std::int32_t px = in.pointer_x;
    const std::int32_t py = in.pointer_y;
    if (left_click(in)) {
        if (back_.hit(px, py)) return leave_screen(ctx);
        const std::vector<Rect> tabs = page_tab_rects();
        for (std::uint32_t k = 0; k < tabs.size(); ++k) {
            if (k != page_ && inside(px, py, tabs[k])) {
                page_ = k;
                write_page_variable(ctx);
                return stay(true, kPageSound);
            }
        }
        if (inside(px, py, reset_rect_)) {
            question_open_ = true;
            confirm_.reset();
            return stay(true, kCursorSound);
        }
    }
    const auto page = static_cast<std::int32_t>(page_);
    // A drag in progress comes before new clicks and does not test the bar's rectangle, so the
    // pointer may stray off the slider. The value is taken before the button test, which means the
    // frame of release still counts.
    for (ConfigSliderRow& row : sliders_) {
        if (row.page != page || !row.slider.dragging) continue;
        row.slider.value = row.slider.value_at(px, py);
        if ((in.buttons_down & InputSnapshot::kButtonLeft) == 0) row.slider.dragging = false;
        set_setting(row.id, row.slider.value - row.offset, ctx);
        return stay(true);
    }
    if (left_click(in)) {
        for (ConfigSliderRow& row : sliders_) {
            const Slider& sl = row.slider;
            if (row.page != page || !inside(px, py, sl.x, sl.y, sl.width, sl.height)) continue;
            row.slider.value = row.slider.value_at(px, py);
            row.slider.dragging = true;
            set_setting(row.id, row.slider.value - row.offset, ctx);
            return stay(true);
        }
    }
    for (ConfigRadioRow& row : radios_) {
        if (row.page != page) continue;
        const auto [chosen, index] = row.group.update(in);
        if (!chosen) continue;
        set_setting(row.id, static_cast<std::int32_t>(index), ctx);
        return stay(true, kCursorSound);
    }
    for (ConfigToggleRow& row : toggles_) {
        if (row.page != page) continue;
        const std::uint8_t old = row.toggle.state;
        // A return of 2 is treated as no change. The old state is saved first because update may
        // alter it.
        if (row.toggle.update(in) == 2) continue;
        if (row.kind == 1) {
            if (row.chara < static_cast<std::size_t>(kMaxCharacters)) {
                // The state before the click is what the off flag needs: a switch that was on,
                // state 1, stores 1 and mutes that character. Data and mixer are set together, and
                // changed_ has to be set by hand because set_setting is not involved.
                ctx.system_data.settings.chara_voice_off[row.chara] = old;
                ctx.mixer.voice.character_voice_off[row.chara] = old != 0;
                changed_ = true;
            }
        } else if (row.has_id) {
            set_setting(row.id, row.toggle.state, ctx);
        }
        return stay(true, kCursorSound);
    }
    return stay(false);
}

void ConfigMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    // If the story has something to show it is drawn as the background, tinted only within the
    // panel area. Otherwise the whole frame is filled, so nothing of the last frame remains.
    if (story_shows_anything(ctx.effects)) {
        ctx.effects.draw_all(fb);
        geo::blend_rect(fb, ox_, oy_, 760, 556, 12, 18, 30, 84);
    } else {
        fill(fb, 0, 0, fb.signed_width(), std::max(fb.height, 0), rgb(24, 34, 48));
    }
    text(ctx, ox_ + 20, oy_ + 10, "CONFIG", 18, 0xFFFFFF);
    const std::vector<Rect> tabs = page_tab_rects();
    for (std::uint32_t k = 0; k < tabs.size(); ++k) {
        fill(fb, tabs[k], k == page_ ? rgb(70, 115, 180) : rgb(38, 48, 68));
        const char* label = k == 0 ? "SYSTEM / SOUND" : k == 1 ? "CHARA VOICE" : "PAGE";
        text_clipped(ctx, tabs[k].x + 10, tabs[k].y + 7, label, 13, 0xFFFFFF, tabs[k]);
    }
    const auto page = static_cast<std::int32_t>(page_);
    const bool two_columns = chara_count_ > 8;
    for (const ConfigSliderRow& row : sliders_) {
        if (row.page != page) continue;
        const Slider& sl = row.slider;
        // On a two-column page the label starts 92 pixels left of its slider, undoing the x + 92
        // from build_layout; in the other layouts labels align with the panel.
        const std::int32_t lx = row.page == 1 && two_columns ? sl.x - 92 : ox_ + 20;
        text_clipped(ctx, lx, sl.y + 3, row.label, 14, 0xFFFFFF, Rect{lx, sl.y, std::max(sl.x - lx - 6, 32), std::max(sl.height, 20)});
        fill(fb, sl.x, sl.y, sl.width, sl.height, rgb(40, 50, 70));
        // Multiplies in 64 bits before dividing, so the product cannot overflow: value 50 of 100
        // on a 200 pixel bar fills 100. A max of 0 gives an empty bar instead of a division by
        // zero.
        const std::int64_t filled = sl.max > 0 ? std::int64_t{std::clamp(sl.value, 0, sl.max)} * sl.width / sl.max : 0;
        fill(fb, sl.x, sl.y, static_cast<std::int32_t>(filled), sl.height, rgb(90, 170, 240));
        sl.draw(fb, fb.dirty, nullptr, nullptr, nullptr, true, false);
        // Shows the stored value and not the slider position, so a character slider at 15 reads 0.
        text_clipped(ctx, sl.x + sl.width + 8, sl.y + 3, std::to_string(sl.value - row.offset), 14, 0xFFFFFF,
                     Rect{sl.x + sl.width + 8, sl.y, 44, std::max(sl.height, 20)});
    }
    for (const ConfigRadioRow& row : radios_) {
        if (row.page != page || row.group.toggles.empty()) continue;
        const Rect first = row.group.toggles[0].off.rect;
        text(ctx, first.x, first.y - 16, row.label, 13, rgb(240, 215, 200));
        for (std::size_t i = 0; i < row.group.toggles.size(); ++i) {
            const Rect r = row.group.toggles[i].off.rect;
            fill(fb, r, i == row.group.selected ? rgb(80, 145, 220) : rgb(46, 56, 76));
            text_clipped(ctx, r.x + 10, r.y + 6, i < row.options.size() ? row.options[i] : std::string(), 14, 0xFFFFFF, r);
        }
    }
    for (const ConfigToggleRow& row : toggles_) {
        if (row.page != page) continue;
        const Rect r = row.toggle.off.rect;
        const bool on = row.toggle.state != 0;
        fill(fb, r, on ? rgb(64, 150, 100) : rgb(80, 48, 56));
        text_clipped(ctx, r.x + 6, r.y + 6, (on ? "[X] " : "[ ] ") + row.label, 13, 0xFFFFFF, r);
    }
    fill(fb, reset_rect_, rgb(130, 74, 52));
    text_clipped(ctx, reset_rect_.x + 28, reset_rect_.y + 10, "DEFAULT RESET", 14, 0xFFFFFF, reset_rect_);
    if (back_.has_picture()) {
        const InputSnapshot& in = ctx.input;
        const bool hover = inside(in.pointer_x, in.pointer_y, back_.x, back_.y, back_.width, back_.height);
        // Hovering moves the source corner within the same picture, while place and size on screen
        // stay the same.
        draw_picture_part(fb, *back_.picture, back_.x, back_.y, hover ? back_.hover_x : 0, hover ? back_.hover_y : 0,
                          back_.width, back_.height);
    }
    // Drawn after all the widgets so that the panel covers them.
    if (question_open_) draw_question_panel(ctx, confirm_, "RESET CONFIG TO DEFAULTS?", 40, 16, 42, 26);
    finish_frame(base_, fb);
}

}  // namespace corvale
