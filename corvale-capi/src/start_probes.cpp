// What start settles from the game folder before the engine exists: the screen size the game
// was made for and the script to start with. Both end in a fixed default and never fail.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "corvale/archive/namelist.hpp"
#include "corvale/archive/settings_cache.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/core/le.hpp"
#include "corvale/core/utf8.hpp"
#include "fonts.hpp"
#include "runtime.hpp"
#include "text_util.hpp"

namespace corvale::capi {

namespace {

struct SettingsFile {
    const char* name;
    bool inverted;
};

// Plain form first for "spt\exesetup", "init\game" and "init\maincontrol", inverted first for
// the "init2" ones.
constexpr SettingsFile kSizeSettings[] = {
    {"spt\\exesetup.xtx", false},     {"spt\\exesetup.fxf", true},      {"init2\\game.fxf", true},
    {"init2\\game.xtx", false},       {"init\\game.xtx", false},        {"init\\game.fxf", true},
    {"init2\\mainControl.fxf", true}, {"init2\\mainControl.xtx", false}, {"init\\maincontrol.xtx", false},
    {"init\\maincontrol.fxf", true},
};

constexpr std::pair<std::uint32_t, std::uint32_t> kPictureSizes[] = {
    {640, 480}, {800, 600}, {1024, 768}, {1280, 720}};

bool has_dwq_extension(const std::string& file_name) {
    const auto ext = file_extension(file_name);
    return ext && ascii::iequals(*ext, "dwq");
}

// The first 64 bytes of a file, or nothing when it is shorter or unreadable. Opened without
// blocking and refused unless it is a regular file: a game folder may hold a pipe under a
// picture's name, which would otherwise hold the start until something writes to it.
bool read_header(const std::filesystem::path& path, unsigned char (&header)[64]) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::size_t got = 0;
    bool ok = true;
    while (got < sizeof header) {
        const ssize_t n = ::read(fd, header + got, sizeof header - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ok;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> size_from_backgrounds(const std::filesystem::path& root) {
    std::error_code ec;
    std::filesystem::directory_iterator it(root / "dwq" / "bg", ec);
    if (ec) return std::nullopt;
    int examined = 0;
    for (const std::filesystem::directory_iterator end; it != end && examined < 8;) {
        const std::filesystem::path path = it->path();
        ++examined;
        if (has_dwq_extension(path.filename().string())) {
            unsigned char header[64];
            if (read_header(path, header)) {
                const std::uint32_t w = le::load_u32(header + 36);
                const auto signed_h = static_cast<std::int32_t>(le::load_u32(header + 40));
                const std::int64_t h = std::llabs(static_cast<std::int64_t>(signed_h));
                for (const auto& [pw, ph] : kPictureSizes) {
                    if (w == pw && h == ph) return std::make_pair(pw, ph);
                }
            }
        }
        // The listing cannot go on past an error; what was examined so far stands.
        it.increment(ec);
        if (ec) break;
    }
    return std::nullopt;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> probe_screen_size(const Vfs& vfs, SettingsCache* settings) {
    SettingsCache none;
    SettingsCache& cache = settings != nullptr ? *settings : none;
    for (const SettingsFile& file : kSizeSettings) {
        const auto list = cache.read(vfs, file.name, file.inverted);
        if (!list) continue;
        const KeyValueList& kv = **list;
        const std::int32_t width = std::max(kv.get_int("screenSizeX", 0), kv.get_int("mainScreenWindowSizeX1", 0));
        const std::int32_t height = std::max(kv.get_int("screenSizeY", 0), kv.get_int("mainScreenWindowSizeY1", 0));
        // A good width is never combined with a height from another file.
        if (width >= 320 && width <= 3840 && height >= 240 && height <= 2160) {
            return {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
        }
    }
    if (auto size = size_from_backgrounds(vfs.root())) return *size;
    return {800, 600};
}

std::string find_start_script(const Vfs& vfs) {
    if (vfs.exists("spt\\start.spt")) return "start";
    if (vfs.exists("spt\\sys.spt")) return "sys";
    auto list = vfs.read("spt\\sptlist.fxf", kMaxListFileBytes);
    bool inverted = true;
    if (!list) {
        list = vfs.read("spt\\sptlist.xtx", kMaxListFileBytes);
        inverted = false;
    }
    if (list) {
        const NameList names = NameList::parse(std::move(*list), inverted);
        if (!names.tokens.empty()) {
            const std::string front = names.tokens.front();
            const std::string_view first = utf8::trim_space(front);
            if (!first.empty()) return std::string(first);
        }
    }
    for (const char* name : {"opening", "main", "op", "prologue", "pro"}) {
        if (vfs.exists(std::string("spt\\") + name + ".spt")) return name;
    }
    return "start";
}

}  // namespace corvale::capi
