// Running the story script and acting on what it yields.

#include <algorithm>

#include "corvale/archive/namelist.hpp"
#include "corvale/archive/vfs.hpp"
#include "corvale/core/large_pages.hpp"
#include "corvale/engine/engine.hpp"
#include "corvale/script/disasm.hpp"

namespace corvale {

namespace {

// Bounds the yields handled in one run_script call, so a script that keeps yielding without giving
// way to a screen cannot hold the caller forever.
constexpr int kMaxPasses = 2048;
// Callers that can wait at once; a call made with three waiting replaces the running script
// instead of suspending it.
constexpr std::size_t kMaxSavedCalls = 3;

}  // namespace

// Gathers what a script may reach, mostly as references into the engine, so the bridge must not
// outlive the engine or the events vector. Mode and time are values fixed when this is called,
// whereas input and random state are pointers to the live data.
BridgeParts Engine::bridge_parts(HostPlatform& platform, std::vector<PlatformEvent>& events) {
    // A script can replace the stack's pictures; the story's go back when the screen closes.
    if (snapshot_ && snapshot_->pictures.empty()) snapshot_->pictures = effects_.pictures;
    SystemSnapshot snapshot;
    snapshot.mode = mode_.mode;
    snapshot.mode_argument = mode_.argument;
    snapshot.input = &input_;
    snapshot.random_state = &counters_.random_state;
    snapshot.now = vars::date_time_from(platform.clock().now_local());
    snapshot.listen_bgm_mode = music_room_mode_;
    snapshot.listen_bgm_number = music_room_number_;
    return BridgeParts{vfs_,     save_storage_, save_naming_, system_data_,   effects_, framebuffer_,
                       mixer_,   content_,      platform.achievements(), vars_, story_, debug_,
                       user_functions_, events, snapshot,
                       [this](const LocalTime& when) { return write_system_file(when); }};
}

static_assert(vm::VmYield::kLookupLimit == vfs::kMaxNameBytes);

// Replaces the running script with a new one. Nothing of the running script's state is touched
// until the program is ready, so after a failure story_vm_ and script_name_ are as before;
// run_script relies on this for jumps and for calls on a full stack.
Status Engine::load_script(std::string_view name, std::uint64_t long_name) {
    const std::string path = "spt\\" + std::string(name) + ".spt";
    // A length above the text's own means the name was cut short, so no file is looked for. The
    // path adds 8 characters to a name, so a name of 5000 bytes is noted with a length of 5008.
    if (long_name > name.size()) {
        // Reported as a read of the whole name's path would be, by its start and length.
        vfs_.note_long_missing(path, path.size() - name.size() + long_name);
        return fail(EngineError::not_found("script name of " + std::to_string(long_name) + " bytes"));
    }
    // A kept program is used only while its file is unchanged; a file that is gone fails the load.
    const std::optional<std::string> version = vfs_.version(path);
    // Without a version the kept programs are not consulted, and the read below decides whether
    // the load fails.
    vm::ScriptProgramRef shared = version ? scripts_.find(name, *version) : nullptr;
    if (!shared) {
        // Read into the program's own words: a script may be as large as its cap.
        std::vector<std::uint32_t> words;
        const auto size = vfs_.read_into(path, vm::ScriptProgram::kMaxFileBytes, [&words](std::uint64_t bytes) {
            // The size is rounded up to whole words and the words start at zero: 10 bytes take 3
            // words, the last two bytes staying zero. The span still covers only the 10 bytes of
            // the file.
            large_pages::assign(words, static_cast<std::size_t>((bytes + 3) / 4), 0u);
            return std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(words.data()), static_cast<std::size_t>(bytes));
        });
        if (!size) return fail(std::move(size.error()));
        auto program = vm::ScriptProgram::load_words(std::move(words), *size,
                                                     static_cast<std::uint32_t>(config_.script_params[0]),
                                                     static_cast<std::uint32_t>(config_.script_params[1]),
                                                     static_cast<std::uint32_t>(config_.script_params[2]));
        if (!program) return fail(std::move(program.error()));
        // A table the program brings itself wins over the engine's. It has to be set here, because
        // the program is shared as const from the next line on.
        if (program->decode_table().empty() && !sjis_ext_.empty()) program->set_decode_table(sjis_ext_);
        shared = std::make_shared<const vm::ScriptProgram>(std::move(*program));
        if (version) scripts_.insert(name, *version, shared, *size);
    }
    script_name_ = std::string(name);
    // A name missing from the index gives position 0; that alone does not fail the load.
    const std::uint64_t position =
        script_index_
            .find(name, token_text(script_names_))
            .value_or(0);
    // The slot is the number of waiting callers: 0 for a script with none, 3 with a full stack. A
    // caller must therefore be pushed before its callee is loaded.
    story_.script_numbers[std::min<std::size_t>(script_stack_.size(), 3)] = position;
    story_vm_ = vm::ScriptVm(std::move(shared));
    // The limits belong to the machine, not the program, so each new one has to be given them
    // again.
    story_vm_.set_step_limit(config_.script_step_limit);
    story_vm_.set_work_limit(config_.script_work_limit);
    return {};
}

