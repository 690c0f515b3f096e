/*
 * Runs the message screen: it holds a message's text, types it out a few characters per step, and
 * draws it with its window and speaker name until the script may go on. start_message or
 * start_draw sets the state, step moves it forward from the input, and draw turns it into a
 * picture. A change of text_ has to come with a new text_revision_ and a new total_chars_, because
 * the cached line feed, the body layout and the noted picture recognise the text by its revision
 * alone. The window settings are read once, before the first message is set up.
 */
#include "corvale/engine/modes/core_modes.hpp"

#include <algorithm>
#include <array>

#include "corvale/archive/namelist.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/audio/mixer.hpp"
#include "corvale/core/utf8.hpp"
#include "corvale/effect/stack.hpp"
#include "corvale/engine/backlog.hpp"
#include "corvale/engine/content_lists.hpp"
#include "corvale/engine/story_state.hpp"
#include "corvale/gfx/geo.hpp"
#include "corvale/save/sysfile.hpp"
#include "corvale/text/font.hpp"
#include "modes/core_modes/shared.hpp"

namespace corvale {

using namespace core_modes;

namespace {

constexpr std::uint8_t kSpaceKey = 32;

// Characters of UTF-8 text: the bytes that do not continue a character.
std::size_t count_chars(std::string_view text) {
    // A continuing byte has the top bits 10, so masking with 0xC0 leaves 0x80. The two bytes C3 A9
    // of one accented letter count as one: C3 gives C0 and is counted, A9 gives 80 and is not.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Whether the text has more than `limit` characters; counting stops there, for the first line
// of a message may be as long as a script.
bool more_chars_than(std::string_view text, std::size_t limit) {
    std::size_t count = 0;
    for (const char c : text) {
        // The increment comes before the test, so with a limit of 16 the 17th character ends the
        // loop and exactly 16 characters still give false.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++count > limit) return true;
    }
    return false;
}

// Reads the keys prefix + R, G and B. Each channel has its own fallback, so a file may set just
// one of them, and the clamp keeps the cast to a byte from wrapping: 300 becomes 255, not 44.
std::array<std::uint8_t, 3> read_colour(const KeyValueList& list, std::string_view prefix,
                                        const std::array<std::uint8_t, 3>& fallback) {
    static constexpr std::array<std::string_view, 3> kChannels{"R", "G", "B"};
    std::array<std::uint8_t, 3> colour{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string key = std::string(prefix) + std::string(kChannels[i]);
        colour[i] = static_cast<std::uint8_t>(std::clamp(list.get_int(key, fallback[i]), 0, 255));
    }
    return colour;
}

Rgb to_rgb(const std::array<std::uint8_t, 3>& c) { return Rgb{c[0], c[1], c[2]}; }

// Compares contents, not identity. The counts are tested first, so the loops below can use one
// index for both sides.
bool same_strings(const ReplaceStrings& a, const ReplaceStrings& b) {
    if (a.user_string_count() != b.user_string_count() || a.system_string_count() != b.system_string_count() ||
        a.family_name() != b.family_name() || a.given_name() != b.given_name() || a.third_name() != b.third_name()) {
        return false;
    }
    for (std::size_t i = 0; i < a.user_string_count(); ++i)
        if (a.user_string(i) != b.user_string(i)) return false;
    for (std::size_t i = 0; i < a.system_string_count(); ++i)
        if (a.system_string(i) != b.system_string(i)) return false;
    return true;
}

// The first value of the first key of `keys` that the list has, else `fallback`: a view of the
// list's text (or of `scratch`), so a picture name as long as the file is not copied to be looked up.
std::string_view first_of(const KeyValueList& list, std::initializer_list<std::string_view> keys,
                          std::string_view fallback, std::string& scratch) {
    // The order of the keys is their priority. The caller has to keep the list, the fallback's
    // text and scratch alive as long as it uses the returned view.
    for (std::string_view key : keys) {
        if (const auto value = list.find_text(key, scratch)) return *value;
    }
    return fallback;
}

// Tries init2 before init, and in each folder the .fxf file before the .xtx one; the flag beside
// each path tells the parser whether the bytes are inverted. The first file that can be read is
// used alone, with no merging of keys from the later ones.
std::optional<KeyValueList> read_settings_file(const Vfs& vfs, std::string_view name) {
    const std::string n(name);
    const std::pair<std::string, bool> candidates[4] = {
        {"init2\\" + n + ".fxf", true},
        {"init2\\" + n + ".xtx", false},
        {"init\\" + n + ".fxf", true},
        {"init\\" + n + ".xtx", false},
    };
    for (const auto& [path, inverted] : candidates) {
        if (auto bytes = vfs.read(path, kMaxListFileBytes)) return KeyValueList::parse(std::move(*bytes), inverted);
    }
    return std::nullopt;
}

bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> endings) {
    return std::any_of(endings.begin(), endings.end(), [&](std::string_view e) { return text.ends_with(e); });
}

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> starts) {
    return std::any_of(starts.begin(), starts.end(), [&](std::string_view s) { return text.starts_with(s); });
}

// Zero or less counts as 100, while small positive values are raised to 20 so that the window
// stays visible: 0 gives 100, 5 gives 20, 60 stays 60.
std::int32_t window_percent(const SystemData& data) {
    return window_alpha(data) <= 0 ? 100 : std::clamp(window_alpha(data), 20, 100);
}

}  // namespace

