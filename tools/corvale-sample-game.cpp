// corvale-sample-game DIR: writes a small game folder with the fixture kit: the game settings
// (screen size, frame time), a message window that takes a first line as the speaker's name, the
// list of character names, the list naming the screens the script opens, slot screens laid out
// for its screen, and a start script that prints a named message, opens the save screen, prints a
// plain line, offers a choice, answers it and ends, back to the title; the story opens with a
// circle wipe onto its background picture, and the fire's answer shows an event picture that the
// picture gallery then lists; the story's end marks its one scene seen for the scene replay. Each
// step first logs a debug line, so the headless host's log shows the story's yields. Beside the
// game it writes "sample-input.txt", the input that plays it through with corvale-run --input:
// the title's new game, the first message (after the wipe has run), a save to the first slot with
// a typed comment, a line on, the system menu's load of that slot, which brings the story back
// to the saved line, the lines again, the second choice, the last message; then from the title
// the extras menu, the picture gallery's character, its page and the viewer, Esc back three
// times, and the scene replay's film, which starts the story again. It is what the headless host
// runs in the README and in end-to-end checks.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/settings_writer.hpp"

namespace {

void write(const std::filesystem::path& path, const corvale::Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    static constexpr const char* kUsage =
        "usage: corvale-sample-game DIR\n"
        "  writes the sample game folder into DIR and the input that plays it to DIR/sample-input.txt\n";
    // Anything that looks like an option asks for the usage: "--help" is not a folder to write.
    if (argc == 2 && argv[1][0] == '-') {
        const std::string_view arg = argv[1];
        const bool help = arg == "-h" || arg == "--help";
        std::fputs(kUsage, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        const std::filesystem::path root(argv[1]);
        using corvale::fixtures::settings_file;
        write(root / "init" / "game.xtx",
              settings_file({{"screenSizeX", "640"}, {"screenSizeY", "480"}, {"frameTime", "16"}}));

        // Sound: the title plays track 1 of the music list, a looping Vorbis tune, and its decision
        // plays system sound 0 (token 0 of the list; the token after each name is not read).
        write(root / "spt" / "bgmlist.xtx", corvale::fixtures::list_file({"title", "Title_theme"}));
        write(root / "init" / "title.xtx", settings_file({{"bgmNumber", "1"}}));
        std::vector<float> tune;
        for (double hz : {440.0, 554.37, 659.25, 880.0}) {
            const auto note = corvale::fixtures::sine_frames(11025, 2, 22050, hz);
            tune.insert(tune.end(), note.begin(), note.end());
        }
        write(root / "wgq" / "title.wgq",
              corvale::fixtures::wgq_file('2', corvale::fixtures::vorbis_stream(tune, 2, 22050, {"LOOPSTART=0", "LOOPLENGTH=44100"})));
        write(root / "yub" / "systemse.xtx", corvale::fixtures::list_file({"decide", "-"}));
        std::vector<std::int16_t> blip;
        for (const float v : corvale::fixtures::sine_frames(2205, 1, 22050, 1320.0)) blip.push_back(static_cast<std::int16_t>(v * 32767.0f));
        write(root / "vaw" / "sys" / "decide.vaw", corvale::fixtures::pcm16_vaw(blip, 1, 22050));

        // Boot, logo, opening and choice take their defaults. The message window names its
        // speaker, and window, text and name are placed for this 640 x 480 screen (the built-in
        // places are an 800 x 600 game's, whose window would run off the bottom here).
        write(root / "init" / "printmessage.xtx",
              settings_file({{"nameFlag", "1"}, {"printX", "36"}, {"printY", "346"}, {"fontSize", "22"},
                             {"nextY", "28"}, {"nameX", "44"}, {"nameY", "302"}}));
        write(root / "init" / "messageWindow.xtx",
              settings_file({{"printX", "20"}, {"printY", "330"}, {"sizeX", "600"}, {"sizeY", "136"}}));
        write(root / "spt" / "charaname.xtx", corvale::fixtures::list_file({"Mira"}));
        // The script opens the save screen by its place in the command list. Both slot screens
        // list four wide slots a page, which fit the 640 x 480 screen, and a save asks for a
        // comment, which the load screen then lists with the slot.
        write(root / "spt" / "command.xtx", corvale::fixtures::list_file({"save"}));
        const corvale::fixtures::SettingsPairs slot_grid = {
            {"blockNumberX", "1"}, {"blockNumberY", "4"}, {"printX", "20"},
            {"nextY", "94"},       {"sizeX", "600"},      {"sizeY", "84"}};
        auto save_settings = slot_grid;
        save_settings.emplace_back("commentInputFlag", "1");
        write(root / "init" / "save.xtx", settings_file(save_settings));
        write(root / "init" / "load.xtx", settings_file(slot_grid));
        // The background: an evening sky, dark blue at the top to orange at the horizon, over a
        // dark green field, as a PNG inside the game's picture container ("dwq\bg\bgfield").
        std::vector<std::uint8_t> sky;
        for (std::uint32_t y = 0; y < 480; ++y) {
            for (std::uint32_t x = 0; x < 640; ++x) {
                const std::uint32_t t = std::min<std::uint32_t>(y * 255 / 340, 255);
                const bool field = y >= 340 + (x % 160 < 80 ? x % 80 : 80 - x % 80) / 8;
                sky.insert(sky.end(), {static_cast<std::uint8_t>(field ? 30 : 20 + t * 220 / 255),
                                       static_cast<std::uint8_t>(field ? 70 + (x + y) % 7 : 30 + t * 110 / 255),
                                       static_cast<std::uint8_t>(field ? 35 : 110 - t * 80 / 255), 255});
            }
        }
        write(root / "dwq" / "bg" / "bgfield.dwq",
              corvale::fixtures::dwq_container(corvale::fixtures::DwqHeader{640, 480, '8'},
                                               corvale::fixtures::png_file(640, 480, sky)));

        // The event picture of the fire's answer: a night sky with the moon at the top left (what
        // the gallery's thumbnail cell shows) over a camp fire. The picture gallery lists it as
        // the first picture of its first character; the scene list holds one scene of one film.
        std::vector<std::uint8_t> night;
        for (std::uint32_t y = 0; y < 480; ++y) {
            for (std::uint32_t x = 0; x < 640; ++x) {
                const double dx = static_cast<double>(x) - 320.0, dy = static_cast<double>(y) - 380.0;
                const double glow = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy) / 190.0);
                double r = 12 + y * 30.0 / 480, g = 16 + y * 18.0 / 480, b = 44 + y * 20.0 / 480;
                if (y >= 340) r = 30, g = 22, b = 18;
                const double mx = static_cast<double>(x) - 100.0, my = static_cast<double>(y) - 64.0;
                if (mx * mx + my * my < 30.0 * 30.0) r = 236, g = 232, b = 196;
                const std::uint32_t hash = (x * 73856093u) ^ (y * 19349663u);
                if (y < 330 && (hash ^ (hash >> 13)) * 2654435761u % 1499u == 0) r = g = b = 230;
                // The flames: a narrowing cone above the logs.
                const double height = 420.0 - y;
                if (height > 0 && height < 110 && std::fabs(dx) < (110 - height) * 0.45) {
                    r = 255, g = 120 + (110 - height), b = 30;
                }
                if (y >= 420 && y < 432 && std::fabs(dx) < 70) r = 90, g = 52, b = 30;
                r = std::min(255.0, r + glow * 150), g = std::min(255.0, g + glow * 70);
                night.insert(night.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                           static_cast<std::uint8_t>(b), 255});
            }
        }
        write(root / "dwq" / "ev" / "evfire.dwq",
              corvale::fixtures::dwq_container(corvale::fixtures::DwqHeader{640, 480, '8'},
                                               corvale::fixtures::png_file(640, 480, night)));
        write(root / "spt" / "cglist1.xtx", corvale::fixtures::list_file({"evfire"}));
        write(root / "spt" / "scene.dat", corvale::fixtures::scene_file({{{0, {1}}}}));

