#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "corvale/audio/mixer.hpp"
#include "corvale/engine/backlog.hpp"
#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/engine/modes/save_config_modes.hpp"
#include "corvale/save/slot.hpp"
#include "screen_rig.hpp"
#include "key_codes.hpp"

namespace corvale {
namespace {

using testing::keys;
using testing::left_click;
using testing::pointer_at;
using testing::right_click;
using testing::ScreenRig;
using testing::wheel;

using namespace testing::key_codes;

SaveConfigModes& screens(ScreenRig& rig) { return rig.engine->modes().save_config; }

// The centre of listed slot i on the default page (two columns, list style, built-in header).
InputSnapshot click_slot(std::size_t i) {
    const auto column = static_cast<std::int32_t>(i % 2);
    const auto row = static_cast<std::int32_t>(i / 2);
    return left_click(40 + 370 * column + 20, 84 + 94 * row + 20);
}

StepResult step(Mode& mode, ScreenRig& rig, InputSnapshot in = {}) {
    ModeContext ctx = rig.ctx(std::move(in));
    return mode.step(ctx);
}

void enter(Mode& mode, ScreenRig& rig) {
    ModeContext ctx = rig.ctx();
    mode.enter(ctx);
}

StepResult loaded(std::uint64_t slot) {
    StepResult r = StepResult::slot_action(StepCode::Load, slot);
    r.system_sound = 0;
    return r;
}

TEST(LoadScreen, ListsSlotsAndLoadsAPresentOne) {
    ScreenRig rig;
    rig.build();
    ASSERT_TRUE(rig.engine->save_slot(3).has_value());
    // A slot file that exists but does not decode lists as absent and cannot be loaded.
    rig.game.saves().write_file("sav/data5.sav", std::string_view("not a save"));
    LoadMode& load = screens(rig).load;
    enter(load, rig);
    const SlotPage& page = load.page();
    ASSERT_EQ(page.entries.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(page.entries[i].slot, i);
        EXPECT_EQ(page.entries[i].present, i == 3) << i;
    }
    EXPECT_FALSE(page.entries[3].date.empty());
    EXPECT_TRUE(page.entries[3].thumbnail.has_value());

    EXPECT_EQ(step(load, rig, click_slot(5)).system_sound, 1);
    EXPECT_EQ(step(load, rig, click_slot(0)).system_sound, 1);
    // Without the warning a click loads at once, with the slot number (not the number + 1).
    EXPECT_EQ(step(load, rig, click_slot(3)), loaded(3));
}

// The screens re-list into the page they show, reusing its thumbnails' memory; what they list
// is what a fresh listing gives, whatever the entries held before: slots saved over, removed or
// damaged in between, and a tab with one slot between two of ten.
TEST(LoadScreen, RelistingIntoThePageMatchesAFreshListing) {
    ScreenRig rig;
    rig.build();
    Framebuffer& fb = rig.engine->framebuffer();
    auto save_in = [&](std::uint64_t slot, std::uint32_t colour) {
        fb.fill_rect(0, 0, fb.signed_width(), fb.height, colour);
        ASSERT_TRUE(rig.engine->save_slot(slot, "slot " + std::to_string(slot) + " in " + std::to_string(colour)));
    };
    const SaveStorage& storage = rig.engine->save_storage();
    const SaveNaming& naming = rig.engine->save_naming();
    const SlotScreenConfig config;
    SlotPage page;
    auto relist_matches_fresh = [&](const char* when) {
        save_config_modes::list_slots_into(page.entries, config, page, storage, naming);
        const std::vector<SlotEntry> fresh = save_config_modes::list_slots(config, page, storage, naming);
        ASSERT_EQ(page.entries.size(), fresh.size()) << when;
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            const SlotEntry& got = page.entries[i];
            const SlotEntry& want = fresh[i];
            EXPECT_EQ(got.slot, want.slot) << when;
            EXPECT_EQ(got.present, want.present) << when << ", slot " << want.slot;
            EXPECT_EQ(got.date, want.date) << when;
            EXPECT_EQ(got.comment, want.comment) << when;
            ASSERT_EQ(got.thumbnail.has_value(), want.thumbnail.has_value()) << when << ", slot " << want.slot;
            if (want.thumbnail) {
                EXPECT_EQ(got.thumbnail->pixels, want.thumbnail->pixels) << when << ", slot " << want.slot;
            }
        }
    };