// One object serves two modes, and draw_flag_ decides which number it reports: start_draw switches
// to the draw mode and start_message switches back.
ModeId PrintMessageMode::number() const {
    return ModeId{draw_flag_ != 0 ? mode_numbers::kDraw : mode_numbers::kPrintMessage, 0};
}

// Puts in a new string object instead of changing the old one, so whoever shares the old text
// keeps it as it was. The text is shown complete at once, and neither the kind nor the backlog is
// touched.
void PrintMessageMode::set_message_text(std::string text) {
    text_ = std::make_shared<std::string>(std::move(text));
    ++text_revision_;
    total_chars_ = count_chars(*text_);
    reveal_all();
}

// Relies on total_chars_ being up to date, so the characters have to be counted before this is
// called.
void PrintMessageMode::reveal_all() {
    revealed_chars_ = total_chars_;
    complete_ = true;
}

void PrintMessageMode::load_window_config(ModeContext& ctx) {
    if (settings_loaded_) return;
    // Set before anything is read, so files that are absent are not looked for again on each
    // message.
    settings_loaded_ = true;
    load_mode_config(base_, ctx.vfs, "printmessage");
    if (base_.settings) {
        const KeyValueList& l = *base_.settings;
        TextSettings& t = settings_;
        // The present value of each field is its own fallback, so a key the file lacks leaves the
        // default in place. Sizes and spacings are clamped because the layout is computed from
        // them.
        t.font_size = std::clamp(l.get_int("fontSize", t.font_size), 10, 64);
        t.space = std::clamp(l.get_int("space", t.space), 0, 16);
        t.print_x = l.get_int("printX", t.print_x);
        t.print_y = l.get_int("printY", t.print_y);
        // Without the key, the line step follows the font size read just above: size 24 gives 30.
        // Whatever the file says, lines are at least 12 apart.
        t.next_y = std::max(l.get_int("nextY", static_cast<std::int32_t>(std::min<std::int64_t>(
                                                   std::int64_t{t.font_size} + 6, INT32_MAX))),
                            12);
        t.lprint_x = l.get_int("LPrintX", t.lprint_x);
        t.lprint_y = l.get_int("LPrintY", t.lprint_y);
        // Falls back to next_y, so it has to be read after it.
        t.lnext_y = std::max(l.get_int("LNextY", t.next_y), 12);
        t.name_flag = l.get_int("nameFlag", t.name_flag ? 1 : 0) != 0;
        t.name_x = l.get_int("nameX", t.name_x);
        t.name_y = l.get_int("nameY", t.name_y);
        // The name's size, spacing and colours fall back to those of the message text, which is
        // why the text's values are read first.
        t.name_font_size = std::clamp(l.get_int("nameFontSize", t.font_size), 10, 64);
        t.name_space = std::clamp(l.get_int("nameSpace", t.space), 0, 16);
        t.name_center = l.get_int("nameCenterFlag", t.name_center ? 1 : 0) != 0;
        t.name_length_max = std::max(l.get_int("nameLengthMax", t.name_length_max), 1);
        t.colour = read_colour(l, "color", t.colour);
        t.shade = read_colour(l, "shadeColor", t.shade);
        t.name_colour = read_colour(l, "nameColor", t.colour);
        t.name_shade = read_colour(l, "nameShadeColor", t.shade);
    }

    if (std::optional<KeyValueList> file = read_settings_file(ctx.vfs, "messageWindow")) {
        const KeyValueList& l = *file;
        MessageWindowConfig& w = window_;
        box_.x = l.get_int("printX", box_.x);
        box_.y = l.get_int("printY", box_.y);
        box_.width = std::max(l.get_int("sizeX", box_.width), 1);
        box_.height = std::max(l.get_int("sizeY", box_.height), 1);
        // Copied before the pictures are loaded. The picture sizes below change window_rect alone,
        // and box_ keeps the size from the settings for the plain rectangle drawn when there is no
        // picture.
        w.window_rect = box_;
        w.name_window_shown = l.get_int("nameWindowFlag", w.name_window_shown ? 1 : 0) != 0;
        w.name_window_rect.x = l.get_int("namePrintX", w.name_window_rect.x);
        w.name_window_rect.y = l.get_int("namePrintY", w.name_window_rect.y);
        w.name_window_rect.width = std::max(l.get_int("nameSizeX", w.name_window_rect.width), 1);
        w.name_window_rect.height = std::max(l.get_int("nameSizeY", w.name_window_rect.height), 1);
        // Raised to zero before the cast, since a negative number would turn into an unsigned one
        // with nearly all flags set.
        w.window_cell_flags = static_cast<std::uint32_t>(std::max(l.get_int("notTransWindowUse", 0), 0));
        w.name_window_cell_flags = static_cast<std::uint32_t>(std::max(l.get_int("notTransNameWindowUse", 0), 0));

        std::string window_scratch;
        // The view may point into window_scratch, so that string is declared outside the lookup
        // and lives until the picture is loaded.
        const std::string_view window_name =
            first_of(l, {"filenameWindow1_1", "filenameWindow1", "filenameWindow"}, "ta_meswin", window_scratch);
        w.window_picture = core_modes::load_picture(ctx.vfs, window_name);
        if (w.window_picture) {
            // The picture's own size counts only for a side the file leaves out. With sizeX=600,
            // no sizeY and a picture of 800 by 200, the window becomes 600 by 200.
            if (l.find("sizeX") == nullptr) w.window_rect.width = static_cast<std::int32_t>(w.window_picture->width);
            if (l.find("sizeY") == nullptr) w.window_rect.height = static_cast<std::int32_t>(w.window_picture->height);
        }
        std::string plate_scratch;
        const std::string_view plate_name = first_of(
            l, {"filenameNameWindow1_1", "filenameNameWindow1", "filenameNameWindow"}, "ta_namewin", plate_scratch);
        w.name_window_picture = core_modes::load_picture(ctx.vfs, plate_name);
        if (w.name_window_picture) {
            if (l.find("nameSizeX") == nullptr) {
                w.name_window_rect.width = static_cast<std::int32_t>(w.name_window_picture->width);
            }
            if (l.find("nameSizeY") == nullptr) {
                w.name_window_rect.height = static_cast<std::int32_t>(w.name_window_picture->height);
            }
        }
    }

    // The inverted file is preferred to the plain one, as with the settings. If neither can be
    // read, character_names stays as it is and split_name_at has to judge names by their form.
    if (auto bytes = ctx.vfs.read("spt\\charaname.fxf", kMaxListFileBytes)) {
        character_names = CharacterNames(TokenList::parse(std::move(*bytes), true));
    } else if (auto plain = ctx.vfs.read("spt\\charaname.xtx", kMaxListFileBytes)) {
        character_names = CharacterNames(TokenList::parse(std::move(*plain), false));
    }
}

