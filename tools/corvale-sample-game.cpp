// corvale-sample-game DIR: writes a small game folder with the fixture kit: the game settings
// (screen size, frame time) and a start script that prints one message. It is what the
// headless host runs in the README and in end-to-end checks.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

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

        corvale::fixtures::ScriptAssembler script;
        const std::int32_t hello = script.message("Hello from the Plumvane Corvale sample game.");
        script.print(hello, 0);
        script.exit();
        write(root / "spt" / "start.spt",
              script.assemble(static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_A), static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_B),
                              static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_C)));
        std::printf("sample game written to %s\n", root.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvale-sample-game: %s\n", e.what());
        return 1;
    }
}