    save_in(1, 0x102030);
    save_in(3, 0x405060);
    save_in(4, 0x708090);
    relist_matches_fresh("first listing");
    ASSERT_TRUE(page.entries[3].thumbnail.has_value());

    ASSERT_TRUE(storage.remove(GameSave::path(naming, 3)));
    rig.game.saves().write_file("sav/data4.sav", std::string_view("not a save"));
    save_in(1, 0xA0B0C0);
    save_in(6, 0xD0E0F0);
    relist_matches_fresh("after the folder changed");
    EXPECT_EQ(page.entries[1].thumbnail->pixels.front(), 0xA0B0C0u);
    EXPECT_FALSE(page.entries[4].present);

    page.tab = 1;
    save_in(100, 0x0F0E0D);
    relist_matches_fresh("quick tab");
    page.tab = 0;
    relist_matches_fresh("back on the first page");
}

// The listed date is the slot's stored values, each zero-padded to its width, a negative one
// shown with its sign rather than made 0; a year below 1 shows no date.
TEST(LoadScreen, SlotDateShowsTheStoredValues) {
    struct Case {
        std::array<std::int32_t, 5> stamp;  // year, month, day, hour, minute
        const char* date;
    };
    const Case cases[] = {
        {{2026, 3, 4, 5, 6}, "2026/03/04 05:06"},
        {{2026, -5, 4, -12, 0}, "2026/-5/04 -12:00"},
        {{12, 0, -1, 23, -2147483647 - 1}, "0012/00/-1 23:-2147483648"},
        {{0, 3, 4, 5, 6}, ""},
        {{-3, 3, 4, 5, 6}, ""},
    };
    ScreenRig rig;
    rig.build();
    const SlotScreenConfig config;
    SlotPage page;
    for (const Case& c : cases) {
        GameSave save;
        TimeBlock& t = save.status.saved_at;
        t.words[0] = c.stamp[0];
        t.words[1] = c.stamp[1];
        t.words[2] = c.stamp[2];
        t.words[4] = c.stamp[3];
        t.words[5] = c.stamp[4];
        rig.game.saves().write_file("sav/data2.sav", GameSave::write(save));
        const std::vector<SlotEntry> entries =
            save_config_modes::list_slots(config, page, rig.engine->save_storage(), rig.engine->save_naming());
        ASSERT_TRUE(entries.at(2).present);
        EXPECT_EQ(entries[2].date, c.date);
    }
}

TEST(LoadScreen, WarningQuestionAndEscTwice) {
    ScreenRig rig;
    rig.game.settings("init/load.xtx", {{"warningFlag", "1"}});
    rig.build();
    ASSERT_TRUE(rig.engine->save_slot(1).has_value());
    LoadMode& load = screens(rig).load;
    enter(load, rig);
    EXPECT_EQ(step(load, rig, click_slot(1)).code, StepCode::Stay);
    EXPECT_TRUE(load.page().question_open);
    // The first Esc closes only the question, the second leaves.
    EXPECT_EQ(step(load, rig, keys({kEsc})).code, StepCode::Stay);
    EXPECT_FALSE(load.page().question_open);
    const StepResult back = step(load, rig, keys({kEsc}));
    EXPECT_EQ(back.code, StepCode::ChangeMode);
    EXPECT_EQ(back.system_sound, 1);

    step(load, rig, click_slot(1));
    EXPECT_EQ(step(load, rig, keys({kEnter})), loaded(1));
}

TEST(LoadScreen, CursorKeysPagesAndTabs) {
    ScreenRig rig;
    rig.game.settings("init/load.xtx", {{"quickSaveSlot", "-3"}, {"autoSaveCount", "0"}});
    rig.build();
    LoadMode& load = screens(rig).load;
    enter(load, rig);
    step(load, rig, keys({kDown}));
    EXPECT_EQ(load.page().cursor, 1u);
    enter(load, rig);
    step(load, rig, keys({kUp}));
    EXPECT_EQ(load.page().cursor, 9u);

    EXPECT_EQ(step(load, rig, keys({kLeft})).system_sound, 4);
    EXPECT_EQ(load.page().page, 9u);
    EXPECT_EQ(load.page().entries.front().slot, 90u);
    step(load, rig, wheel(-1));
    EXPECT_EQ(load.page().page, 0u);

    // The QUICK tab lists slot 0 (a negative quick slot), AUTO one slot; paging keys do nothing there.
    step(load, rig, left_click(150, 50));
    ASSERT_EQ(load.page().entries.size(), 1u);
    EXPECT_EQ(load.page().entries[0].slot, 0u);
    EXPECT_FALSE(load.page().entries[0].present);
    step(load, rig, left_click(250, 50));
    EXPECT_EQ(load.page().entries.size(), 1u);
    EXPECT_EQ(load.page().entries[0].slot, 101u);
    step(load, rig, keys({kLeft}));
    EXPECT_EQ(load.page().page, 0u);
}

// Columns and rows come from the settings: a hostile count is capped at 32 each, and slot
// numbers of far pages are formed in 64 bits.
TEST(LoadScreen, HostileGridSettingsAreBounded) {
    ScreenRig rig;
    rig.game.settings("init/load.xtx", {{"blockNumberX", "2000000000"}, {"blockNumberY", "100000"},
                                        {"pageMax", "2147483647"}, {"nextX", "-5"}, {"printX", "-2147483648"}});
    rig.build();
    LoadMode& load = screens(rig).load;
    enter(load, rig);
    EXPECT_EQ(load.config().columns, 32);
    EXPECT_EQ(load.config().rows, 32);
    EXPECT_EQ(load.page().entries.size(), 1024u);
    step(load, rig, keys({kLeft}));
    EXPECT_EQ(load.page().entries.front().slot, std::uint64_t{2147483646} * 1024);
    EXPECT_EQ(load.page().entries.back().slot, std::uint64_t{2147483646} * 1024 + 1023);
    ModeContext ctx = rig.ctx(pointer_at(10, 10));
    load.draw(ctx);
}

TEST(LoadScreen, BlockSizeRules) {
    const std::pair<fixtures::SettingsPairs, std::int32_t> cases[] = {
        {{{"sizeX", "5"}}, 16},
        {{{"nextX", "20"}}, 16},
        {{{"nextX", "100"}}, 92},
        {{{"sizeX", "200"}, {"nextX", "100"}}, 96},
        {{}, 350},
    };
    for (const auto& [settings, width] : cases) {
        ScreenRig rig;
        rig.game.settings("init/load.xtx", settings);
        rig.build();
        LoadMode& load = screens(rig).load;
        enter(load, rig);
        EXPECT_EQ(load.config().block_width, width) << settings.size();
    }
}

TEST(SaveScreen, OverwriteQuestionCommentAndAutoTab) {
    ScreenRig rig;
    rig.game.settings("init/save.xtx", {{"commentInputFlag", "1"}});
    rig.build();
    ASSERT_TRUE(rig.engine->save_slot(0).has_value());
    SaveMode& save = screens(rig).save;
    enter(save, rig);

    // A present slot asks first (the warning is on by default), then opens the comment box.
    step(save, rig, click_slot(0));
    ASSERT_TRUE(save.page().question_open);
    ModeContext ctx = rig.ctx();
    save.draw(ctx);
    step(save, rig, keys({kEnter}));
    ASSERT_TRUE(save.comment_open());
    // Esc keeps the screen with nothing saved.
    EXPECT_EQ(step(save, rig, keys({kEsc})).code, StepCode::Stay);
    EXPECT_FALSE(save.comment_open());

    // An absent slot goes straight to the comment box; the typed comment comes with result 6.
    step(save, rig, click_slot(2));
    ASSERT_TRUE(save.comment_open());
    InputSnapshot typed;
    typed.text = "my comment";
    step(save, rig, typed);
    const StepResult saved = step(save, rig, keys({kEnter}));
    EXPECT_EQ(saved.code, StepCode::Save);
    EXPECT_EQ(saved.slot, 2u);
    EXPECT_EQ(save.last_comment(), "my comment");
    ASSERT_TRUE(rig.engine->save_slot(2, save.take_confirmed_comment()).has_value());
    EXPECT_FALSE(save.take_confirmed_comment().has_value());

    // The load screen lists the comment, which the slot keeps in its first long text.
    LoadMode& load = screens(rig).load;
    enter(load, rig);
    EXPECT_EQ(load.page().entries[2].comment, "my comment");
    const GameSave slot = GameSave::load_slot(rig.engine->save_naming(), rig.engine->save_storage(), 2).value();
    EXPECT_EQ(slot.status.texts256[0], "my comment");
    EXPECT_TRUE(slot.status.text32.empty());

    // AUTO refuses both a click and Enter.
    enter(save, rig);
    step(save, rig, left_click(250, 50));
    EXPECT_EQ(step(save, rig, click_slot(0)).system_sound, 1);
    EXPECT_EQ(step(save, rig, keys({kEnter})).system_sound, 1);
    EXPECT_FALSE(save.comment_open());
}

TEST(SaveScreen, WithoutCommentInputAnAbsentSlotSavesAtOnce) {
    ScreenRig rig;
    rig.build();
    SaveMode& save = screens(rig).save;
    enter(save, rig);
    const StepResult r = step(save, rig, click_slot(4));
    EXPECT_EQ(r.code, StepCode::Save);
    EXPECT_EQ(r.slot, 4u);
    EXPECT_EQ(r.system_sound, 0);
}

void push_lines(Backlog& log, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) log.push(BacklogEntry{"line " + std::to_string(i), {}, true, 0xFFFFFF});
}