// Coming back to this mode shows a window that was hidden with space.
void PrintMessageMode::enter(ModeContext& ctx) {
    load_window_config(ctx);
    hidden_ = false;
}

// Kind 2 adds to the text on screen, kind 1 is placed freely without a window, and other kinds
// replace the text and show the window. The configuration is loaded here too, because a message
// may be started before enter has run; the second call returns at once.
void PrintMessageMode::start_message(std::uint8_t kind, std::string text, std::int32_t message_number,
                                     ModeContext& ctx) {
    load_window_config(ctx);
    // Ends a draw wait that start_draw may have begun, so that step and draw treat the object as a
    // message again.
    draw_flag_ = 0;
    kind_ = kind;
    message_number_ = message_number;
    auto_counter_ = 0;
    const std::array<std::string, 4>& names = ctx.story.voice_names;
    if (kind == 2) {
        // The backlog is given just the added part, while text_ below grows to the joined text.
        ctx.backlog.add_continued(text, kMessageColour, names);
        // A text someone else still holds is left as it is: the appended one is a new text.
        if (text_.use_count() > 1) text_ = std::make_shared<std::string>(*text_);
        // The line feed goes between two parts only: "One" and "Two" become "One\nTwo", and an
        // empty text gets no blank first line.
        if (!text_->empty()) *text_ += '\n';
        *text_ += text;
    } else {
        ctx.story.flags[StoryState::kWindowShown] = kind == 1 ? 0 : 1;
        // While the backlog holds this string its use count is above one, so a later message of
        // kind 2 copies it before appending.
        text_ = std::make_shared<std::string>(std::move(text));
        // The backlog shares the text rather than copying it (a text someone else holds is never
        // changed in place, see above).
        ctx.backlog.add_message(std::shared_ptr<const std::string>(text_), kMessageColour, names);
    }
    ++text_revision_;
    // Counted over the whole text, joined parts included, and before reveal_all below, which
    // copies this number.
    total_chars_ = count_chars(*text_);
    // Speeds of 4 and more mean no typing at all. An empty text is complete from the start, so it
    // needs no step just to become so.
    if (ctx.story.flags[StoryState::kHostSkip] != 0 || message_speed(ctx.system_data) >= 4 || text_->empty()) {
        reveal_all();
    } else {
        revealed_chars_ = 0;
        complete_ = false;
    }
    // Goes down by one for each message started, of whatever kind. The test for zero matters
    // because an unsigned byte would wrap round to 255.
    for (std::uint8_t& countdown : ctx.story.message_countdowns) {
        if (countdown > 0) --countdown;
    }
}