        corvale::fixtures::ScriptAssembler script;
        constexpr std::uint32_t kDebug = 0x33330042;
        constexpr std::uint32_t kLoadDwq = 0x33330015;
        constexpr std::uint32_t kSetCg = 0x33330018;
        constexpr std::uint32_t kSetFilm = 0x3333001A;
        const auto step = [&script](const char* what) { script.sysfn(kDebug, {script.message(what)}); };
        // Layer 0 takes the background; the overlap then wipes from the black screen to it: type 6,
        // a circle opening from the middle, over 40 frames.
        step("sample: wipe");
        script.sysfn(kLoadDwq, {0, script.string("bgfield")});
        script.overrap({6, 40});
        step("sample: first message");
        script.print(script.message("Mira\n\"Hello from the Plumvane Corvale sample game.\""), 0);
        // The story offers a save itself: its user command 0 is the first name of the command
        // list, the save screen. Leaving that screen goes on with the script.
        step("sample: save here");
        script.print(script.message("Mira\n\"Let us save this evening.\""), 1);
        script.usercmd(0, {});
        step("sample: after the save");
        script.print(script.message("The wind turns cold over the field."), 2);
        step("sample: second message");
        script.print(script.message("Where to now?"), 3);
        step("sample: choice");
        script.select({script.string("Walk to the river"), script.string("Stay by the fire")});
        script.block_open();
        script.case_(1);
        script.block_open();
        step("sample: chose the river");
        script.print(script.message("The river is cold and bright."), 4);
        script.block_close();
        script.case_(2);
        script.block_open();
        step("sample: chose the fire");
        script.sysfn(kLoadDwq, {0, script.string("evfire")});
        script.sysfn(kSetCg, {2, 1, 1});  // two values: list 1, entry 1
        script.print(script.message("The fire crackles."), 5);
        script.block_close();
        script.block_close();
        // The start script is film row 0; its one film is now seen.
        script.sysfn(kSetFilm, {0, 1});
        step("sample: end");
        script.end();
        write(root / "spt" / "start.spt",
              script.assemble(static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_A), static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_B),
                              static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_C)));

        // At one tick a frame the logo and opening take 42 ticks; the title's first button (a
        // new game) lies at (300, 260). The wipe takes 40 frames (a click would cut it short).
        // Each message types four characters a frame; a click after that ends it. The slot
        // screens' first slot is the block at (20, 84), 600 x 84; Enter confirms the comment
        // typed for it and the save goes back to the story. On a shown message the M key (HID
        // 16) opens the system menu, whose nine buttons stand centred 44 pixels apart from y
        // 42: Load is the second. The choice boxes lie at y 160 and 212 on the 640-pixel screen.
        // The title's extras entry is its fourth button (y 392); the extras menu's first column
        // holds CG GALLERY (y 120) and SCENE REPLAY (y 188); both character grids and both page
        // grids start with a cell at (64, 110) and (56, 92). Each gallery screen fades in and
        // out, so the actions leave thirty ticks between them.
        const std::string input =
            "# corvale-run --input: clicks that play the sample game through\n"
            "50 click 320 270\n"
            "130 click 320 240\n"
            "# the story opens the save screen: the first slot, a comment, Enter\n"
            "150 click 320 240\n"
            "160 click 160 120\n"
            "165 text Evening in the field\n"
            "170 key 40 down\n170 key 40 up\n"
            "# on with the story a line, then M for the system menu, its Load and the first slot\n"
            "190 click 320 240\n"
            "210 key 16 down\n210 key 16 up\n"
            "220 click 320 104\n"
            "235 click 160 120\n"
            "# back at the saved line: the story plays on to its choice and its end\n"
            "255 click 320 240\n"
            "275 click 320 240\n"
            "295 click 320 240\n"
            "315 click 320 222\n"
            "335 click 320 240\n"
            "# back on the title: the extras menu, its CG GALLERY, the first character, its picture\n"
            "360 click 400 410\n"
            "390 click 200 144\n"
            "420 click 140 190\n"
            "450 click 136 152\n"
            "# Esc from the viewer to the page, the characters and the extras menu\n"
            "480 key 41 down\n480 key 41 up\n"
            "510 key 41 down\n510 key 41 up\n"
            "540 key 41 down\n540 key 41 up\n"
            "# SCENE REPLAY, its character and the seen film: the story starts again\n"
            "570 click 200 212\n"
            "600 click 140 190\n"
            "630 click 136 152\n";
        write(root / "sample-input.txt", corvale::Bytes(input.begin(), input.end()));
        std::printf("sample game written to %s\n", root.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvale-sample-game: %s\n", e.what());
        return 1;
    }
}