TEST(BacklogScreen, ScrollingAndWheelExit) {
    ScreenRig rig;
    rig.build();
    BacklogMode& backlog = screens(rig).backlog;
    Backlog& log = rig.engine->backlog();
    push_lines(log, 5);
    enter(backlog, rig);
    for (auto in : {keys({kUp}), keys({kLeft}), wheel(1)}) {
        step(backlog, rig, in);
        EXPECT_EQ(log.scroll, 0u);
    }
    EXPECT_EQ(step(backlog, rig, wheel(-1)).code, StepCode::ChangeMode);

    push_lines(log, 25);  // 30 lines, 12 visible: 18 lines to scroll back
    enter(backlog, rig);
    EXPECT_EQ(backlog.scroll_bar().maximum, 18);
    EXPECT_EQ(backlog.scroll_bar().position, 18);
    step(backlog, rig, keys({kLeft}));
    EXPECT_EQ(log.scroll, 12u);
    step(backlog, rig, keys({kLeft}));
    EXPECT_EQ(log.scroll, 18u);
    EXPECT_EQ(backlog.scroll_bar().position, 0);
    EXPECT_EQ(step(backlog, rig, wheel(-1)).code, StepCode::Stay);
    EXPECT_EQ(log.scroll, 17u);
    ModeContext ctx = rig.ctx();
    backlog.draw(ctx);
}