// Begins a timed wait in which only the story layers are drawn. draw_frames_ is counted down by
// step, while draw_length_ keeps the starting value; a negative length becomes 0.
void PrintMessageMode::start_draw(std::int32_t frames) {
    draw_flag_ = 1;
    draw_frames_ = std::max(frames, 0);
    draw_length_ = draw_frames_;
}

// A message with a negative number has no place in the read record and counts as unread, so it can
// be skipped only when all messages may be.
bool PrintMessageMode::message_read(const ModeContext& ctx) const {
    if (message_number_ < 0) return false;
    // Picks the script number by how many scripts are suspended; from a depth of 3 on, slot 3 is
    // used. mark_read has to pick the slot the same way, or a message would be marked under one
    // script and looked up under another.
    const std::size_t level = std::min<std::size_t>(ctx.story.suspended_scripts, 3);
    return message_read_bit(ctx.system_data, ctx.story.script_numbers[level], message_number_);
}

void PrintMessageMode::mark_read(std::int32_t message_number, ModeContext& ctx) const {
    if (message_number < 0) return;
    const std::size_t level = std::min<std::size_t>(ctx.story.suspended_scripts, 3);
    set_message_read_bit(ctx.system_data, ctx.story.script_numbers[level], message_number);
}

// Each return to the script from a shown message passes through here, whether by skip, click or
// automatic advance, so the message is marked as read and its voice is dealt with in one place.
StepResult PrintMessageMode::finish_message(std::int32_t message_number, ModeContext& ctx) {
    mark_read(message_number, ctx);
    ctx.mixer.voice.stop_non_looping(voice_keep(ctx.system_data), 0);
    return StepResult::of(StepCode::ResumeScript);
}

