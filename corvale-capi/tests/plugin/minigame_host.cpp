// A script opens the mini-game through a user command that the game's command list binds by a
// name and mode pair, the host solves the lights-out board with clicks, and the script goes on
// with the result and the score the screen wrote.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "host_moves.hpp"
#include "plugin_test.hpp"
#include "quick_boot.hpp"

namespace {

using nlohmann::json;
namespace fx = corvale::fixtures;

constexpr std::uint32_t kResultVar = 1;
constexpr std::uint32_t kScoreVar = 2;

class MinigameHost : public PluginTest {
protected:
    void prepare() override {
        write_quick_boot(game);
        game.write_file("spt/var.xtx", fx::list_file({"kind", "mgResult", "mgScore"}));
        // Pairs of a name and a mode: code 0 the card battle, code 1 the mini-game.
        game.write_file("spt/command.xtx", fx::list_file({"cardsystem", "41", "minigame", "40"}));
        game.write_file("init/minigame.xtx",
                        fx::settings_file({{"resultvarname", "mgResult"}, {"scorevarname", "mgScore"}}));
        fx::ScriptAssembler s;
        // A value the screen has to overwrite for the script to take the first branch.
        s.calcu(fx::spt::assign(kResultVar, 9));
        s.usercmd(1, {fx::spt::lone(fx::spt::imm(3))});  // kind 3, lights-out
        s.if_(fx::spt::rpn({fx::spt::var(kResultVar), fx::spt::imm(1), fx::spt::dbl('=')}));
        s.block_open();
        s.print(s.message("Cleared"), 0);
        s.block_close();
        s.else_();
        s.block_open();
        s.print(s.message("Not cleared"), 1);
        s.block_close();
        s.end();
        game.write_file("spt/start.spt", host::story(s));
        root = game.path().string();
        inst = host::create(t, root, R"({"width":64,"height":48,"target_frame_ms":20})");
        ASSERT_NE(inst, nullptr);
        ASSERT_EQ(t->start(inst), 0) << t->last_error(inst);
    }
    void frame() { ASSERT_EQ(t->tick(inst, 0.02), 1) << t->last_error(inst); }
    void click(int x, int y) {
        host::click(t, inst, static_cast<float>(x), static_cast<float>(y));
        frame();
    }
    json document() {
        return host::debug_document(t, inst);
    }
    std::string mode() { return document()["mode_name"].get<std::string>(); }
    // A variable as the document shows it (only variables that are not 0 are listed).
    json variable(const std::string& name, std::uint32_t number) {
        return document()["data"]["sampleNumbers"].value(name + "#" + std::to_string(number), json(0));
    }
    std::string message() {
        return host::message(t, inst);
    }

    std::string root;
};

TEST_F(MinigameHost, ScriptReadsTheOutcomeOfASolvedBoard) {
    for (int i = 0; i < 4; ++i) frame();
    click(10, 10);  // the title's new game starts the script
    for (int i = 0; i < 4 && mode() != "minigame"; ++i) frame();
    ASSERT_EQ(mode(), "minigame");
    EXPECT_EQ(variable("mgResult", kResultVar), 9);

    // The first board an engine deals is the dark board after these twelve presses (column,
    // row), in this order; two of them fall on the same cell and cancel out. Pressing the other
    // ten again darkens every cell. Cells are 8 x 6 pixels on the 64 x 48 screen.
    const std::vector<std::pair<int, int>> deal{{2, 0}, {7, 2}, {7, 4}, {0, 1}, {7, 4}, {7, 6},
                                                {0, 0}, {6, 6}, {0, 3}, {5, 1}, {4, 7}, {5, 5}};
    std::vector<std::pair<int, int>> undo;
    for (const auto& press : deal) {
        if (std::count(deal.begin(), deal.end(), press) == 1) undo.push_back(press);
    }
    ASSERT_EQ(undo.size(), 10u);
    for (std::size_t i = 0; i + 1 < undo.size(); ++i) {
        click(undo[i].first * 8 + 4, undo[i].second * 6 + 3);
        ASSERT_EQ(mode(), "minigame") << "after press " << i;
    }
    EXPECT_EQ(variable("mgResult", kResultVar), 9) << "nothing is written while the game runs";

    // The last press clears the board: with no congratulation time the screen leaves at once and
    // the script runs on.
    click(undo.back().first * 8 + 4, undo.back().second * 6 + 3);
    for (int i = 0; i < 4 && mode() == "minigame"; ++i) frame();
    EXPECT_EQ(mode(), "printmessage");
    EXPECT_EQ(variable("mgResult", kResultVar), 1);
    EXPECT_EQ(variable("mgScore", kScoreVar), 640);  // 10 points for each of the 64 dark cells
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(message(), "Cleared");
}

}  // namespace