TEST(BacklogScreen, JumpQuestionLoadsTheSceneSlot) {
    ScreenRig rig;
    rig.build();
    BacklogMode& backlog = screens(rig).backlog;
    Backlog& log = rig.engine->backlog();
    log.push(BacklogEntry{"no slot", {}, true, 0xFFFFFF, true, -1});
    log.push(BacklogEntry{"slot four", {}, true, 0xFFFFFF, true, 4});
    enter(backlog, rig);
    // Line 0 has a jump flag but no slot: nothing happens there.
    EXPECT_EQ(step(backlog, rig, left_click(70, 50)).system_sound, kNoSystemSound);
    EXPECT_FALSE(backlog.question_open());
    step(backlog, rig, left_click(70, 48 + 42 + 2));
    ASSERT_TRUE(backlog.question_open());
    EXPECT_EQ(step(backlog, rig, keys({kEnter})), loaded(4));
}

// The voice button of a line stops every voice and plays the line's voices on their own channels;
// a name that cannot be found is passed over, and a line without voices has no button.
TEST(BacklogScreen, VoiceButtonReplaysTheLinesVoices) {
    ScreenRig rig;
    const std::vector<std::int16_t> samples(22050, 1000);
    rig.game.write("cdvaw/mi/mi001.vaw", fixtures::pcm16_vaw(samples, 1, 22050));
    rig.build();
    BacklogMode& backlog = screens(rig).backlog;
    Backlog& log = rig.engine->backlog();
    log.push(BacklogEntry{"spoken", {"", "mi001", "zz404", ""}, true, 0xFFFFFF});
    log.push(BacklogEntry{"silent", {}, true, 0xFFFFFF});
    VoicePlayer& voice = rig.engine->mixer().voice;
    DecodedSound other;
    other.samples.assign(88200, 0);
    ASSERT_TRUE(voice.set_sound(3, "other", std::move(other)).has_value());
    voice.start(3, true, 0);
    enter(backlog, rig);

    // The second line's voice-button area: no button, nothing stops.
    step(backlog, rig, left_click(BacklogMode::kVoiceX + 5, 48 + 42 + 5));
    EXPECT_EQ(voice.playing_count(), 1u);
    step(backlog, rig, left_click(BacklogMode::kVoiceX + 5, 48 + 5));
    EXPECT_EQ(voice.playing_count(), 1u) << "only the found voice plays";
    EXPECT_TRUE(voice.channels[1].channel.playing);
    EXPECT_EQ(voice.file_names[1], "mi001");
    EXPECT_FALSE(voice.channels[3].channel.playing) << "the other voice stopped";
}

