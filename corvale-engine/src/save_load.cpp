// Save and load: the running game into a save slot and back.

#include <algorithm>
#include <chrono>
#include <limits>

#include "corvale/core/civil_time.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/engine/modes/core_modes.hpp"
#include "corvale/save/chunk.hpp"
#include "corvale/save/slot.hpp"

namespace corvale {

namespace picture {

// Nearest-pixel scaling, row by row. The result holds new_width * new_height pixels whatever the
// input; a source with a zero side, or with fewer pixels than its size states, gives all zeros.
std::vector<std::uint32_t> resample_nearest(std::span<const std::uint32_t> pixels, std::uint32_t width,
                                            std::uint32_t height, std::uint32_t new_width, std::uint32_t new_height) {
    const std::size_t count = static_cast<std::size_t>(new_width) * new_height;
    if (new_width == 0 || new_height == 0 || width == 0 || height == 0 ||
        pixels.size() < static_cast<std::size_t>(width) * height) {
        return std::vector<std::uint32_t>(count, 0);
    }
    std::vector<std::uint32_t> out;
    out.reserve(count);
    for (std::uint64_t y = 0; y < new_height; ++y) {
        // Rounds down, so the source row stays below height: 600 rows into 100 puts row 99 at 600
        // * 99 / 100 = 594. The product of two 32-bit numbers fits the 64-bit type.
        const std::uint64_t sy = std::uint64_t{height} * y / new_height;
        for (std::uint64_t x = 0; x < new_width; ++x) {
            const std::uint64_t sx = std::uint64_t{width} * x / new_width;
            out.push_back(pixels[sy * width + sx]);
        }
    }
    return out;
}

}  // namespace picture

namespace {

// The width in bytes of a slot's message field.
constexpr std::size_t kSavedMessageWidth = 1024;

// The counterpart of from_saved: a field copied in only one of the two is lost over a save and
// load. The enabled and background marks shrink to booleans, so any nonzero value comes back as 1.
SavedLayer to_saved(const EffectLayer& layer) {
    SavedLayer saved;
    saved.enabled = layer.enabled != 0;
    saved.picture = layer.picture;
    saved.kind = layer.kind;
    std::copy(std::begin(layer.rects), std::end(layer.rects), saved.rects.begin());
    saved.count = layer.count;
    saved.total = layer.total;
    std::copy(std::begin(layer.params), std::end(layer.params), saved.params.begin());
    saved.background = layer.background != 0;
    saved.prev_kind = layer.prev_kind;
    return saved;
}

// Fields of the layer that have no place in SavedLayer keep the values a new EffectLayer starts
// with. The kind is cast without a range check.
EffectLayer from_saved(const SavedLayer& saved) {
    EffectLayer layer;
    layer.enabled = saved.enabled ? 1 : 0;
    layer.picture = saved.picture;
    layer.kind = static_cast<EffectId>(saved.kind);
    std::copy(saved.rects.begin(), saved.rects.end(), std::begin(layer.rects));
    layer.count = saved.count;
    layer.total = saved.total;
    std::copy(saved.params.begin(), saved.params.end(), std::begin(layer.params));
    layer.background = saved.background ? 1 : 0;
    layer.prev_kind = saved.prev_kind;
    return layer;
}

std::int32_t saturating_increment(std::int32_t value) {
    return value < std::numeric_limits<std::int32_t>::max() ? value + 1 : value;
}

// Keeps the low 32 bits, so a value of 2^31 or more turns negative; load_slot reads such script
// and return positions back as 0.
std::int32_t low32(std::uint64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

TimeBlock now_utc() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return TimeBlock::from(civil_from_unix_seconds(seconds));
}

}  // namespace

// Gathers the running game into a GameSave and writes it. While a snapshot is held, the mode,
// layers, layer names and thumbnail come from it instead of the live screen; variables, script
// position and backlog are taken live.
Status Engine::save_slot(std::uint64_t slot, std::optional<std::string> comment) {
    GameSave save;
    GameStatus& status = save.status;

    const ModeId story_mode = snapshot_ ? snapshot_->mode : mode_;
    status.mode() = mode_external_number(story_mode, story_mode.mode);
    // The number the counter will have once this save succeeds; the counter itself moves only
    // after the write.
    status.save_number() = saturating_increment(system_data_.save_counter());
    status.s[8] = low32(story_.suspended_scripts);
    status.s[20] = story_.last_music;
    // One byte per countdown, the first lowest: 1, 2, 0, 0 packs to 1 + 2 * 256 = 513.
    status.s[23] = static_cast<std::int32_t>(
        std::uint32_t{story_.message_countdowns[0]} | std::uint32_t{story_.message_countdowns[1]} << 8 |
        std::uint32_t{story_.message_countdowns[2]} << 16 | std::uint32_t{story_.message_countdowns[3]} << 24);
    status.v[0] = story_.auto_message;
    status.v[1] = story_.cannot_click;
    status.v[2] = story_.cannot_skip;
    status.w[4] = story_.config_mask;
    status.w[12] = story_.numbers[StoryState::kWindowNumber];
    status.w[13] = story_.numbers[StoryState::kCursorNumber];
    status.w[14] = story_.numbers[StoryState::kMouseNumber];
    // Two layers share a word, k in the low byte and k + 16 in the high one: 5 and -1 make 0xFF05.
    // Only values from -128 to 127 survive the trip; 300 would come back as 44.
    for (std::size_t k = 0; k < 16; ++k) {
        const auto low = static_cast<std::uint8_t>(story_.layer_variation_vars[k]);
        const auto high = static_cast<std::uint8_t>(story_.layer_variation_vars[k + 16]);
        status.p[k] = static_cast<std::uint16_t>(low | high << 8);
    }
    status.script_name = script_name_;
    status.w[0] = low32(story_vm_.pc());
    status.depth = low32(story_vm_.depth());
    const auto returns = story_vm_.return_positions();
    for (std::size_t i = 0; i < status.list_c.size(); ++i) status.list_c[i] = low32(returns[i]);

    const auto& values = vars_.values();
    save.variables.assign(values.begin(), values.end());

    // Layers and names must come from the same source, since loading pairs them by index.
    const std::vector<EffectLayer>& layers = snapshot_ ? snapshot_->layers : effects_.layers;
    const std::vector<std::string>& names = snapshot_ ? snapshot_->layer_names : effects_.layer_names;
    save.layers.clear();
    for (const EffectLayer& layer : layers) save.layers.push_back(to_saved(layer));
    save.layer_files = names;

    save.log = backlog_.save();
    // Only as much of the message as its fields hold: a message may be as long as a script.
    save.messages[0] = std::string(chunk::fixed_string_part(message_text(), kSavedMessageWidth));
    // The slot screens list the message where a slot has no comment; their header read sees
    // only the game status.
    status.texts256[4] = std::string(chunk::fixed_string_part(message_text(), 256));
    if (comment) status.texts256[0] = std::move(*comment);
    // Only the last of the 256 entries carries a value; load_slot reads it at index 255.
    save.cut_in = std::vector<std::int32_t>(256, 0);
    save.cut_in->back() = story_.numbers[StoryState::kCutIn];

    // Each side is limited on its own, so the proportions may change: 800x600 becomes 132x100,
    // while 100x50 stays as it is.
    const auto width = static_cast<std::uint32_t>(std::clamp<std::int64_t>(framebuffer_.width, 1, 132));
    const auto height = static_cast<std::uint32_t>(std::clamp<std::int64_t>(framebuffer_.height, 1, 100));
    save.thumbnail.width = width;
    save.thumbnail.height = height;
    if (snapshot_ && snapshot_->grab.width > 0 && snapshot_->grab.height > 0) {
        save.thumbnail.pixels = picture::resample_nearest(snapshot_->grab.pixels, snapshot_->grab.width,
                                                          snapshot_->grab.height, width, height);
    } else {
        save.thumbnail.pixels = framebuffer_.scaled_pixels(width, height);
    }

    // A failed write returns here, leaving the counter and the last saved slot as they were.
    CORVALE_TRY_VOID(GameSave::save_slot(save_naming_, save_storage_, slot, save, now_utc()));
    // The counter is signed in the file: it stops at its largest value rather than turning negative.
    system_data_.save_counter() = saturating_increment(system_data_.save_counter());
    system_data_.last_saved_slot() =
        static_cast<std::int32_t>(std::min<std::uint64_t>(slot, std::numeric_limits<std::int32_t>::max()));
    return {};
}

// Reading the slot and loading its script are the steps that can refuse the load, so both precede
// any change to the game state below. The mode change comes last, when the restored state is in
// place.
Status Engine::load_slot(std::uint64_t slot, HostPlatform& platform) {
    const GameSave save = CORVALE_TRY(GameSave::load_slot(save_naming_, save_storage_, slot));
    const GameStatus& status = save.status;

    // The script comes first: its positions mean nothing in another program, so a slot whose
    // script cannot be loaded is refused with the engine as it was, unless it names the script
    // already running.
    if (!status.script_name.empty()) {
        auto loaded = load_script(status.script_name);
        if (!loaded && status.script_name != script_name_) return fail(std::move(loaded.error()));
    }

    // A snapshot left over from the replaced game would supply the mode and layers of the next
    // save.
    snapshot_.reset();
    back_script_.reset();

    const std::span<std::int32_t> values = vars_.values();
    // With fewer saved variables than the game has, the rest keep their current values; extra
    // saved ones are dropped.
    std::copy_n(save.variables.begin(), std::min(save.variables.size(), values.size()), values.begin());

    const std::size_t layer_count = std::min(save.layers.size(), effects_.layers.size());
    for (std::size_t i = 0; i < layer_count; ++i) {
        effects_.layers[i] = from_saved(save.layers[i]);
        if (i >= save.layer_files.size()) continue;
        const std::string& name = save.layer_files[i];
        if (i < effects_.layer_names.size()) effects_.layer_names[i] = name;
        // A layer saved without a picture name takes the empty name but keeps the picture already
        // in its slot.
        if (name.empty() || i >= effects_.pictures.size()) continue;
        // The layer's picture from before the load goes as the new one is found, so a large
        // picture loaded over itself is never held twice.
        core_modes::load_picture_into(vfs_, name, effects_.pictures[i]);
    }
    // Tells a redraw that the pictures may have changed, even where the layer numbers are the
    // same.
    ++effects_.picture_serial;

    if (save.log) backlog_.restore(*save.log);

    for (std::size_t k = 0; k < 16; ++k) {
        // The signed cast restores negative values: 0xFF05 gives 5 for layer k and -1 for layer k
        // + 16.
        story_.layer_variation_vars[k] = static_cast<std::int8_t>(status.p[k] & 0xFF);
        story_.layer_variation_vars[k + 16] = static_cast<std::int8_t>(status.p[k] >> 8);
    }
    story_.auto_message = status.v[0];
    story_.cannot_click = status.v[1];
    story_.cannot_skip = status.v[2];
    story_.config_mask = status.w[4];
    story_.numbers[StoryState::kWindowNumber] = status.w[12];
    story_.numbers[StoryState::kCursorNumber] = status.w[13];
    story_.numbers[StoryState::kMouseNumber] = status.w[14];
    // Unpacked as unsigned, so a fourth countdown of 128 or more, which makes the stored number
    // negative, shifts down cleanly.
    const auto counters = static_cast<std::uint32_t>(status.s[23]);
    for (std::size_t i = 0; i < 4; ++i) story_.message_countdowns[i] = static_cast<std::uint8_t>(counters >> (8 * i));
    // A slot without the block, or with a shorter one, loads as 0.
    story_.numbers[StoryState::kCutIn] = save.cut_in && save.cut_in->size() >= 256 ? (*save.cut_in)[255] : 0;
    story_.clear_fast_forward();

    story_vm_.set_pc(static_cast<std::uint64_t>(std::max(status.w[0], 0)));
    // The file holds 255 return positions; a deeper stack would return into positions never saved.
    const auto depth = static_cast<std::uint64_t>(
        std::clamp<std::int32_t>(status.depth, 0, static_cast<std::int32_t>(GameStatus::kReturnPositions)));
    story_vm_.set_depth(depth);
    auto returns = story_vm_.return_positions();
    for (std::size_t i = 0; i < status.list_c.size() && i < returns.size(); ++i) {
        returns[i] = static_cast<std::uint64_t>(std::max(status.list_c[i], 0));
    }

    if (!save.messages.empty()) modes_.core.print_message.set_message_text(save.messages[0]);

    ModeId target = mode_from_external_number(status.mode());
    // A negative mode means the saved number was not recognised: the game resumes in the message
    // mode, with that number passed along.
    if (target.mode < 0) target = ModeId{mode_numbers::kPrintMessage, status.mode()};
    change_mode(target, platform, false);
    return {};
}

}  // namespace corvale
