// A fixture game played through the exported entry table, as a host plays it, with the
// engine-state and debug documents checked key by key at each step.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "host_moves.hpp"
#include "plugin_test.hpp"
#include "quick_boot.hpp"

namespace {

using nlohmann::json;

// Comparing whole key sets makes a test fail on an added key as well as on a lost one.
std::set<std::string> keys_of(const json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.insert(key);
    return keys;
}

// The fixture writes a short branching story and starts it at once, so a test begins with a
// running instance. Every click goes to the same point, (10, 10); the title and choice settings
// are laid out so that this point hits the title's button, advances messages and picks the first
// choice.
class StoryHost : public PluginTest {
protected:
    void prepare() override {
        write_quick_boot(game);
        // The choices where the host's clicks land on the small screen.
        game.write_file("init/selectmessage.xtx",
                        corvale::fixtures::settings_file(
                            {{"messagePrintX", "0"}, {"messagePrintY", "0"}, {"cursorSizeX", "64"}}));
        corvale::fixtures::ScriptAssembler s;
        s.print(s.message("First"), 0);
        s.print(s.message("Second"), 1);
        // The cases in the block count the choices from 1, so "Left" runs case 1. A case does not
        // run on into the next: after "Went left" the story ends without showing "Went right".
        s.select({s.string("Left"), s.string("Right")});
        s.block_open();
        s.case_(1);
        s.print(s.message("Went left"), 2);
        s.case_(2);
        s.print(s.message("Went right"), 3);
        s.block_close();
        s.end();
        game.write_file("spt/start.spt", host::story(s));
        const std::string root = game.path().string();
        inst = host::create(t, root, R"({"width":64,"height":48,"target_frame_ms":20})");
        ASSERT_NE(inst, nullptr);
        ASSERT_EQ(t->start(inst), 0) << t->last_error(inst);
    }