TEST(BacklogScreen, SettingsLimits) {
    ScreenRig rig;
    rig.game.settings("init/backlog.xtx", {{"printY", "10"}, {"nextY", "8"}, {"printX", "0"}, {"printLines", "3"}});
    rig.build();
    BacklogMode& backlog = screens(rig).backlog;
    enter(backlog, rig);
    EXPECT_EQ(rig.engine->backlog().lines_per_page, 3u);
    EXPECT_EQ(backlog.scroll_bar().track_y, 48);
}

InputSnapshot drag_to(std::int32_t x, std::int32_t y) {
    InputSnapshot in = pointer_at(x, y);
    in.buttons_down = InputSnapshot::kButtonLeft;
    return in;
}

const ConfigSliderRow& slider(const ConfigMode& config, std::int32_t id) {
    for (const ConfigSliderRow& row : config.sliders()) {
        if (row.id == id) return row;
    }
    throw std::runtime_error("no slider");
}

TEST(ConfigScreen, LayoutOrigins) {
    for (const auto& [w, h, ox, oy] : {std::tuple{800u, 600u, 20, 22}, std::tuple{1024u, 768u, 132, 106},
                                       std::tuple{640u, 480u, 16, 12}}) {
        ScreenRig rig;
        rig.build(w, h);
        ConfigMode& config = screens(rig).config;
        enter(config, rig);
        EXPECT_EQ(config.origin_x(), ox);
        EXPECT_EQ(config.origin_y(), oy);
    }
}

