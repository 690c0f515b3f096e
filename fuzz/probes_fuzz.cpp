// The start probes and the game inspection over a game folder written from the input: the
// settings files the screen-size probe reads, the script list the start-script probe reads, and
// background pictures whose headers the size probe looks at, each present or not. Whatever the
// files say, the size is one the probe may give and the inspection answers with a document or
// "not a game".
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvale/archive/vfs.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "runtime.hpp"

namespace {

using namespace corvale;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Every file the probes read, in the folder's own spelling (names are matched ignoring case).
constexpr const char* kFiles[] = {
    "spt/exesetup.xtx", "spt/exesetup.fxf", "init2/game.fxf",        "init2/game.xtx",
    "init/game.xtx",    "init/game.fxf",    "init2/mainControl.fxf", "init2/mainControl.xtx",
    "init/maincontrol.xtx", "init/maincontrol.fxf", "spt/sptlist.fxf", "spt/sptlist.xtx",
    "spt/start.spt",    "spt/sys.spt",      "dwq/bg/bg01.dwq",       "dwq/bg/BG02.DWQ",
    "dwq/bg/bg03.txt",  "iospack.yub",      "sav/data0.sav",
};

bool allowed_size(std::uint32_t w, std::uint32_t h) {
    if (w >= 320 && w <= 3840 && h >= 240 && h <= 2160) return true;
    return (w == 640 && h == 480) || (w == 800 && h == 600) || (w == 1024 && h == 768) || (w == 1280 && h == 720);
}

const fixtures::TempDir& folder() {
    static const fixtures::TempDir dir;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const fixtures::TempDir& game = folder();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(game.path(), ec)) std::filesystem::remove_all(entry.path(), ec);
    for (const char* name : kFiles) {
        if (!input.ConsumeBool()) continue;
        const std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 512));
        game.write_file(name, ByteView(bytes.data(), bytes.size()));
    }

    if (auto vfs = Vfs::open(game.path())) {
        const auto [w, h] = capi::probe_screen_size(*vfs);
        check(allowed_size(w, h));
        const std::string start = capi::find_start_script(*vfs);
        check(!start.empty());
    }

    std::vector<char> out(4096);
    const std::string root = game.path().string();
    const std::int32_t answer = pvcorvale_inspect_game(root.c_str(), out.data(), out.size());
    check(answer >= -2 && answer <= 1);
    if (answer == 1) {
        const auto doc = nlohmann::json::parse(out.data(), nullptr, false);
        check(!doc.is_discarded() && doc.is_object());
        check(allowed_size(doc.value("default_width", 0u), doc.value("default_height", 0u)));
    }
    // Too small a buffer is answered, never overrun.
    char tiny[8];
    check(pvcorvale_inspect_game(root.c_str(), tiny, sizeof tiny) <= 1);
    return 0;
}