    // One engine frame per tick.
    void frame() { ASSERT_EQ(t->tick(inst, 0.02), 1) << t->last_error(inst); }
    // The input is only queued up for the engine by the first call; the frame after it lets the
    // story react before the test looks.
    void click() {
        host::click(t, inst, 10, 10);
        frame();
    }
    // Gives a null value when the host gets no text, so a caller can check is_object() before
    // looking up keys. The comparison with dump() relies on json keeping object keys in sorted
    // order and writing no spaces by default.
    json document() {
        const std::string text = host::debug_text(t, inst);
        if (text.empty()) return nullptr;
        // Compact, keys sorted: writing the parsed document again gives the same text.
        const json doc = json::parse(text);
        EXPECT_EQ(doc.dump(), text);
        return doc;
    }
    // The "|" passed here shows up in front of the text, which is why the expected messages read
    // "|First" and not "First".
    std::string message() {
        return host::message(t, inst, "|");
    }

};

TEST_F(StoryHost, DocumentsDescribeEachStep) {
    // Start ran the logo's first frame; two more, the opening's and the title's; a click on the
    // title's button starts the script, and two more frames type "First" out.
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(document()["mode_name"], "title");
    EXPECT_EQ(document()["engineSpecific"]["titleMenuCount"], 1);
    click();
    // The click's own frame has started the message but not finished it; the two frames below do.
    EXPECT_EQ(document()["engineSpecific"]["messageTextComplete"], false);
    frame();
    frame();
    json doc = document();
    // Stops the test here if there is no document, since the lookups below need an object.
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(keys_of(doc), (std::set<std::string>{"abiVersion", "audio_frames", "auto_mode", "capture", "data",
                                                   "display_fps_limit", "engine", "engineId", "engineSpecific",
                                                   "engineVersion", "error_count", "execution", "faultContext",
                                                   "fps_measured", "frames", "io", "last_error", "media", "mode",
                                                   "mode_name", "native_frame_ms", "save_generation", "schema",
                                                   "script", "skip_mode", "vm_steps", "warning_count"}));
    EXPECT_EQ(doc["schema"], "plumvane.engine_state.v1");
    EXPECT_EQ(doc["engineId"], "corvale");
    EXPECT_EQ(doc["engineVersion"], "0.1.0");
    EXPECT_EQ(doc["abiVersion"], 1);
    EXPECT_EQ(doc["engine"], "corvale");
    EXPECT_EQ(doc["script"], "start");
    // The mode appears as a number and as a name, and the two must agree: 10 is printmessage here,
    // 9 selectmessage and 4 title further down.
    EXPECT_EQ(doc["mode"], 10);
    EXPECT_EQ(doc["mode_name"], "printmessage");
    // One frame from start, four before the click, one in the click and two after it make 8. An
    // extra frame anywhere above changes this number, the execution frameCount and engine_frames
    // in the state below.
    EXPECT_EQ(doc["frames"], 8);
    EXPECT_EQ(doc["native_frame_ms"], 20);

    // This reference and those like it below point into doc. They must not be used after doc is
    // assigned again further down.
    const json& capture = doc["capture"];
    EXPECT_EQ(keys_of(capture), (std::set<std::string>{"safepoint", "status", "timestampMs", "truncated"}));
    EXPECT_EQ(capture["status"], "ok");
    EXPECT_EQ(capture["safepoint"], "tick_boundary");
    EXPECT_EQ(capture["truncated"], false);
    // The lower bound only tells a wall clock in milliseconds since 1970 from one in seconds or
    // one counted from the start of the run, both of which would be far smaller.
    EXPECT_GT(capture["timestampMs"].get<std::uint64_t>(), 1'600'000'000'000u);

    const json& execution = doc["execution"];
    EXPECT_EQ(keys_of(execution),
              (std::set<std::string>{"activeLabel", "activeScript", "callStack", "frameCount", "lineNumber", "phase",
                                     "programCounter", "recentOps", "stepCount", "waitState"}));
    EXPECT_EQ(execution["phase"], "running");
    EXPECT_EQ(execution["frameCount"], 8);
    EXPECT_EQ(execution["activeScript"], "start");
    EXPECT_EQ(execution["activeLabel"], "printmessage");
    EXPECT_EQ(execution["lineNumber"], 0);
    EXPECT_TRUE(execution["waitState"].is_null());
    EXPECT_EQ(execution["callStack"], json::array());
    // An assertion that ends the test, because indexing an empty constant array with [0] is
    // undefined.
    ASSERT_FALSE(execution["recentOps"].empty());
    EXPECT_EQ(keys_of(execution["recentOps"][0]), (std::set<std::string>{"line", "op", "pc", "script"}));
    EXPECT_GT(execution["programCounter"].get<std::uint64_t>(), 32u);

    const json& data = doc["data"];
    EXPECT_EQ(keys_of(data), (std::set<std::string>{"bankDigests", "flagCount", "nonZeroFlagCount", "numericVarCount",
                                                    "redactionPolicy", "sampleNumbers", "sampleSwitches",
                                                    "stringVarCount"}));
    EXPECT_EQ(data["redactionPolicy"], "safe_primitives_only");
    EXPECT_EQ(data["numericVarCount"], 2224);
    // Variables that are 0 are left out of the sample, and this story sets none, so the object is
    // empty but still present.
    EXPECT_EQ(data["sampleNumbers"], json::object());
    EXPECT_EQ(data["sampleSwitches"], json::object());
    // Only the length is checked, so the digest's value may change with the variables. A 64-bit
    // value takes 16 hexadecimal digits, which leaves two characters for a prefix.
    EXPECT_EQ(data["bankDigests"]["vars_fnv1a64"].get<std::string>().size(), 18u);

    const json& media = doc["media"];
    EXPECT_EQ(keys_of(media), (std::set<std::string>{"activeLayers", "audioVoicesLoaded", "audioVoicesPlaying",
                                                     "choiceCount", "loadedTextures", "logicalHeight", "logicalWidth",
                                                     "moviePlaying", "renderer"}));
    EXPECT_EQ(media["logicalWidth"], 64);
    EXPECT_EQ(media["logicalHeight"], 48);
    EXPECT_EQ(media["renderer"], "software");
    EXPECT_EQ(media["moviePlaying"], false);
    EXPECT_EQ(media["choiceCount"], 0);

    const json& io = doc["io"];
    EXPECT_EQ(io["encoding"], "cp932");
    EXPECT_EQ(io["compatibilityProfile"], "var_type_1");
    // The fixture game is plain files in a folder, with no archive among them.
    EXPECT_EQ(io["mountedArchives"], json::array({"loose"}));
    // Only the type is checked: a small game may well lack files the engine looks for, so the list
    // need not be empty.
    EXPECT_TRUE(io["missingResources"].is_array());

    const json& fault = doc["faultContext"];
    // Without an error the fields are present and null, not left out.
    EXPECT_TRUE(fault["lastErrorCode"].is_null());
    EXPECT_TRUE(fault["lastErrorMessage"].is_null());
    EXPECT_EQ(fault["unimplementedOps"], json::object());
    EXPECT_FALSE(fault["recentLogs"].empty());

    const json& engine = doc["engineSpecific"];
    // The engine's own entries and the ones the runtime adds share one flat object, so a new name
    // on either side has to be added here and must not clash with the other's.
    const std::set<std::string> engine_keys = {
        "audio", "backlogCount", "cannotClick", "cannotSkip", "choiceCount", "codecErrorLevel", "codecErrorRunMode",
        "debugMessages", "disasmWindow", "drawRemaining", "effectLayers", "layerOffMask", "messageTextComplete",
        "mode", "modeName", "namedNonZeroVars", "nonZeroVarCount", "pc", "scriptEndCount", "scriptStack",
        "skipMode", "stackPointer", "titleMenuCount",
        // the runtime's own
        "audioFrames", "displayFpsLimit", "errorCount", "fpsMeasured", "frameGeneration", "nativeFrameMs",
        "recentLineSerial", "saveGeneration", "vmSteps", "warningCount"};
    EXPECT_EQ(keys_of(engine), engine_keys);
    EXPECT_EQ(engine["mode"], 10);
    EXPECT_EQ(engine["modeName"], "printmessage");
    // The same position is reported in two places of one document, so they are compared with each
    // other and not with a fixed number that would move with the script's layout.
    EXPECT_EQ(engine["pc"], execution["programCounter"]);
    EXPECT_EQ(engine["stackPointer"], 0);
    EXPECT_EQ(engine["scriptStack"], json::array());
    EXPECT_EQ(engine["scriptEndCount"], 0);
    EXPECT_EQ(engine["backlogCount"], 1);
    EXPECT_EQ(engine["messageTextComplete"], true);
    EXPECT_EQ(engine["skipMode"], false);
    EXPECT_EQ(engine["codecErrorLevel"], 4);
    // The story plays no music, and -1 stands for that.
    EXPECT_EQ(engine["audio"]["lastMusicNumber"], -1);
    EXPECT_EQ(engine["audio"]["musicPlaying"], false);
    EXPECT_FALSE(engine["disasmWindow"].empty());
    EXPECT_EQ(message(), "|First");

    // Zeroed first, so that a field the call leaves alone reads 0 and fails its check.
    PvInstanceState state{};
    t->get_state(inst, &state);
    EXPECT_EQ(state.size, 40u);
    EXPECT_EQ(state.running, 1);
    EXPECT_EQ(state.flags, 8);
    EXPECT_EQ(state.width, 64);
    EXPECT_EQ(state.engine_frames, 8u);

    click();
    EXPECT_EQ(message(), "|Second");
    EXPECT_EQ(document()["engineSpecific"]["backlogCount"], 2);
    click();  // shows the rest of the message at once
    // Now that "Second" is complete, this click moves on to the choice.
    click();
    doc = document();
    EXPECT_EQ(doc["mode"], 9);
    EXPECT_EQ(doc["mode_name"], "selectmessage");
    // The count was 0 during the message and is reported both under media and under
    // engineSpecific.
    EXPECT_EQ(doc["media"]["choiceCount"], 2);
    EXPECT_EQ(doc["engineSpecific"]["choiceCount"], 2);
    click();  // the first choice
    EXPECT_EQ(message(), "|Went left");
    doc = document();
    // Three messages have been shown, yet the count went from 2 to 4: the choice takes an entry of
    // its own.
    EXPECT_EQ(doc["engineSpecific"]["backlogCount"], 4);
    click();  // shows the rest of the message at once
    EXPECT_EQ(document()["engineSpecific"]["messageTextComplete"], true);
    click();  // the end of the story: the title
    doc = document();
    // The count was 0 while the story ran; reaching its end raises it to 1 and brings the title
    // back.
    EXPECT_EQ(doc["engineSpecific"]["scriptEndCount"], 1);
    EXPECT_EQ(doc["mode_name"], "title");
    EXPECT_EQ(doc["mode"], 4);

    // Skip mode on through the runtime command shows in both documents.
    ASSERT_EQ(t->command(inst, 20, 1, nullptr), 0);
    // No frame runs after the command, so the document has to show the new mode without waiting
    // for a tick.
    EXPECT_EQ(document()["engineSpecific"]["skipMode"], true);
}

}  // namespace