// The tests run in order of precedence: draw wait, hidden window, system keys, skipping, click,
// automatic advance, typing. Nearly every branch returns, so one press has one effect; a key meant
// to win over another has to be tested earlier.
StepResult PrintMessageMode::step(ModeContext& ctx) {
    const InputSnapshot& in = ctx.input;
    const bool left = (in.buttons_pressed & InputSnapshot::kButtonLeft) != 0;
    const bool right = (in.buttons_pressed & InputSnapshot::kButtonRight) != 0;
    const bool enter = has_key(in.new_keys, kEnterKey);
    const auto pressed = [&](char key) { return has_key(in.new_keys, static_cast<std::uint8_t>(key)); };
    const StepResult stay = StepResult::stay();

    if (draw_flag_ != 0) {
        // Skipping ends the wait even while clicks are forbidden, since cannot_click is looked at
        // only afterwards.
        if (ctx.story.flags[StoryState::kSkipOn] != 0 && ctx.story.flags[StoryState::kSkipping] == 1) {
            draw_frames_ = 0;
            return StepResult::of(StepCode::ResumeScript);
        }
        if (ctx.story.cannot_click == 0 && (left || enter)) {
            draw_frames_ = 0;
            return StepResult::of(StepCode::ResumeScript);
        }
        // A wait of 3 stays for two steps (3 to 2, 2 to 1) and resumes the script on the third.
        // Lengths of 0 and 1 both end on the first step.
        if (draw_frames_ >= 2) {
            --draw_frames_;
            return stay;
        }
        draw_frames_ = 0;
        return StepResult::of(StepCode::ResumeScript);
    }

    // The window hidden with space, and the system keys.
    const bool options = ctx.story.option_off == 0;
    // Tested before the hidden state, so the same key hides the window and brings it back.
    if (options && has_key(in.new_keys, kSpaceKey)) {
        hidden_ = !hidden_;
        return stay;
    }
    // The press that brings the window back is used up here and does not also advance the message.
    // Typing and automatic advance stand still while the window is hidden, because this returns
    // first. The test lies outside the options check, so a click restores the window even when the
    // system keys are off.
    if (hidden_) {
        if (left || right || enter) hidden_ = false;
        return stay;
    }
    if (options) {
        if (right || pressed('M')) return StepResult::change_mode(ModeId{mode_numbers::kSystemMenu, 0});
        if (in.wheel > 0) return StepResult::change_mode(ModeId{mode_numbers::kBacklog, 0});
        if (pressed('S')) return StepResult::change_mode(ModeId{mode_numbers::kSave, 0});
        if (pressed('L')) return StepResult::change_mode(ModeId{mode_numbers::kLoad, 0});
        if (pressed('C')) return StepResult::change_mode(ModeId{mode_numbers::kConfig, 0});
        // The one key here that does not return: the tests below run on, so the new setting
        // already counts in this step.
        if (pressed('A')) auto_mode(ctx.system_data) = auto_mode(ctx.system_data) != 0 ? 0 : 1;
    }

    // Skipping: held Ctrl or the skip mode, on a read message or with every message skippable.
    if (ctx.story.cannot_skip <= 0) {
        // Ctrl is read from the keys held down, not the newly pressed ones, so holding it skips
        // message after message.
        const bool asked = has_key(in.keys, kCtrlKey) || ctx.story.flags[StoryState::kHostSkip] != 0;
        if (asked && (skip_all(ctx.system_data) != 0 || message_read(ctx))) {
            // The text is completed before leaving, so a picture drawn after the skip shows the
            // whole message and not a half-typed one.
            reveal_all();
            return finish_message(message_number_, ctx);
        }
    }

    // Rolling the wheel down counts as a click. The first click on a text still being typed
    // completes it, and only the next one goes on.
    if (ctx.story.cannot_click == 0 && (left || enter || in.wheel < 0)) {
        if (complete_) return finish_message(message_number_, ctx);
        reveal_all();
        return stay;
    }

    if (complete_) {
        std::int32_t wait = 0;
        // A wait set by the story comes before the player's own setting: it applies with auto mode
        // off and does not wait for the voice to end.
        if (ctx.story.auto_message > 0) {
            wait = ctx.story.auto_message;
        } else {
            if (auto_mode(ctx.system_data) == 0) return stay;
            if (ctx.mixer.voice.playing_count() > 0) return stay;
            // The wait is counted in steps and shrinks as the speed rises: speed 0 gives 50, speed
            // 60 gives 20, and speed 95 would give 2 but is raised to 5.
            wait = std::max(5, (100 - std::clamp(auto_speed(ctx.system_data), 0, 100)) / 2);
        }
        // start_message sets this counter to zero. Only steps that get this far are counted, so in
        // auto mode the wait begins once no voice is playing; a wait of 5 ends on the fifth such
        // step.
        if (++auto_counter_ >= wait) return finish_message(message_number_, ctx);
        return stay;
    }

    // Characters per step for speeds 0 to 3, so 20 characters at speed 2 take five steps. Any
    // other speed, which the player may choose while a text is being typed, adds the whole text at
    // once.
    static constexpr std::array<std::size_t, 4> kPerStep{1, 2, 4, 8};
    const std::int32_t speed = message_speed(ctx.system_data);
    const std::size_t added = speed >= 0 && speed < 4 ? kPerStep[static_cast<std::size_t>(speed)]
                                                      : std::max<std::size_t>(total_chars_, 1);
    revealed_chars_ = std::min(revealed_chars_ + added, total_chars_);
    if (revealed_chars_ >= total_chars_) complete_ = true;
    return stay;
}

