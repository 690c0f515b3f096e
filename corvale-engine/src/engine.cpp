#include "corvale/engine/engine.hpp"

#include <algorithm>
#include <map>
#include <memory>

#include "corvale/archive/namelist.hpp"
#include "corvale/archive/settings_cache.hpp"
#include "corvale/core/ascii.hpp"

namespace corvale {

namespace engine {

namespace {
bool ends_with_fxf(std::string_view path) { return ascii::ends_with_icase(path, ".fxf"); }
}  // namespace

std::optional<KeyValueList> read_settings(const Vfs& vfs, std::span<const std::string_view> candidates) {
    for (std::string_view path : candidates) {
        auto bytes = vfs.read(path, kMaxListFileBytes);
        if (!bytes) continue;
        return KeyValueList::parse(std::move(*bytes), ends_with_fxf(path));
    }
    return std::nullopt;
}

std::span<const std::string_view> game_settings_files() {
    static constexpr std::string_view kGame[] = {"init2\\game.fxf", "init2\\game.xtx", "init\\game.fxf",
                                                 "init\\game.xtx"};
    return kGame;
}

std::optional<TokenList> read_tokens(const Vfs& vfs, std::span<const std::string_view> candidates) {
    for (std::string_view path : candidates) {
        auto bytes = vfs.read(path, kMaxListFileBytes);
        if (!bytes) continue;
        // The list takes the read buffer over: the file's text is held once.
        return TokenList::parse(std::move(*bytes), ends_with_fxf(path));
    }
    return std::nullopt;
}

}  // namespace engine

namespace {

using engine::read_settings;
using engine::read_tokens;

// The first of the game settings' names that can be read, the runtime's parse of it when the
// runtime kept that file.
std::shared_ptr<const KeyValueList> game_settings(const Vfs& vfs, SettingsCache* kept) {
    SettingsCache none;
    SettingsCache& cache = kept != nullptr ? *kept : none;
    for (std::string_view path : engine::game_settings_files()) {
        if (auto list = cache.read_last(vfs, path, engine::ends_with_fxf(path))) return std::move(*list);
    }
    return nullptr;
}

// The game settings may change the frame time and raise the layer count before anything uses them.
EngineConfig adjusted_config(const Vfs& vfs, EngineConfig config) {
    if (const auto settings = game_settings(vfs, config.start_settings.get())) {
        const std::int32_t frame_time = settings->get_int("frameTime", 0);
        if (frame_time > 0) config.frame_ms = static_cast<std::uint32_t>(std::clamp(frame_time, 10, 200));
        const std::int32_t layers = settings->get_int("layerExpand", 0);
        if (layers > 0 && static_cast<std::uint64_t>(layers) > config.layer_count) {
            config.layer_count = static_cast<std::uint64_t>(std::min(layers, 32));
        }
    }
    return config;
}

MouseCursor mouse_from_settings(const Vfs& vfs) {
    static constexpr std::string_view kMouse[] = {"init2\\mouse.fxf", "init\\mouse.fxf", "init\\mouse.xtx"};
    // Not `settings ? *settings : KeyValueList{}`: the conditional would copy the whole list.
    if (const auto settings = read_settings(vfs, kMouse)) return MouseCursor::from_config(*settings);
    return MouseCursor::from_config(KeyValueList{});
}

// A file read only when it exists, ".fxf" first: the `.fxf` candidate when it exists and reads,
// else the `.xtx` one when it exists.
std::optional<TokenList> read_fxf_then_xtx(const Vfs& vfs, const std::string& stem, bool stop_on_unreadable_fxf) {
    const std::string fxf = stem + ".fxf";
    const std::string xtx = stem + ".xtx";
    if (vfs.exists(fxf)) {
        if (auto bytes = vfs.read(fxf, kMaxListFileBytes)) return TokenList::parse(std::move(*bytes), true);
        if (stop_on_unreadable_fxf) return std::nullopt;
    }
    if (vfs.exists(xtx)) {
        if (auto bytes = vfs.read(xtx, kMaxListFileBytes)) return TokenList::parse(std::move(*bytes), false);
    }
    return std::nullopt;
}

}  // namespace

Engine::Engine(Vfs vfs, std::filesystem::path save_folder, EngineConfig config)
    : config_(adjusted_config(vfs, std::move(config))),
      vfs_(std::move(vfs)),
      save_storage_(std::move(save_folder)),
      system_data_(SystemData::new_default()),
      framebuffer_(config_.width, config_.height),
      effects_(static_cast<std::size_t>(config_.layer_count), config_.width, config_.height),
      mixer_(kMixerRate),
      text_(kTextSize),
      vars_(kVariableCount),
      story_(config_.frame_ms),
      mode_{config_.initial_mode, config_.initial_argument} {
    // Only the game settings are read through the runtime's settings cache.
    config_.start_settings.reset();
    counters_.random_state = config_.seed != 0 ? config_.seed : kDefaultRandomState;

    // A system file that cannot be read leaves the defaults. When it is there but damaged, the
    // first write keeps a copy of it first, so the player's settings are not silently lost.
    if (auto loaded = SystemData::load(save_storage_, save_naming_, 1, true)) {
        system_data_ = std::move(loaded->data);
    } else {
        system_file_damaged_ = save_storage_.exists(SystemData::path(save_naming_, 1, true));
    }
    // A file with a short SYSTEMVAR reads with the small-variables flag; the engine still writes
    // its own numbered file with every value rather than the old file nothing reads.
    system_data_.large_variables = 1;

    static constexpr std::string_view kVarNames[] = {"spt\\var2.fxf", "spt\\var.fxf", "spt\\var2.xtx",
                                                     "spt\\var.xtx"};
    if (auto names = read_tokens(vfs_, kVarNames)) vars_.load_names(std::move(*names));

    static constexpr std::string_view kCommands[] = {"spt\\command.fxf", "spt\\command.xtx"};
    if (auto tokens = read_tokens(vfs_, kCommands)) ext_modes_.bind_names(std::move(*tokens));
    static constexpr std::string_view kFunctions[] = {"spt\\function.fxf", "spt\\function.xtx"};
    if (auto tokens = read_tokens(vfs_, kFunctions)) user_functions_.bind_names(std::move(*tokens));
    static constexpr std::string_view kScripts[] = {"spt\\sptlist.fxf", "spt\\sptlist.xtx"};
    if (auto tokens = read_tokens(vfs_, kScripts)) {
        script_names_ = std::move(*tokens);
        script_index_.build(
            script_names_.size(),
            token_text(script_names_),
            NameIndex::Match::IgnoreAsciiCase, NameIndex::Keep::First);
    }

    // Read here rather than with the other parts, so the files are looked up in the game's own
    // order (the host's missing-file log follows it).
    cursor_ = mouse_from_settings(vfs_);

    // Picture lists: a missing first file is passed over, the next missing one ends the scan.
    std::vector<Bytes> cg_files;
    for (int n = 1; n <= 99; ++n) {
        auto bytes = vfs_.read("spt\\cglist" + std::to_string(n) + ".xtx", kMaxListFileBytes);
        if (!bytes) {
            if (n == 1) continue;
            break;
        }
        cg_files.push_back(std::move(*bytes));
    }
    if (!cg_files.empty()) content_.cg_lists = ListTable::from_lines(cg_files);

    if (auto bytes = vfs_.read("spt\\scene.dat", kMaxListFileBytes)) {
        if (auto scenes = SceneList::parse(*bytes)) content_.scenes = std::move(*scenes);
    }

    // The music list: the inverted ".fxf" form first, then the plain one.
    if (auto bytes = vfs_.read("spt\\bgmlist.fxf", kMaxListFileBytes)) {
        for (std::uint8_t& b : *bytes) b = static_cast<std::uint8_t>(~b);
        content_.music = NamePairList::parse(*bytes);
    } else if (auto plain = vfs_.read("spt\\bgmlist.xtx", kMaxListFileBytes)) {
        content_.music = NamePairList::parse(*plain);
    }
    story_.music_names = content_.music.pairs.firsts();

    if (vfs_.exists("yub\\listenbgmlist.xtx")) {
        if (auto bytes = vfs_.read("yub\\listenbgmlist.xtx", kMaxListFileBytes)) {
            MusicRoomList::parse(content_.music, *bytes);
        } else {
            // Past the list cap (or unreadable), the music room would be empty without a word.
            warnings_.push_back("The music room list yub\\listenbgmlist.xtx cannot be read: " + bytes.error().display());
        }
    }

    if (auto tokens = read_fxf_then_xtx(vfs_, "spt\\selist", true)) {
        // Names and file names in pairs; only the names are read.
        story_.se_names = StridedNames(std::move(*tokens), 2);
    }

    if (vfs_.exists("spt\\movielist.xtx")) {
        if (auto bytes = vfs_.read("spt\\movielist.xtx", kMaxListFileBytes)) content_.movies = MovieList::parse(*bytes);
    }

    // The results a previous run acknowledged: without them the first acknowledgement of this
    // run would write a table that has lost them all. No file yet is the normal first run.
    if (auto loaded = progression::load_value_file(content_.results.file, save_storage_, save_naming_); !loaded) {
        if (loaded.error().kind() != EngineError::Kind::NotFound) {
            warnings_.push_back("The results file cannot be read: " + loaded.error().display());
        }
    }

    load_system_sounds();

    for (std::string_view name : {std::string_view("sjis_ext.bin"), std::string_view("spt\\sjis_ext.bin")}) {
        if (!vfs_.exists(name)) continue;
        auto bytes = vfs_.read(name, kMaxListFileBytes);
        if (!bytes) continue;
        SjisExtTable table = SjisExtTable::from_utf16le(*bytes);
        if (table.empty()) continue;
        sjis_ext_ = std::move(table);
        break;
    }

    pacing_.frame_unit = static_cast<std::int32_t>(std::max<std::uint32_t>(std::min<std::uint32_t>(config_.frame_ms, INT32_MAX), 1));

    engine::apply_system_volumes(system_data_, mixer_);
    update_cursor_picture();
}

// Parts go in the order they were declared, so the shared programs and the extension table lose
// their holders from the story interpreter onwards, the story screen snapshot last.
Engine::~Engine() {
    story_vm_ = vm::ScriptVm();
    script_stack_.clear();
    sjis_ext_ = SjisExtTable();
    back_script_.reset();
    snapshot_.reset();
}

void Engine::load_system_sounds() {
    static constexpr std::string_view kLists[] = {"yub\\systemse.fxf", "yub\\systemse.xtx", "spt\\systemse.fxf",
                                                  "spt\\systemse.xtx"};
    std::optional<TokenList> tokens;
    for (std::string_view path : kLists) {
        if (!vfs_.exists(path)) continue;
        if ((tokens = read_tokens(vfs_, std::span<const std::string_view>(&path, 1)))) break;
    }
    if (!tokens) return;
    // The sound each name gave (none when it gave no sound), so a name listed again costs nothing.
    std::map<std::string, std::shared_ptr<const DecodedSound>> by_name;
    std::uint64_t used = 0;
    // Only every second token names a sound: token 2i is sound i, the ones between are not read.
    // A name past the lookup limit is never found: it is reported missing once (however it is
    // spelled), and neither its candidate paths nor a lower-cased key are made of it.
    std::vector<std::size_t> long_names;
    std::string scratch;
    std::string other;
    for (std::size_t i = 0; i < SystemSounds::kCount && 2 * i < tokens->size(); ++i) {
        const std::string_view name = tokens->text(2 * i, scratch);
        if (name.empty() || namelist::keys_equal(name, "muon") || namelist::keys_equal(name, "none")) continue;
        if (name.size() > vfs::kMaxNameBytes) {
            const bool reported = std::any_of(long_names.begin(), long_names.end(), [&](std::size_t at) {
                return namelist::keys_equal(tokens->text(at, other), name);
            });
            if (!reported) {
                // `vaw::first_candidate("sys", name)`, made in one piece: the name may be the file.
                std::string path;
                path.reserve(name.size() + 12);
                path.append("vaw/sys/").append(name).append(".vaw");
                vaw::report_missing(vfs_, path);
                long_names.push_back(2 * i);
            }
            continue;
        }
        const std::string key = ascii::lower(name);
        if (const auto known = by_name.find(key); known != by_name.end()) {
            if (known->second) mixer_.system_sounds.set(i, known->second);
            continue;
        }
        const std::uint64_t left = kSystemSoundBudget - used;
        const vaw::SoundLimits limits{std::min(vaw::kMaxFileBytes, left),
                                      static_cast<std::size_t>(std::min<std::uint64_t>(vaw::kMaxDecodedSamples, left / 2))};
        std::string refused;  // a file the budget did not take
        Result<DecodedSound> sound = fail(EngineError::not_found(std::string(name)));
        bool found_any = false;
        // The "sys" folder first; when its file is missing or does not decode, the top level.
        for (std::string_view folder : {std::string_view("sys"), std::string_view()}) {
            std::string found;
            sound = vaw::load_sound(vfs_, folder, name, &found, limits);
            if (sound) break;
            if (found.empty()) continue;
            found_any = true;
            if (vaw::over_limits(sound.error())) {
                refused = found;
                break;
            }
            mixer_.reports.damaged("System sound", found, sound.error());
        }
        if (!refused.empty()) {
            warnings_.push_back("System sound " + refused + " (number " + std::to_string(i) +
                                ") does not fit the system sounds' budget of " + std::to_string(kSystemSoundBudget) +
                                " bytes; it and the sounds after it are left silent");
            break;
        }
        if (!sound) {
            if (!found_any) vaw::report_missing(vfs_, vaw::first_candidate("sys", name));
            by_name.emplace(key, nullptr);
            continue;
        }
        used += static_cast<std::uint64_t>(sound->samples.size()) * sizeof(std::int16_t);
        auto shared = std::make_shared<const DecodedSound>(std::move(*sound));
        mixer_.system_sounds.set(i, shared);
        by_name.emplace(key, std::move(shared));
    }
}

std::vector<std::string> Engine::take_warnings() {
    std::vector<std::string> lines = std::exchange(warnings_, {});
    for (std::string& line : mixer_.reports.take()) lines.push_back(std::move(line));
    return lines;
}

void engine::apply_system_volumes(SystemData& sd, Mixer& mixer) {
    auto& vol = mixer.volumes;
    auto& on = mixer.switches;
    if (sd.master_volume() != 0 || sd.master_switch() != 0) {
        vol[Mixer::kMaster] = sd.master_volume();
        on[Mixer::kMaster] = sd.master_switch() != 0;
        on[Mixer::kMusic] = sd.music_switch() != 0;
        on[Mixer::kSystem] = sd.sound_switch() != 0;
    } else if (sd.music_switch() != 0 || sd.sound_switch() != 0) {
        vol[Mixer::kMaster] = 100;
        on[Mixer::kMaster] = true;
        on[Mixer::kMusic] = sd.music_switch() != 0;
        on[Mixer::kSystem] = sd.sound_switch() != 0;
    } else {
        vol[Mixer::kMaster] = sd.voice_switch() != 0 ? 100 : 0;
        on[Mixer::kMaster] = sd.voice_switch() != 0;
        on[Mixer::kMusic] = false;
        on[Mixer::kSystem] = false;
    }
    vol[Mixer::kMusic] = sd.music_volume();
    vol[Mixer::kSystem] = sd.sound_volume();
    vol[Mixer::kVoice] = sd.voice_volume();
    on[Mixer::kVoice] = sd.voice_switch() != 0;
    vol[Mixer::kSoundEffect] = sd.se_volume();
    on[Mixer::kSoundEffect] = sd.se_switch() != 0;
    // A system file from before the sound-effect setting existed: carry the sound setting over.
    if (on[Mixer::kSystem] && sd.se_volume() == 0 && sd.se_switch() == 0) {
        sd.se_volume() = sd.sound_volume() > 0 ? sd.sound_volume() : 100;
        sd.se_switch() = 1;
        vol[Mixer::kSoundEffect] = sd.se_volume();
        on[Mixer::kSoundEffect] = true;
    }
}

void Engine::update_cursor_picture() {
    cursor_picture::update(cursor_picture_, cursor_, vfs_, story_.numbers[StoryState::kMouseNumber],
                           system_data_.cursor_number(), counters_.cursor_image_serial);
}

ModeContext Engine::context(HostPlatform& platform, std::uint32_t elapsed_ms) {
    return ModeContext{input_,           vfs_,          save_storage_,     save_naming_,       system_data_,
                       framebuffer_,     effects_,      mixer_,            text_,              cursor_,
                       minigame_,        vars_,         story_,            backlog_,           debug_,
                       pacing_,          choice_sequencer_, content_,      counters_,          platform,
                       codec_error_level_, codec_error_run_mode_, skip_movies_, music_room_mode_, music_room_number_,
                       framebuffer_.width, static_cast<std::uint32_t>(std::max(framebuffer_.height, 0)), elapsed_ms,
                       [this](const LocalTime& when) { return write_system_file(when); }, frame_warnings_,
                       warnings_};
}

void Engine::enter_current(HostPlatform& platform, std::uint32_t elapsed_ms) {
    ModeContext ctx = context(platform, elapsed_ms);
    if (mode_.mode == kExternalMode) {
        if (modes_.external) modes_.external->enter(mode_.argument, ctx);
    } else if (Mode* screen = modes_.get_mut(mode_.mode)) {
        screen->set_called_from_script(false);
        screen->enter(ctx);
    }
}

Result<bool> Engine::frame(std::uint32_t frame_ms, HostPlatform& platform, bool last) {
    InputSnapshot input = platform.take_input();
    if (input.quit) return true;
    input_ = std::move(input);
    cursor_.update(input_);
    effects_.pointer_x = input_.pointer_x;
    effects_.pointer_y = input_.pointer_y;

    if (!mode_entered_) {
        enter_current(platform, frame_ms);
        mode_entered_ = true;
        apply_mode_bgm(mode_.mode);
        start_back_script(mode_.mode, platform);
    }

    pacing_.begin_frame(story_.frame_times[1] >= 2 ? story_.frame_times[1] : 1, frame_ms);

    if (back_script_) run_back_script(false, platform);

    effects_.advance_counts();
    effects_.update();

    const ModeId before = mode_;
    Mode* screen = modes_.get_mut(before.mode);
    StepResult result;
    if (before.mode == kNoScreenMode) {
        result = StepResult::change_mode(ModeId{mode_numbers::kTitle, 0});
    } else if (before.mode == kExternalMode) {
        if (modes_.external) {
            ModeContext ctx = context(platform, frame_ms);
            result = modes_.external->step(before.argument, ctx);
        } else {
            result = StepResult::of(StepCode::Return);
        }
    } else if (screen != nullptr) {
        ModeContext ctx = context(platform, frame_ms);
        result = screen->step(ctx);
    }

    if (result.system_sound != kNoSystemSound && mixer_.switches[Mixer::kMaster] && mixer_.switches[Mixer::kSystem]) {
        mixer_.system_sounds.play_number(result.system_sound, 100);
    }

    auto return_target = [&]() -> ModeId {
        return screen != nullptr ? screen->return_target() : ModeId{mode_numbers::kTitle, 0};
    };
    switch (result.code) {
        case StepCode::Stay:
            break;
        case StepCode::ChangeMode: {
            const ModeId target = result.target;
            bool skip = false;
            if (screen != nullptr && is_system_screen(before.mode)) {
                const ModeId back = screen->return_target();
                const bool same = back.mode == target.mode &&
                                  (target.mode != kExternalMode || back.argument == target.argument);
                skip = same && target.mode != before.mode;
            }
            change_mode(target, platform, skip);
            break;
        }
        case StepCode::Return:
            change_mode(return_target(), platform, true);
            break;
        case StepCode::Restart:
        case StepCode::NewGame: {
            snapshot_.reset();
            back_script_.reset();
            script_stack_.clear();
            if (result.code == StepCode::Restart) {
                std::fill(vars_.values().begin(), vars_.values().end(), 0);
                backlog_.clear();
                effects_.reset_all();
                story_.reset_for_restart();
            } else {
                effects_.reset_all();
            }
            CORVALE_TRY_VOID(run_start_script(platform));
            break;
        }
        case StepCode::Load:
            if (auto loaded = load_slot(result.slot, platform); !loaded) {
                frame_warnings_.push_back(FrameWarning{StepCode::Load, result.slot, std::move(loaded.error())});
            }
            break;
        case StepCode::Save:
            // The save screen hands over the comment the player confirmed for this save.
            if (auto saved = save_slot(result.slot, before.mode == 5 ? modes_.save_config.save.take_confirmed_comment()
                                                                     : std::nullopt);
                !saved) {
                frame_warnings_.push_back(FrameWarning{StepCode::Save, result.slot, std::move(saved.error())});
            }
            change_mode(return_target(), platform, true);
            break;
        case StepCode::ResumeScript:
            CORVALE_TRY_VOID(run_script(platform));
            break;
        case StepCode::JumpToCase: {
            if (story_vm_.program()) {
                if (auto position = story_vm_.program()->find_case(story_vm_.pc(), result.target.mode)) {
                    story_vm_.set_pc(*position);
                }
            }
            CORVALE_TRY_VOID(run_script(platform));
            break;
        }
        case StepCode::Quit:
            platform.push_event(PlatformEvent{PlatformEvent::Kind::Quit, {}, {}});
            return true;
    }

    if (last) {
        ModeContext ctx = context(platform, frame_ms);
        Mode* current = mode_.mode == kExternalMode ? nullptr : modes_.get_mut(mode_.mode);
        // A frame buffer nothing wrote since the last presentation still holds the noted drawing;
        // when the screen would draw exactly that again, the frame is presented as it stands
        // (with no changed area), and the published text layout, which it would record again,
        // stays as it is.
        const auto overlay_shown = [this] { return debug_.overlay.enabled && debug_.overlay.shown != 0; };
        const bool untouched = framebuffer_.dirty.rects().empty() && !framebuffer_.dirty.is_full() &&
                               framebuffer_.drawn.rects().empty() && !framebuffer_.drawn.is_full();
        const bool same = noted_picture_ && noted_mode_ == mode_ && current != nullptr && untouched &&
                          !overlay_shown() && current->same_picture(ctx);
        if (!same) {
            text_.begin_layout_frame(framebuffer_.width,
                                     static_cast<std::uint32_t>(std::max(framebuffer_.height, 0)));
            if (mode_.mode == kExternalMode) {
                if (modes_.external) modes_.external->draw(mode_.argument, ctx);
            } else if (current != nullptr) {
                current->draw(ctx);
            }
            text_.clear_layout_block();
            text_.publish_layout_capture();
            ScreenOverlay::draw(debug_, framebuffer_);
            noted_picture_ = current != nullptr && !overlay_shown() && current->note_picture(ctx);
            noted_mode_ = mode_;
        }
    }

    update_cursor_picture();
    pacing_.end_frame();

    if (last) {
        // What changed since the last presentation: what drawing code recorded and what the
        // drawing routines wrote.
        const bool whole = framebuffer_.dirty.is_full() || framebuffer_.drawn.is_full();
        present_rects_.clear();
        if (!whole) {
            present_rects_.insert(present_rects_.end(), framebuffer_.dirty.rects().begin(),
                                  framebuffer_.dirty.rects().end());
            present_rects_.insert(present_rects_.end(), framebuffer_.drawn.rects().begin(),
                                  framebuffer_.drawn.rects().end());
        }
        platform.present_changed(framebuffer_.width, static_cast<std::uint32_t>(std::max(framebuffer_.height, 0)),
                                 framebuffer_.pixels, present_rects_, whole);
        framebuffer_.presented();
    }
    if (counters_.frame_count != UINT64_MAX) ++counters_.frame_count;
    return false;
}

std::string FrameWarning::message() const {
    if (system_file) return "Failed to write the system file: " + error.display();
    if (results_file) return "Failed to write the results file: " + error.display();
    return std::string(code == StepCode::Save ? "Failed to save slot " : "Failed to load slot ") +
           std::to_string(slot) + ": " + error.display();
}

Status Engine::run_start_script(HostPlatform& platform) {
    if (load_script(config_.start_script)) return run_script(platform);
    if (story_vm_.has_program()) {
        story_vm_.restart();
        return run_script(platform);
    }
    change_mode(ModeId{mode_numbers::kPrintMessage, 0}, platform, false);
    return {};
}

Status Engine::write_system_file(const LocalTime& when) {
    if (system_file_damaged_) {
        const std::string name = SystemData::path(save_naming_, 1, true);
        const std::string kept = CORVALE_TRY(SystemData::keep_damaged(save_storage_, name));
        system_file_damaged_ = false;
        warnings_.push_back("The system file " + name + " could not be read; it was kept as " + kept +
                            " before writing a new one.");
    }
    system_data_.large_variables = 1;
    return SystemData::save(system_data_, save_storage_, save_naming_, TimeBlock::from(when), true);
}

}  // namespace corvale
