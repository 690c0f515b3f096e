// corvale-sample-game DIR: writes a small game folder with the fixture kit: the game settings
// (screen size, frame time), a message window that takes a first line as the speaker's name, the
// list of character names, and a start script that prints a named message and a plain one,
// offers a choice, answers it and ends, back to the title; the story opens with a circle wipe onto
// its background picture; each step first logs a debug line, so
// the headless host's log shows the story's yields. Beside the game it writes
// "sample-input.txt", the clicks that play it through with corvale-run --input: the title's new
// game, two messages (after the wipe has run), the second choice, the last message. It is what the headless host runs in
// the README and in end-to-end checks.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/picture_writer.hpp"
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvale-sample-game DIR\n");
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

        // Boot, logo, opening and choice take their defaults; the message window names its
        // speaker.
        write(root / "init" / "printmessage.xtx", settings_file({{"nameFlag", "1"}}));
        write(root / "spt" / "charaname.xtx", corvale::fixtures::list_file({"Mira"}));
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

        corvale::fixtures::ScriptAssembler script;
        constexpr std::uint32_t kDebug = 0x33330042;
        constexpr std::uint32_t kLoadDwq = 0x33330015;
        const auto step = [&script](const char* what) { script.sysfn(kDebug, {script.message(what)}); };
        // Layer 0 takes the background; the overlap then wipes from the black screen to it: type 6,
        // a circle opening from the middle, over 40 frames.
        step("sample: wipe");
        script.sysfn(kLoadDwq, {0, script.string("bgfield")});
        script.overrap({6, 40});
        step("sample: first message");
        script.print(script.message("Mira\n\"Hello from the Plumvane Corvale sample game.\""), 0);
        step("sample: second message");
        script.print(script.message("Where to now?"), 1);
        step("sample: choice");
        script.select({script.string("Walk to the river"), script.string("Stay by the fire")});
        script.block_open();
        script.case_(1);
        script.block_open();
        step("sample: chose the river");
        script.print(script.message("The river is cold and bright."), 2);
        script.block_close();
        script.case_(2);
        script.block_open();
        step("sample: chose the fire");
        script.print(script.message("The fire crackles."), 3);
        script.block_close();
        script.block_close();
        step("sample: end");
        script.end();
        write(root / "spt" / "start.spt",
              script.assemble(static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_A), static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_B),
                              static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_C)));

        // At one tick a frame the logo and opening take 42 ticks; the title's first button (a
        // new game) lies at (300, 260). The wipe takes 40 frames (a click would cut it short).
        // Each message types four characters a frame; a click after that ends it. The choice
        // boxes lie at y 160 and 212 on the 640-pixel screen.
        const std::string input =
            "# corvale-run --input: clicks that play the sample game through\n"
            "50 click 320 270\n"
            "130 click 320 240\n"
            "150 click 320 240\n"
            "170 click 320 222\n"
            "190 click 320 240\n";
        write(root / "sample-input.txt", corvale::Bytes(input.begin(), input.end()));
        std::printf("sample game written to %s\n", root.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvale-sample-game: %s\n", e.what());
        return 1;
    }
}