// Finds the line feed itself; draw calls split_name_at with a remembered position, so a long text
// is not searched again on each frame.
std::optional<PrintMessageMode::NameSplit> PrintMessageMode::split_name(std::string_view text) const {
    return split_name_at(text, text.find('\n'));
}

// Decides whether the first line is a speaker's name. Both parts returned are views into the text
// given, so they hold only as long as that text is neither changed nor freed.
std::optional<PrintMessageMode::NameSplit> PrintMessageMode::split_name_at(std::string_view text,
                                                                           std::size_t line_feed) const {
    if (line_feed == std::string_view::npos) return std::nullopt;
    std::string_view candidate = text.substr(0, line_feed);
    while (candidate.ends_with('\r')) candidate.remove_suffix(1);
    // Carriage returns go first, then the spaces, so a padded name in a file with CR LF line ends
    // still matches the list.
    candidate = utf8::trim_space(candidate);
    std::string_view body = text.substr(line_feed + 1);
    while (body.starts_with('\r')) body.remove_prefix(1);
    // A name needs words after it: a blank first line, or a first line with nothing below it,
    // leaves the text whole.
    if (candidate.empty() || body.empty()) return std::nullopt;

    // A listed name is taken at once. Any other line has to look like one: at most 16 characters,
    // no closing full stop, exclamation mark, question mark or ellipsis of the listed kinds, and a
    // body that opens with a quotation mark or bracket. So "Anna" above a line starting with a
    // quote is split off, while "It rained" above "All day" stays part of the text.
    if (!character_names.lists_trimmed(candidate)) {
        if (more_chars_than(candidate, 16)) return std::nullopt;
        if (ends_with_any(candidate, {"\u3002", "\uFF01", "\uFF1F", "\u2026"})) return std::nullopt;
        if (!starts_with_any(body, {"\u300C", "\u300E", "\uFF08", "\"", "(", "\u3010"})) return std::nullopt;
    }
    return NameSplit{candidate, body};
}

// Records the state that the message's picture depends on, for same_picture to compare. Anything
// new that changes what draw shows has to be added to both, or an outdated picture would be taken
// for the current one.
bool PrintMessageMode::note_picture(const ModeContext& ctx) {
    // Assigned into the storage of the last note: a warm frame allocates nothing.
    NotedPicture& n = noted_;
    n.text_revision = text_revision_;
    n.names = character_names;
    n.revealed = revealed_chars_;
    n.strings = ctx.content.replace_strings.revision();
    n.appearance = ctx.text.appearance();
    n.percent = window_percent(ctx.system_data);
    n.kind = kind_;
    n.draw_flag = draw_flag_;
    n.window_shown = ctx.story.flags[StoryState::kWindowShown];
    n.complete = complete_;
    n.hidden = hidden_;
    n.settings_loaded = settings_loaded_;
    // Until a note has been taken, same_picture finds no valid one and answers false.
    n.valid = true;
    return true;
}