// Brings back the last suspended caller with its own machine, so it goes on after its call. The
// stack must not be empty, and the script now running is discarded.
void Engine::pop_call() {
    SavedCall call = std::move(script_stack_.back());
    script_stack_.pop_back();
    story_vm_ = std::move(call.vm);
    script_name_ = std::move(call.script_name);
    story_.suspended_scripts = script_stack_.size();
}

void Engine::deliver_mode_commands(HostPlatform& platform) {
    if (story_.mode_commands.empty()) return;
    // The list is emptied before delivery, so a command queued by a screen while it handles one
    // waits for the next delivery and does not change the vector being walked.
    std::vector<ModeRequest> commands = std::exchange(story_.mode_commands, {});
    ModeContext ctx = context(platform, 0);
    for (const ModeRequest& command : commands) {
        if (command.mode.mode == kExternalMode) {
            if (modes_.external) modes_.external->apply_command(command.mode.argument, command.kind, command.arguments, ctx);
        } else if (Mode* screen = modes_.get_mut(command.mode.mode)) {
            screen->apply_command(command.kind, command.arguments, ctx);
        }
    }
}

// Adds the script's state to an error's text. The pc shown and the listing come from the error's
// position, while depth and stack size are read now, so this must run before the stack or the
// machine changes.
void Engine::add_script_context(EngineError& error) const {
    std::string script = script_name_;
    // Only the part after the last slash is shown: a/b becomes b.
    if (const auto slash = script.rfind('/'); slash != std::string::npos) script = script.substr(slash + 1);
    const std::int32_t number = mode_external_number(mode_, mode_.mode);
    std::string context = " [script=" + script + " mode=" + std::string(mode_display_name(mode_.mode)) + "(" +
                          std::to_string(number) + ") pc=" + std::to_string(error.position()) +
                          " sp=" + std::to_string(story_vm_.depth()) +
                          " script_stack=" + std::to_string(script_stack_.size());
    std::vector<std::string> listing;
    if (story_vm_.program()) listing = disasm::window(*story_vm_.program(), error.position(), 5);
    if (!listing.empty()) {
        context += " disasm: ";
        for (std::size_t i = 0; i < listing.size(); ++i) {
            if (i != 0) context += " | ";
            context += listing[i];
        }
    }
    error.set_text(error.text() + context + "]");
}