TEST(ConfigScreen, MasterVolumeDragReachesTheMixerAndTheSystemFile) {
    ScreenRig rig;
    rig.build();
    ConfigMode& config = screens(rig).config;
    enter(config, rig);
    const Slider& master = slider(config, 108).slider;
    EXPECT_EQ(master.value, 90);
    step(config, rig, left_click(master.x + master.width / 2, master.y + 5));
    EXPECT_EQ(rig.system().master_volume(), 50);
    EXPECT_EQ(rig.engine->mixer().volumes[Mixer::kMaster], 50);
    // Dragging to the left end while held.
    step(config, rig, drag_to(master.x - 50, master.y + 5));
    EXPECT_EQ(rig.system().master_volume(), 0);
    EXPECT_EQ(rig.engine->mixer().volumes[Mixer::kMaster], 0);

    // Leaving writes the system file once; a second leave without changes writes nothing.
    const std::filesystem::path file = rig.game.saves().path() / "sav" / "sysfile3.sav";
    EXPECT_EQ(step(config, rig, keys({kEsc})).code, StepCode::ChangeMode);
    ASSERT_TRUE(std::filesystem::exists(file));
    const SystemData written = SystemData::read(rig.engine->save_storage().read("sav/sysfile3.sav").value()).value();
    EXPECT_EQ(written.settings.master_volume, 0);
    std::filesystem::remove(file);
    enter(config, rig);
    step(config, rig, keys({kEsc}));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(ConfigScreen, ChoicesTogglesAndReset) {
    ScreenRig rig;
    rig.build();
    ConfigMode& config = screens(rig).config;
    enter(config, rig);
    const std::int32_t ox = config.origin_x();
    const std::int32_t oy = config.origin_y();
    // "WINDOW" is already selected; "FULL" stores 1.
    step(config, rig, left_click(ox + 506 + 5, oy + 100 + 5));
    EXPECT_FALSE(config.changed());
    step(config, rig, left_click(ox + 626 + 5, oy + 100 + 5));
    EXPECT_EQ(rig.system().settings.screen_mode, 1);
    EXPECT_TRUE(config.changed());

    // "MSG SPEED" dragged past its end stores 4.
    const Slider& speed = slider(config, 105).slider;
    step(config, rig, left_click(speed.x + 1, speed.y + 2));
    step(config, rig, drag_to(speed.x + speed.width + 40, speed.y + 2));
    EXPECT_EQ(rig.system().settings.message_speed, 4);
    step(config, rig, pointer_at(0, 0));  // released

    // The script SE toggle off, then the reset puts it back on at 100.
    step(config, rig, left_click(ox + 404 + 5, oy + 80 + 38 * 6 + 5));
    EXPECT_EQ(rig.system().se_switch(), 0);
    EXPECT_FALSE(rig.engine->mixer().switches[Mixer::kSoundEffect]);
    step(config, rig, left_click(ox + 280 + 5, oy + 506 + 5));
    ASSERT_TRUE(config.question_open());
    step(config, rig, keys({kEnter}));
    EXPECT_EQ(rig.system().se_switch(), 1);
    EXPECT_EQ(slider(config, 109).slider.value, 100);
    EXPECT_EQ(rig.system().settings.screen_mode, 0);
    EXPECT_EQ(rig.system().settings.message_speed, 2);
    EXPECT_TRUE(rig.engine->mixer().switches[Mixer::kSoundEffect]);
}

TEST(ConfigScreen, CharacterVoicePage) {
    ScreenRig rig;
    rig.build();
    ConfigMode& config = screens(rig).config;
    enter(config, rig);
    ASSERT_EQ(config.page_count(), 2u);
    step(config, rig, keys({29}));
    ASSERT_EQ(config.page(), 1u);
    const Slider& first = slider(config, 500).slider;
    EXPECT_EQ(first.value, 15);
    step(config, rig, left_click(first.x + 1, first.y + 2));
    step(config, rig, drag_to(first.x - 10, first.y + 2));
    EXPECT_EQ(rig.system().settings.chara_volume(0), -15);
    EXPECT_EQ(rig.engine->mixer().voice.character_volume_offset[0], -100);
    step(config, rig, drag_to(first.x + first.width + 10, first.y + 2));
    EXPECT_EQ(rig.system().settings.chara_volume(0), 15);
    EXPECT_EQ(rig.engine->mixer().voice.character_volume_offset[0], 100);
    step(config, rig, pointer_at(0, 0));  // released
    // "VOICE ON" off cuts the character's voice.
    const std::int32_t ox = config.origin_x();
    const std::int32_t oy = config.origin_y();
    step(config, rig, left_click(ox + 480 + 5, oy + 90 + 5));
    EXPECT_EQ(rig.system().settings.chara_voice_off[0], 1);
    EXPECT_TRUE(rig.engine->mixer().voice.character_voice_off[0]);
}

TEST(ConfigScreen, CharacterCountSettings) {
    const std::tuple<fixtures::SettingsPairs, std::int32_t, std::uint32_t> cases[] = {
        {{{"voiceCutButtonNumber", "0"}, {"pageMax", "2"}}, 0, 1},
        {{{"voiceCutNinzu", "40"}}, 32, 2},
        {{{"voiceCutNinzu", "9"}}, 9, 2},
    };
    for (const auto& [settings, count, pages] : cases) {
        ScreenRig rig;
        rig.game.settings("init/config.xtx", settings);
        rig.build();
        ConfigMode& config = screens(rig).config;
        enter(config, rig);
        EXPECT_EQ(config.chara_count(), count);
        EXPECT_EQ(config.page_count(), pages);
    }
    // 9 characters: five rows 42 apart; 32: sixteen rows 24 apart.
    ScreenRig rig;
    rig.game.settings("init/config.xtx", {{"voiceCutNinzu", "9"}});
    rig.build();
    ConfigMode& config = screens(rig).config;
    enter(config, rig);
    EXPECT_EQ(slider(config, 502).slider.y - slider(config, 500).slider.y, 42);
}

// A failed write on leaving is reported as the frame's warning and keeps the changed mark, so the
// next leave tries again.
TEST(ConfigScreen, FailedSystemFileWriteIsReportedAndRetried) {
    ScreenRig rig;
    rig.build();
    // A file where the save folder's "sav" folder should be makes every write fail.
    std::filesystem::remove_all(rig.game.saves().path() / "sav");
    rig.game.saves().write_file("sav", std::string_view("in the way"));
    ConfigMode& config = screens(rig).config;
    enter(config, rig);
    const Slider& master = slider(config, 108).slider;
    step(config, rig, left_click(master.x + 10, master.y + 5));
    step(config, rig, keys({kEsc}));
    EXPECT_TRUE(config.changed());
    auto warnings = rig.engine->take_frame_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].message().find("Failed to write the system file"), std::string::npos);

    std::filesystem::remove(rig.game.saves().path() / "sav");
    step(config, rig, keys({kEsc}));
    EXPECT_FALSE(config.changed());
    EXPECT_TRUE(rig.engine->take_frame_warnings().empty());
    EXPECT_TRUE(std::filesystem::exists(rig.game.saves().path() / "sav" / "sysfile3.sav"));
}

}  // namespace
}  // namespace corvale