// The test stops at the first difference, so the cheap numbers come first and the list of names
// late. The effects are asked last, only when the message itself has not changed.
bool PrintMessageMode::same_picture(const ModeContext& ctx) const {
    const NotedPicture& n = noted_;
    return n.valid && n.draw_flag == draw_flag_ && n.hidden == hidden_ && n.kind == kind_ &&
           n.complete == complete_ && n.revealed == revealed_chars_ && n.settings_loaded == settings_loaded_ &&
           n.window_shown == ctx.story.flags[StoryState::kWindowShown] &&
           n.percent == window_percent(ctx.system_data) && n.strings == ctx.content.replace_strings.revision() &&
           n.appearance == ctx.text.appearance() && n.text_revision == text_revision_ && n.names == character_names &&
           ctx.effects.redraw_unchanged(ctx.framebuffer);
}

// The cache for short texts such as the speaker's name: it compares the text itself, so it needs
// no revision. The result refers into the cache and holds until the next call with the same cache
// and other input.
const markup::LaidOutText& PrintMessageMode::laid_out(LayoutCache& cache, std::string_view text, Rgb colour,
                                                      const ReplaceStrings& strings) {
    if (!cache.valid || cache.text != text || cache.colour != colour || !same_strings(cache.strings, strings)) {
        cache.text.assign(text);
        cache.colour = colour;
        cache.strings = strings;
        cache.laid = markup::layout_runs(markup::parse_runs(text), colour, strings);
        cache.valid = true;
    }
    return cache.laid;
}

// The cache for the message body, which may be very long, so it is recognised by revision, offset
// and length instead of its characters. The body has to be a view into *text_, as the offset is
// the distance between the two pointers: after a first line "Anna" it is 5.
const markup::CompactLayout& PrintMessageMode::laid_out_body(std::string_view body, Rgb colour,
                                                             const ReplaceStrings& strings) {
    BodyLayout& cache = body_layout_;
    const auto offset = static_cast<std::size_t>(body.data() - text_->data());
    // The replacement strings are compared only if the layout uses them, so changing a string does
    // not lay out a text that does not contain any.
    if (!cache.valid || cache.text_revision != text_revision_ || cache.offset != offset ||
        cache.length != body.size() || cache.colour != colour ||
        (cache.laid.uses_strings && !same_strings(cache.strings, strings))) {
        // Cleared first, so a layout that fails with an exception leaves no half-filled cache
        // marked as valid.
        cache.valid = false;
        // The old layout goes before the new one is made: assigning an empty one would keep the
        // old text's buffer.
        (void)std::exchange(cache.laid, markup::CompactLayout{});
        cache.laid = markup::layout_compact(body, colour, strings);
        cache.text_revision = text_revision_;
        cache.offset = offset;
        cache.length = body.size();
        cache.colour = colour;
        cache.strings = strings;
        cache.valid = true;
    }
    return cache.laid;
}

