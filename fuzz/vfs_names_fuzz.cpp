// Game-file names: lookup keys, the missing-name form, the pieces that reach the disk, the
// case-insensitive resolve, the loose index, extension stripping and the picture-pack name
// search, over a small game folder made once. No name may read the file beside the game folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvale/archive/vfs.hpp"

namespace {

namespace fs = std::filesystem;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr);
    // The call inside the argument does the writing; check is a function, not a macro, so it runs
    // in every build.
    check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    std::fclose(file);
}

// A picture-pack index of two entries, "bg01" and "ev01", over an 8-byte data file.
std::string two_entry_index() {
    std::string out;
    auto u32 = [&](std::uint32_t v) {
        // Lowest byte first: 5 becomes 05 00 00 00.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    u32(2);
    u32(0);
    u32(5);
    u32(0);
    u32(4);
    // A length of 5 takes in the terminating NUL, so the second name begins 5 bytes after the
    // first.
    out.append("bg01", 5).append("ev01", 5);
    return out;
}

struct Game {
    fs::path base;
    fs::path root;
    std::optional<corvale::Vfs> vfs;
};

const Game& game() {
    static const Game made = [] {
        Game g;
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/corvale-names-fuzz-XXXXXX";
        check(mkdtemp(pattern) != nullptr);
        g.base = pattern;
        g.root = g.base / "game";
        write(g.base / "outside.txt", "OUTSIDE");
        write(g.root / "spt/start.spt", "inside");
        write(g.root / "Init/Game.xtx", "settings");
        write(g.root / "mai/bg/bg01.png", "loose");
        write(g.root / "cn/spt/start.spt", "overlay");
        write(g.root / "a:b/c.txt", "colon");
        write(g.root / "dwq/bg.gtb", two_entry_index());
        write(g.root / "dwq/bg.gpk", "pictures");
        auto vfs = corvale::Vfs::open(g.root);
        check(vfs.has_value());
        g.vfs.emplace(std::move(*vfs));
        std::atexit([] { std::error_code ec; fs::remove_all(game().base, ec); });
        return g;
    }();
    return made;
}

// Looks at ASCII letters only; a capital outside ASCII does not count and may stay in a lookup
// key.
bool has_upper(std::string_view text) {
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Game& g = game();
    const corvale::Vfs& vfs = *g.vfs;
    const std::string_view name(reinterpret_cast<const char*>(data), size);

    const std::string key = corvale::vfs::lookup_key(name);
    check(!has_upper(key) && key.find('\\') == std::string::npos && !key.starts_with('/'));

    if (const auto form = corvale::vfs::diagnostic_form(name)) {
        check(!form->empty() && form->find('\0') == std::string::npos && form->find(':') == std::string::npos);
        check(!form->starts_with('/') && !form->ends_with('/') && form->find("//") == std::string::npos);
        // Looks for a parent step as the whole form, at the start, in the middle and at the end,
        // so a name such as "a..b" remains allowed.
        check(*form != ".." && !form->starts_with("../") && form->find("/../") == std::string::npos &&
              !form->ends_with("/.."));
    }

    std::string forward(name);
    for (char& c : forward) c = c == '\\' ? '/' : c;
    if (const auto pieces = corvale::vfs::game_path_pieces(forward)) {
        for (std::string_view piece : *pieces) check(!piece.empty() && piece != "." && piece != "..");
    } else {
        // A name refused as pieces must not reach a file through the resolve either.
        check(vfs.resolve_case_insensitive(name) == std::nullopt);
    }
    if (const auto path = vfs.resolve_case_insensitive(name)) {
        // Works on the text of the paths: the file beside the game folder would give
        // "../outside.txt", whose first part fails the check below.
        const fs::path relative = path->lexically_relative(g.root);
        check(!relative.empty() && *relative.begin() != "..");
    }

    if (const auto split = corvale::vfs::split_dir_file(name)) {
        // The two parts and the one separator between them must account for the full length:
        // "bg/bg01" is 2 + 1 + 4 = 7.
        check(split->first.size() + 1 + split->second.size() == name.size());
    }

    const std::string stripped = corvale::vfs::strip_picture_extension(name);
    // If stripped were the longer one, this unsigned subtraction would wrap to a huge number,
    // which the check on cut rejects.
    const std::size_t cut = name.size() - stripped.size();
    check(name.starts_with(stripped) && (cut == 0 || cut == 4 || cut == 5));
    (void)corvale::vfs::accept_extension(fs::path(std::string(name.substr(0, name.find('\0')))), size % 2 == 0);

    if (const auto path = vfs.loose().resolve(name)) check(path->native().starts_with(g.root.native()));
    // The second value is a position in the pack's index, so one equal to the index size is
    // already out of range.
    if (const auto hit = vfs.find_in_packs(name)) check(hit->second < hit->first->index.size());

    const auto bytes = vfs.read(name);
    // Compares contents rather than paths, so a leak shows however the name led there; the other
    // files made above hold different bytes.
    if (bytes) check(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()) != "OUTSIDE");
    (void)vfs.exists(name);
    (void)vfs.take_missing();
    return 0;
}