// Runs the story script until a screen has to take over. Yields that need no screen are handled
// and the loop goes on; the others set the new mode and return. The machine keeps its place, so
// the next call resumes after the yield.
Status Engine::run_script(HostPlatform& platform) {
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        std::vector<PlatformEvent> events;
        Result<vm::VmYield> ran = [&] {
            // Built anew on each pass, since handling a yield can change the mode and the clock
            // moves on. Its scope ends with the run, before the collected events are passed on.
            ScriptBridge bridge(bridge_parts(platform, events));
            return story_vm_.run(bridge);
        }();
        if (!ran) {
            EngineError error = std::move(ran.error());
            if (error.kind() == EngineError::Kind::Script) add_script_context(error);
            return fail(std::move(error));
        }
        for (PlatformEvent& event : events) platform.push_event(std::move(event));
        // Commands the script queued for a screen are delivered before the yield is acted on, so a
        // screen about to be entered already has them.
        deliver_mode_commands(platform);

        const vm::VmYield& yield = *ran;
        PrintMessageMode& message = modes_.core.print_message;
        if (const auto* print = yield.get<vm::VmYield::Print>()) {
            // The story is drawing its own screen again, so an older snapshot must not be restored
            // over it later. The draw and overlap yields drop it for the same reason.
            snapshot_.reset();
            back_script_.reset();
            std::string text = story_vm_.program() ? story_vm_.program()->message(print->message_index) : std::string();
            ModeContext ctx = context(platform, 0);
            message.start_message(print->kind, std::move(text), print->message_id, ctx);
            // Set directly, without change_mode, so no leave, enter, return target or screen music
            // is involved. Marking it entered lets the next change_mode call leave on this screen.
            mode_ = ModeId{mode_numbers::kPrintMessage, 0};
            mode_entered_ = true;
            return {};
        }
        if (const auto* draw = yield.get<vm::VmYield::Draw>()) {
            snapshot_.reset();
            back_script_.reset();
            message.start_draw(draw->frames);
            // A wait hands over to the draw mode, while 0 frames draws at once and lets the script
            // go on in this same call.
            if (draw->frames != 0) {
                mode_ = ModeId{mode_numbers::kDraw, 0};
                mode_entered_ = true;
                return {};
            }
            ModeContext ctx = context(platform, 0);
            message.draw(ctx);
            continue;
        }
        if (const auto* overrap = yield.get<vm::VmYield::Overrap>()) {
            snapshot_.reset();
            back_script_.reset();
            // With both flags set the overlap is passed over: no grab, no drawing, no change of
            // mode.
            if (story_.flags[StoryState::kSkipOn] == 1 && story_.flags[StoryState::kSkipping] != 0) continue;
            // The old screen is the script's own grab when it prepared one for this overlap,
            // else the frame as it stood; the new one is every layer drawn.
            if (!effects_.transition_prepared) effects_.transition_old = stack::grab(framebuffer_);
            effects_.transition_prepared = false;
            // Drawing overwrites the frame buffer, so the old screen has to be grabbed before this
            // line and the new one after it.
            effects_.draw_range(framebuffer_, 0, static_cast<std::int32_t>(effects_.layer_count()));
            effects_.transition_new = stack::grab(framebuffer_);
            const auto& words = overrap->words;
            // Missing words fall back one by one: no words give 0 and 20, a single 3 gives 3 and
            // 20, and 3 with 40 is used as it stands.
            modes_.core.print_overrap.start(words.empty() ? 0 : words[0], words.size() >= 2 ? words[1] : 20);
            change_mode(ModeId{mode_numbers::kPrintOverrap, 0}, platform, false);
            return {};
        }
        if (auto* select = std::get_if<vm::VmYield::Select>(&ran->value)) {
            // The screen reads a text through the program when it shows it: a selection costs
            // its string numbers, however long or repeated the texts.
            ChoiceTexts choices;
            ChoiceTexts extras;
            if (const auto& program = story_vm_.program()) {
                choices = ChoiceTexts(program, std::move(select->choices));
                extras = ChoiceTexts(program, std::move(select->extras));
            }
            story_.selection_number = select->selection_number;
            story_.flags[StoryState::kWindowShown] = 0;
            // The selection is set before the change of mode because change_mode enters the screen
            // at once.
            modes_.core.select_message.set_selection(
                std::move(choices), std::move(extras),
                {select->time_limit, select->default_choice, select->extra_value, select->selection_number},
                select->selection_number, framebuffer_.width);
            change_mode(ModeId{mode_numbers::kSelectMessage, 0}, platform, false);
            return {};
        }
        if (const auto* command = yield.get<vm::VmYield::UserCommand>()) {
            story_.clear_fast_forward();
            const auto target = ext_modes_.screen(static_cast<std::int32_t>(command->code));
            // A code with no screen is ignored and the script runs on, though fast forward has
            // been cleared by then.
            if (!target) continue;
            ModeContext ctx = context(platform, 0);
            if (target->mode == kExternalMode) {
                if (modes_.external) modes_.external->call_with_args(target->argument, command->arguments, ctx);
            } else if (Mode* screen = modes_.get_mut(target->mode)) {
                // change_mode sets this flag too, but only just before it enters the screen, and
                // the arguments are handed over earlier than that.
                screen->set_called_from_script(true);
                screen->call_with_args(command->arguments, ctx);
            }
            change_mode(*target, platform, false, true);
            return {};
        }
        const std::string* call_name = nullptr;
        std::uint64_t long_name = 0;
        if (const auto* s = yield.get<vm::VmYield::Script>()) {
            call_name = &s->name;
            long_name = s->long_name;
        }
        if (const auto* s = yield.get<vm::VmYield::SubScript>()) {
            call_name = &s->name;
            long_name = s->long_name;
        }
        if (call_name != nullptr) {
            const std::string name = *call_name;
            // With the stack full the call replaces the running script; a failed load must then
            // leave that script running, not bring back a caller suspended by an earlier call.
            const bool pushed = script_stack_.size() < kMaxSavedCalls;
            if (pushed) {
                // The caller is moved away whole and an empty machine takes its place, so a failed
                // load has something to discard when pop_call brings the caller back.
                script_stack_.push_back(SavedCall{std::move(story_vm_), std::move(script_name_)});
                story_.suspended_scripts = script_stack_.size();
                story_vm_ = vm::ScriptVm();
                script_name_.clear();
            }
            // A failed load is not passed on as an error: the call ends with success, and the next
            // one resumes the script after the command that failed.
            if (!load_script(name, long_name)) {
                if (pushed) pop_call();
                return {};
            }
            continue;
        }
        if (const auto* jump = yield.get<vm::VmYield::ScriptJump>()) {
            // A jump saves no caller but leaves the stack alone, so when the new script ends,
            // control goes to whoever called the one that jumped.
            if (!load_script(jump->name, jump->long_name)) return {};
            continue;
        }
        if (yield.is<vm::VmYield::End>() || yield.is<vm::VmYield::Exit>() || yield.is<vm::VmYield::Next>()) {
            // Ending a called script only returns to its caller. With no caller left the story is
            // over, the end is counted and the title comes up.
            if (!script_stack_.empty()) {
                pop_call();
                continue;
            }
            // The count stays at its maximum instead of wrapping round to 0.
            if (counters_.end_count != UINT64_MAX) ++counters_.end_count;
            change_mode(ModeId{mode_numbers::kTitle, 0}, platform, false);
            return {};
        }
        // ENDFILM, ENDKOMA and the ENDIF marker: nothing to do.
    }
    // The passes are used up without a screen taking over. This is no error: the script carries on
    // from here at the next call.
    return {};
}

}  // namespace corvale