// Paints from back to front: story layers, window, name plate, name, then the message. During a
// draw wait or with the window hidden, only the story layers appear.
void PrintMessageMode::draw(ModeContext& ctx) {
    Framebuffer& fb = ctx.framebuffer;
    draw_story_layers(ctx);
    if (draw_flag_ != 0 || hidden_) return;
    const TextSettings& t = settings_;
    const bool free_placed = kind_ == 1;
    // The text is searched once per revision, not once per frame.
    if (line_feed_revision_ != text_revision_) {
        line_feed_ = text_->find('\n');
        line_feed_revision_ = text_revision_;
    }
    // Freely placed text is never split, so its first line is drawn with the rest. Otherwise a
    // name found here is taken out of the message.
    const std::optional<NameSplit> named =
        t.name_flag && !free_placed ? split_name_at(*text_, line_feed_) : std::optional<NameSplit>{};
    const std::string_view message = named ? named->body : std::string_view(*text_);

    const bool window = !free_placed && ctx.story.flags[StoryState::kWindowShown] != 0;
    if (window) {
        const std::int32_t percent = window_percent(ctx.system_data);
        const MessageWindowConfig& w = window_;
        if (w.window_picture) {
            const Rect& r = w.window_rect;
            msgwin::draw_picture_cells(fb, *w.window_picture, r.x, r.y, r.width, r.height,
                                       static_cast<std::uint32_t>(percent),
                                       static_cast<std::uint8_t>(w.window_cell_flags));
            // The plate is drawn only on top of a window picture and only when a name was found.
            // The name itself, further down, is also written on the plain box.
            if (named && w.name_window_shown && w.name_window_picture) {
                const Rect& n = w.name_window_rect;
                msgwin::draw_picture_cells(fb, *w.name_window_picture, n.x, n.y, n.width, n.height,
                                           static_cast<std::uint32_t>(percent),
                                           static_cast<std::uint8_t>(w.name_window_cell_flags));
            }
        } else {
            geo::blend_rect(fb, box_.x, box_.y, box_.width, box_.height, 12, 18, 36, percent);
        }
        if (named) {
            std::int64_t x = t.name_x;
            // Centres the name in the room for name_length_max characters. With size 24, spacing 1
            // and a maximum of 6 the room is 150, so a name 50 wide moves right by 50. A name
            // wider than the room starts at name_x and is not pushed left.
            if (t.name_center) {
                const std::int64_t width = ctx.text.measure_text(named->name, static_cast<std::uint32_t>(t.name_font_size),
                                                                 t.name_space);
                const std::int64_t room = (std::int64_t{t.name_space} + t.name_font_size) * t.name_length_max;
                x += std::max<std::int64_t>(0, room - width) / 2;
            }
            TextStyle style;
            style.shadow = true;
            style.shadow_colour = to_rgb(t.name_shade);
            style.size = t.name_font_size;
            style.spacing = t.name_space;
            style.line_height = t.name_font_size + 4;
            style.colour = to_rgb(t.name_colour);
            // The block is set just before the text is rendered and cleared right after, so text
            // drawn later is not counted as the speaker's.
            ctx.text.set_layout_block("speaker-0", TextRole::Speaker);
            ctx.text.render_lines(fb, static_cast<std::int32_t>(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX)),
                                  t.name_y,
                                  laid_out(name_layout_, named->name, style.colour, ctx.content.replace_strings).lines,
                                  style, 0, UINT32_MAX);
            ctx.text.clear_layout_block();
        }
    }

    const std::int32_t text_x = free_placed ? t.lprint_x : t.print_x;
    const std::int32_t text_y = free_placed ? t.lprint_y : t.print_y;
    std::int64_t right = static_cast<std::int64_t>(ctx.width);
    std::int64_t bottom = static_cast<std::int64_t>(ctx.height);
    if (!free_placed) {
        // Text beside a window has to end at the window's edge as well as the screen's. A
        // window_rect of height 0 gives no lower edge, so box_ supplies it.
        const Rect& r = window_.window_rect;
        right = std::min<std::int64_t>(right, std::int64_t{r.x} + r.width);
        bottom = std::min<std::int64_t>(
            bottom, r.height == 0 ? std::int64_t{box_.y} + box_.height : std::int64_t{r.y} + r.height);
    }
    TextStyle style;
    style.shadow = true;
    style.shadow_colour = to_rgb(t.shade);
    style.size = t.font_size;
    style.spacing = t.space;
    style.line_height = free_placed ? t.lnext_y : t.next_y;
    // 64-bit: the positions come from the game's files and may be near the 32-bit limits.
    style.wrap_width = static_cast<std::int32_t>(std::clamp<std::int64_t>(right - text_x - 16, 64, INT32_MAX));
    // The margins are 16 on the right and 8 below: a bottom edge of 580 and a text_y of 440 leave
    // 132. The lower bounds of 64 and 32 keep some room even for text placed at or beyond the
    // edge.
    style.fit_height = static_cast<std::int32_t>(std::clamp<std::int64_t>(bottom - text_y - 8, 32, INT32_MAX));
    style.colour = to_rgb(t.colour);
    // A complete text is drawn without a limit, so nothing is cut off if replacement strings make
    // it longer than the raw characters counted by revealed_chars_.
    const std::uint32_t glyphs =
        complete_ ? UINT32_MAX : static_cast<std::uint32_t>(std::min<std::size_t>(revealed_chars_, UINT32_MAX));
    ctx.text.set_layout_block("dialogue-0", TextRole::Dialogue);
    ctx.text.render_compact(fb, text_x, text_y, laid_out_body(message, style.colour, ctx.content.replace_strings),
                            style, 0, glyphs);
    ctx.text.clear_layout_block();
}

}  // namespace corvale
