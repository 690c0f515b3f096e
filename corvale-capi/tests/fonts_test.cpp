// Font discovery: which files of the game folder, the translation folders and the device reach
// the text renderer, in which order, and the runtime entries that add or replace fonts.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "corvale/fixtures/mft_writer.hpp"
#include "corvale/fixtures/temp_dir.hpp"
#include "corvale/fixtures/ttf_writer.hpp"
#include "corvale/text/font.hpp"
#include "fonts.hpp"
#include "launch.hpp"
#include "runtime.hpp"

namespace corvale::capi {
namespace {

namespace fs = std::filesystem;

// The smallest useful font: one glyph, a box for 'a'. Tests that need a font to parse use this or
// the MFT below.
Bytes small_ttf() {
    fixtures::TtfDescription font;
    font.glyphs.push_back({U'a', 600, {fixtures::ttf_box(0, 0, 500, 500)}});
    return fixtures::ttf_file(font);
}

Bytes small_mft() {
    fixtures::MftDescription font;
    font.glyphs.push_back({0x82, 0xA0, {"##", "##"}});
    return fixtures::mft_file(font);
}

// Bytes that no font parser here accepts. Where a test registers such a file successfully, it
// shows that the contents weren't parsed; at start the same bytes give the parse failures.
const Bytes kJunk(16, 0x5A);

// Owns a runtime for one test. It passes no log callback, so these tests look at the runtime's own
// state, such as font_paths and log_ring.
struct Runtime {
    RuntimeContext* rt = nullptr;
    explicit Runtime(const fs::path& root) {
        const std::string text = root.string();
        CreateConfig config{};
        config.game_root = text.c_str();
        rt = pvcorvale_create(&config, nullptr, nullptr);
    }
    ~Runtime() { pvcorvale_destroy(rt); }
    // File names alone, as the temporary folder in front of them differs from run to run.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const std::string& path : rt->font_paths) out.push_back(fs::path(path).filename().string());
        return out;
    }
};

// Works on the text of the paths without touching the disk, so a symbolic link keeps its own name
// here instead of turning into its target's.
std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& root) {
    std::vector<std::string> out;
    for (const fs::path& p : paths) out.push_back(p.lexically_relative(root).generic_string());
    return out;
}

TEST(FontFiles, ExtensionsAndClasses) {
    struct Case {
        const char* name;
        // The class is also the sort order: 0 for mft, 1 for ttf, 2 for ttc, 3 for otf, and 4 for
        // a name that isn't a font.
        int cls;
    };
    // Case is ignored and just the last extension counts, so g.ttf.bak is no font while h.x.otf is
    // class 3. A leading dot starts no extension, which is why ".ttf" is class 4.
    const Case cases[] = {
        {"a.mft", 0}, {"b.TTF", 1}, {"c.TtC", 2}, {"d.otf", 3},   {"e.woff", 4},
        {".ttf", 4},  {"..", 4},    {"f", 4},     {"g.ttf.bak", 4}, {"h.x.otf", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(font_class(c.name), c.cls) << c.name;
}

TEST(FontFiles, ScanKeepsRegularFontFilesByClassThenPath) {
    fixtures::TempDir dir;
    for (const char* name : {"b.ttf", "a.otf", "x.mft", "C.TTC", "a.ttf", "readme.txt", ".ttf"}) {
        dir.write_file(name, kJunk);
    }
    // A folder with a font's name has to be left out; the scan looks at what an entry is as well
    // as at its extension.
    dir.make_dir("folder.ttf");
    // Links are followed: link.otf leads to a regular file and is kept under its own name, while
    // the one after it leads nowhere and is dropped without an error.
    fs::create_symlink(dir.resolve("b.ttf"), dir.resolve("link.otf"));
    fs::create_symlink(dir.resolve("missing.ttf"), dir.resolve("dangling.ttf"));
    // This entry has no font extension, so it is class 4 and would move to the end if the scan
    // sorted the whole list. Staying in front shows that just the newly found paths are sorted.
    std::vector<fs::path> found{"already/there"};
    font_scan(dir.path(), found);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), fs::path("already/there")) << "the scan appends";
    found.erase(found.begin());
    // Class 0 comes first, then a.ttf and b.ttf of class 1, C.TTC of class 2, and the two otf
    // names of class 3. A plain sort by name would put a.otf near the front.
    EXPECT_EQ(relative(found, dir.path()),
              (std::vector<std::string>{"x.mft", "a.ttf", "b.ttf", "C.TTC", "a.otf", "link.otf"}));

    std::vector<fs::path> none;
    // A missing folder is an ordinary case for the callers and adds nothing.
    font_scan(dir.resolve("no_such_folder"), none);
    EXPECT_TRUE(none.empty());

    // Extensions are given without the dot and compared ignoring case, so "TXT" matches
    // readme.txt.
    EXPECT_TRUE(has_file_with_extension(dir.path(), {"TXT"}));
    EXPECT_FALSE(has_file_with_extension(dir.path(), {"woff", "bin"}));
    // The result carries the spelling found on disk, not the one asked for. The kind is part of
    // the match: the same name is found as a folder here and not found as a file on the next line.
    EXPECT_EQ(find_entry_nocase(dir.path(), "FOLDER.TTF", EntryKind::Folder), dir.resolve("folder.ttf"));
    EXPECT_EQ(find_entry_nocase(dir.path(), "folder.ttf", EntryKind::File), std::nullopt);
    EXPECT_EQ(find_entry_nocase(dir.path(), "README.txt", EntryKind::File), dir.resolve("readme.txt"));
}

TEST(FontFiles, GameFontsComeFromTheFontFoldersThenTheGameFolder) {
    fixtures::TempDir game;
    // Both spellings of the font folder are present, along with two traps: a font folder one level
    // down and a folder whose name merely begins with "font". Neither may contribute.
    for (const char* name : {"Font/b.ttf", "Font/a.otf", "Font/x.mft", "fonts/c.ttc", "root.ttf", "sub/font/no.ttf",
                             "fontx/no.ttf"}) {
        game.write_file(name, kJunk);
    }
    // Each folder is sorted by itself and the results are joined. Font/a.otf therefore stands
    // before fonts/c.ttc although its class is 3 against 2, and the file in the game folder itself
    // comes last.
    EXPECT_EQ(relative(game_font_files(game.path()), game.path()),
              (std::vector<std::string>{"Font/x.mft", "Font/b.ttf", "Font/a.otf", "fonts/c.ttc", "root.ttf"}));
}

// Creation-time registration over a table of folder layouts. Device lists point into the test
// folder, so that missing and present Android files can both be tried.
TEST(FontRegistration, FolderVariantsAtCreation) {
    struct Case {
        const char* name;
        std::vector<const char*> files;       // created with junk bytes (registration never parses)
        // TR and JSON inside it are placeholders for paths that are known once the temporary
        // folder exists.
        const char* json;                     // launch JSON
        const char* launch_translation;       // relative to the test folder, or null
        std::vector<std::string> registered;  // file names of the runtime's font paths, in order
    };
    // The device fonts close each list: the fallback trio gives NotoSansCJK-Regular.ttc and
    // DroidSansFallback.ttf, then the base set adds Roboto-Regular.ttf, its first entry being
    // registered already. When a translation folder brings a fallback font, the trio is left out
    // and DroidSansFallback.ttf goes with it, while NotoSansCJK-Regular.ttc still arrives through
    // the base set. The same font in the game's own folder changes nothing.
    const Case cases[] = {
        {"game font folder: named files first, then every font file by path",
         {"game/font/z.ttf", "game/font/ume-pmo3.ttf", "game/font/Konatu.ttf", "game/font/a.mft", "game/font/n.txt"},
         "{}",
         nullptr,
         {"Konatu.ttf", "ume-pmo3.ttf", "a.mft", "z.ttf", "NotoSansCJK-Regular.ttc", "DroidSansFallback.ttf",
          "Roboto-Regular.ttf"}},
        {"font folder found ignoring case",
         {"game/FONT/k.otf"},
         "{}",
         nullptr,
         {"k.otf", "NotoSansCJK-Regular.ttc", "DroidSansFallback.ttf", "Roboto-Regular.ttf"}},
        {"a name registered once whatever folder it is in",
         {"game/font/Konatu.ttf", "tr/Konatu.ttf", "tr/other.ttf"},
         R"({"translation_fonts_dir":"TR"})",
         nullptr,
         {"Konatu.ttf", "other.ttf", "NotoSansCJK-Regular.ttc", "DroidSansFallback.ttf", "Roboto-Regular.ttf"}},
        {"a fallback font in a translation folder leaves out the fallback trio, not the base set",
         {"tr/NotoSansCJKjp-Regular.otf"},
         R"({"translation_fonts_dir":"TR"})",
         nullptr,
         {"NotoSansCJKjp-Regular.otf", "NotoSansCJK-Regular.ttc", "Roboto-Regular.ttf"}},
        {"the game font folder never counts as fallback",
         {"game/font/NotoSansCJKjp-Regular.otf"},
         "{}",
         nullptr,
         {"NotoSansCJKjp-Regular.otf", "NotoSansCJK-Regular.ttc", "DroidSansFallback.ttf", "Roboto-Regular.ttf"}},
        {"launch translation folder, then the translation folder beside it",
         {"host/fonts/t1.ttf", "host/translation/t2.ttf"},
         "{}",
         "host/fonts",
         {"t1.ttf", "t2.ttf", "NotoSansCJK-Regular.ttc", "DroidSansFallback.ttf", "Roboto-Regular.ttf"}},
        {"translation_fonts_dir replaces the folder beside the launch path",
         {"host/fonts/t1.ttf", "host/translation/t2.ttf", "tr/t3.ttf"},
         R"({"translation_fonts_dir":"TR"})",
         "host/fonts",
         {"t1.ttf", "t3.ttf", "NotoSansCJK-Regular.ttc", "DroidSansFallback.ttf", "Roboto-Regular.ttf"}},
        {"launch translation file, and the JSON's translation font first of all",
         {"host/one.ttf", "host/translation/t2.ttf", "json/DroidSansFallback.ttf"},
         R"({"font_path":"JSON"})",
         "host/one.ttf",
         {"DroidSansFallback.ttf", "one.ttf", "t2.ttf", "NotoSansCJK-Regular.ttc", "Roboto-Regular.ttf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempDir dir;
        // Made for each row, since some have no file of the game's own and the runtime still needs
        // a root folder.
        dir.make_dir("game");
        // Present: two of the trio and one of the base set; the others are missing.
        dir.write_file("sys/NotoSansCJK-Regular.ttc", kJunk);
        dir.write_file("sys/DroidSansFallback.ttf", kJunk);
        dir.write_file("sys/Roboto-Regular.ttf", kJunk);
        FontCandidates candidates;
        // NotoSansCJK-Regular.ttc is in both lists on purpose, so the expected order also checks
        // that a name isn't registered twice. The serif and plain Noto entries are never written,
        // which checks that missing files are passed over.
        candidates.fallback_trio = {dir.resolve("sys/NotoSansCJK-Regular.ttc").string(),
                                    dir.resolve("sys/NotoSerifCJK-Regular.ttc").string(),
                                    dir.resolve("sys/DroidSansFallback.ttf").string()};
        candidates.base_set = {dir.resolve("sys/NotoSansCJK-Regular.ttc").string(),
                               dir.resolve("sys/NotoSans-Regular.ttf").string(),
                               dir.resolve("sys/Roboto-Regular.ttf").string()};
        for (const char* file : c.files) dir.write_file(file, kJunk);

        std::string json = c.json;
        const std::string tr = dir.resolve("tr").string();
        const std::string json_font = dir.resolve("json/DroidSansFallback.ttf").string();
        // The keys are in lower case, so the first upper-case TR is the placeholder. Rows without
        // it are left as they are.
        if (auto at = json.find("TR"); at != std::string::npos) json.replace(at, 2, tr);
        if (auto at = json.find("JSON"); at != std::string::npos) json.replace(at, 4, json_font);
        const LaunchOptions options = read_launch_json(json.c_str());
        const std::string launch_path = c.launch_translation ? dir.resolve(c.launch_translation).string() : "";

        // The exact comparison below holds only if creating the runtime registers no fonts by
        // itself; the whole list has to come from the register_fonts_at_create call.
        Runtime runtime(dir.resolve("game"));
        ASSERT_NE(runtime.rt, nullptr);
        // Null when the row has no launch translation, rather than a pointer to blank text. The
        // scale of 0 is one that isn't applied, so it stays out of this test.
        register_fonts_at_create(runtime.rt, c.launch_translation ? launch_path.c_str() : nullptr, options, 0.0f,
                                 candidates);
        EXPECT_EQ(runtime.names(), c.registered);
    }
}

TEST(FontRegistration, CustomFontAndTextScaleFromTheLaunch) {
    fixtures::TempDir dir;
    dir.make_dir("game");
    const fs::path custom = dir.write_file("custom.ttf", kJunk);
    // Spaces around the path and the policy are there to be trimmed, and " Force " also checks
    // that case is ignored.
    const std::string json = R"({"custom_font_path":"  )" + custom.string() +
                             R"(  ","custom_font_policy":" Force ","translation_fonts_dir":""})";
    Runtime runtime(dir.resolve("game"));
    // With no device candidates and no translation fonts, font_paths has to stay empty: the custom
    // font is kept in a field of its own and isn't one of the registered fonts.
    register_fonts_at_create(runtime.rt, "", read_launch_json(json.c_str()), 3.0f, FontCandidates{});
    EXPECT_EQ(runtime.rt->custom_font_path, custom.string());
    EXPECT_EQ(runtime.rt->custom_font_policy, 1);
    // The 3.0 asked for is held to an upper limit of 2.0.
    EXPECT_EQ(runtime.rt->text_scale, 2.0f);
    EXPECT_TRUE(runtime.rt->font_paths.empty());

    // A missing custom font and an unknown policy are skipped at creation, and a scale that is
    // not above 0 is not applied.
    Runtime other(dir.resolve("game"));
    // Three bad values at once. At creation each just leaves its default, no custom font, policy 0
    // and scale 1.0, while the separate entries return -1 for such a path or policy.
    const std::string bad = R"({"custom_font_path":"/no/such.ttf","custom_font_policy":"always"})";
    register_fonts_at_create(other.rt, nullptr, read_launch_json(bad.c_str()), -1.0f, FontCandidates{});
    EXPECT_EQ(other.rt->custom_font_path, std::nullopt);
    EXPECT_EQ(other.rt->custom_font_policy, 0);
    EXPECT_EQ(other.rt->text_scale, 1.0f);
}

TEST(FontEntries, PolicyWords) {
    fixtures::TempDir dir;
    Runtime runtime(dir.path());
    struct Case {
        const char* word;
        std::int32_t result;
        std::uint8_t policy;
    };
    // The rows run on one runtime and each starts from the policy the last one left. The "force"
    // rows put it back to 1 so that the 0 after null and after blanks is a real change; the last
    // row fails and must leave that 1 in place.
    const Case cases[] = {
        {" Force_All ", 0, 1}, {"preserve", 0, 0},       {"FORCEALL", 0, 1}, {"preservespecialfonts", 0, 0},
        {"force", 0, 1},       {nullptr, 0, 0},          {"force", 0, 1},    {"  ", 0, 0},
        {"force", 0, 1},       {"always", -1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pvcorvale_set_custom_font_policy(runtime.rt, c.word), c.result) << (c.word ? c.word : "null");
        EXPECT_EQ(runtime.rt->custom_font_policy, c.policy) << (c.word ? c.word : "null");
    }
    // The failing row is the last one, so its message is still the current error here. The
    // rejected word is part of the text.
    EXPECT_STREQ(pvcorvale_last_error(runtime.rt), "Unsupported custom font policy: always");
    EXPECT_EQ(pvcorvale_set_custom_font_policy(nullptr, "force"), -1);
}

TEST(FontEntries, AddAndCustomFontBeforeStart) {
    // No engine is started in this test, so the entries can check the path alone; the junk
    // contents of f.ttf don't matter.
    fixtures::TempDir dir;
    const fs::path font = dir.write_file("f.ttf", kJunk);
    dir.make_dir("folder.ttf");
    Runtime runtime(dir.path());
    RuntimeContext* rt = runtime.rt;

    EXPECT_EQ(pvcorvale_add_font(rt, nullptr), -1);
    EXPECT_EQ(pvcorvale_add_font(rt, ""), -1);
    // These two bytes are not valid UTF-8 and the path is refused.
    EXPECT_EQ(pvcorvale_add_font(rt, "\xFF\xFE"), -1);
    // Kept as a string because it is used twice, once as the argument and once to build the
    // expected message, which ends with the path as given.
    const std::string missing = dir.resolve("missing.ttf").string();
    EXPECT_EQ(pvcorvale_add_font(rt, missing.c_str()), -1);
    EXPECT_EQ(pvcorvale_last_error(rt), "Font file does not exist: " + missing);
    const std::string folder = dir.resolve("folder.ttf").string();
    EXPECT_EQ(pvcorvale_add_font(rt, folder.c_str()), -1) << "a folder is no font file";
    // Without an engine nothing is parsed yet: the file is kept for the start.
    EXPECT_EQ(pvcorvale_add_font(rt, font.c_str()), 0);
    // None of the refused calls before it left anything behind, so the list holds exactly this one
    // path.
    EXPECT_EQ(rt->font_paths, std::vector<std::string>{font.string()});

    EXPECT_EQ(pvcorvale_set_custom_font(rt, font.c_str()), 0);
    EXPECT_EQ(rt->custom_font_path, font.string());
    // A refused path must not cost the font that was set before; the stored path is compared again
    // after the error.
    EXPECT_EQ(pvcorvale_set_custom_font(rt, missing.c_str()), -1);
    EXPECT_EQ(pvcorvale_last_error(rt), "Custom font file does not exist: " + missing);
    EXPECT_EQ(rt->custom_font_path, font.string());
    // Blank text clears the custom font and counts as success, and so does null below. That
    // differs from pvcorvale_add_font, where null is an error.
    EXPECT_EQ(pvcorvale_set_custom_font(rt, " \t "), 0);
    EXPECT_EQ(rt->custom_font_path, std::nullopt);
    // Set again first, so that the null call has something to clear.
    EXPECT_EQ(pvcorvale_set_custom_font(rt, font.c_str()), 0);
    EXPECT_EQ(pvcorvale_set_custom_font(rt, nullptr), 0);
    EXPECT_EQ(rt->custom_font_path, std::nullopt);
}

TEST(FontEntries, ReadingRefusesWhatIsNotARegularFile) {
    fixtures::TempDir dir;
    const fs::path pipe = dir.resolve("pipe.ttf");
    // Opening a pipe for reading normally blocks until a writer appears. Nothing ever writes to
    // this one, so a reader that opened it carelessly would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Bytes bytes;
    // Must return at once rather than wait for a writer.
    EXPECT_EQ(read_font_file(pipe, bytes), "not a regular file");
    // For a folder and a missing file just the presence of an error is checked, not its wording.
    EXPECT_TRUE(read_font_file(dir.path(), bytes).has_value());
    EXPECT_TRUE(read_font_file(dir.resolve("missing.ttf"), bytes).has_value());
    const fs::path font = dir.write_file("ok.ttf", small_ttf());
    // The result is the reason for a failure, so no value means success and the file's contents
    // are in bytes.
    EXPECT_EQ(read_font_file(font, bytes), std::nullopt);
    EXPECT_EQ(bytes, small_ttf());
    // A file past the size cap is refused before anything is allocated (sparse: costs no disk).
    const fs::path huge = dir.write_file("huge.ttf", "");
    // One byte over the cap, the smallest size that has to be refused. The file is lengthened
    // without writing data.
    fs::resize_file(huge, kMaxFontFileBytes + 1);
    EXPECT_EQ(read_font_file(huge, bytes), "font file too large");
    // bytes still holds ok.ttf from the successful read, so a refused file must be turned away
    // before the output is touched.
    EXPECT_EQ(bytes, small_ttf()) << "the earlier result is left alone";

    // Registration and the add entry skip the pipe instead of blocking on it.
    Runtime runtime(dir.path());
    // To the add entry a pipe is the same as no file at all, down to the message.
    EXPECT_EQ(pvcorvale_add_font(runtime.rt, pipe.c_str()), -1);
    EXPECT_EQ(pvcorvale_last_error(runtime.rt), "Font file does not exist: " + pipe.string());
}

// Start-time loading through the runtime's start, with the engine object.
class FontStart : public ::testing::Test {
protected:
    // Void because gtest's ASSERT macros return without a value. The renderer pointer is borrowed
    // from the engine and good while the runtime lives; the tests' runtimes are locals and go
    // before the fixture's game folder.
    void start(Runtime& runtime) {
        ASSERT_EQ(pvcorvale_start(runtime.rt), 0) << pvcorvale_last_error(runtime.rt);
        ASSERT_TRUE(runtime.rt->engine);
        text = runtime.rt->engine->text_renderer();
        ASSERT_NE(text, nullptr);
    }
    bool logged(const Runtime& runtime, const std::string& prefix) const {
        for (const std::string& line : runtime.rt->log_ring) {
            // With a start position of 0, rfind can match just at the beginning of the line, which
            // makes this a prefix test. Callers leave out the parser's reason at the end.
            if (line.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
    fixtures::TempDir game;
    TextRenderer* text = nullptr;
};

TEST_F(FontStart, GameAddedAndCustomFontsReachTheRenderer) {
    // Two fonts that load and two that don't, one of each kind, spread over both folder names, so
    // a bad file is shown not to stop the ones around it.
    game.write_file("font/b.ttf", small_ttf());
    game.write_file("font/x.mft", small_mft());
    game.write_file("font/bad.otf", kJunk);
    game.write_file("fonts/bad.mft", kJunk);
    fixtures::TempDir host;
    const fs::path added = host.write_file("added.ttf", small_ttf());
    const fs::path added_bad = host.write_file("added_bad.ttf", kJunk);
    const fs::path custom = host.write_file("custom.ttf", small_ttf());

    Runtime runtime(game.path());
    ASSERT_EQ(pvcorvale_add_font(runtime.rt, added.c_str()), 0);
    // Accepted although the contents are junk, because no engine is there to parse it yet. The
    // failure comes out at start as a warning.
    ASSERT_EQ(pvcorvale_add_font(runtime.rt, added_bad.c_str()), 0);
    ASSERT_EQ(pvcorvale_set_custom_font(runtime.rt, custom.c_str()), 0);
    ASSERT_EQ(pvcorvale_set_custom_font_policy(runtime.rt, "force"), 0);
    ASSERT_EQ(pvcorvale_set_text_scale(runtime.rt, 1.5f), 0);
    start(runtime);
    // The renderer keeps three groups: fonts from the game folder, fonts added by the host, which
    // count as system fonts, and the custom font. Each got at least one good file.
    EXPECT_TRUE(text->has_game_fonts());
    EXPECT_TRUE(text->has_system_fonts());
    EXPECT_TRUE(text->has_custom_font());
    EXPECT_TRUE(text->force_custom_font());
    EXPECT_EQ(text->text_scale(), 1.5f);
    // Failures do not stop the start: each is logged as a warning and counted.
    EXPECT_EQ(runtime.rt->warning_count, 3u);
    // Three bad files, three warnings. The wording tells where a file came from: game TTF/OTF and
    // MFT fonts are named as such, while a font added by the host gets the general text.
    EXPECT_TRUE(logged(runtime, "Failed to parse game TTF/OTF font '" + game.resolve("font/bad.otf").string() + "': "));
    EXPECT_TRUE(logged(runtime, "Failed to parse MFT font '" + game.resolve("fonts/bad.mft").string() + "': "));
    EXPECT_TRUE(logged(runtime, "Failed to parse TTF/OTF font '" + added_bad.string() + "': "));
}

TEST_F(FontStart, EntriesActAtOnceOnARunningEngine) {
    fixtures::TempDir host;
    const fs::path good = host.write_file("good.ttf", small_ttf());
    const fs::path bad = host.write_file("bad.ttf", kJunk);
    Runtime runtime(game.path());
    start(runtime);
    RuntimeContext* rt = runtime.rt;
    // Start may already have left paths in the list, so the test compares with this count and not
    // with zero.
    const std::size_t kept = rt->font_paths.size();

    // With a running engine the font is parsed within the call, so junk that would be accepted
    // before start is an error here, reported through the result and the last error.
    EXPECT_EQ(pvcorvale_add_font(rt, bad.c_str()), -1);
    EXPECT_EQ(std::string(pvcorvale_last_error(rt)).rfind("Failed to parse TTF/OTF font '" + bad.string() + "': ", 0), 0u)
        << pvcorvale_last_error(rt);
    EXPECT_EQ(rt->font_paths.size(), kept) << "a font that failed is not kept";
    EXPECT_EQ(pvcorvale_add_font(rt, good.c_str()), 0);
    EXPECT_TRUE(text->has_system_fonts());

    EXPECT_EQ(pvcorvale_set_custom_font(rt, bad.c_str()), -1);
    // An rfind result of 0 means the message begins with this text; the parser's reason follows
    // it.
    EXPECT_EQ(std::string(pvcorvale_last_error(rt)).rfind("Failed to parse custom font '" + bad.string() + "': ", 0), 0u);
    EXPECT_EQ(rt->custom_font_path, std::nullopt) << "the stored path stays as it was";
    EXPECT_FALSE(text->has_custom_font());
    EXPECT_EQ(pvcorvale_set_custom_font(rt, good.c_str()), 0);
    EXPECT_TRUE(text->has_custom_font());
    // The policy reaches the renderer without a restart, and "force_all" has the same effect as
    // "force".
    EXPECT_EQ(pvcorvale_set_custom_font_policy(rt, "force_all"), 0);
    EXPECT_TRUE(text->force_custom_font());
    EXPECT_EQ(pvcorvale_set_custom_font(rt, ""), 0);
    EXPECT_FALSE(text->has_custom_font());
}

TEST_F(FontStart, LoadingSkipsRepeatsAndTriesDeviceFontsLast) {
    game.write_file("Font/b.ttf", small_ttf());
    fs::create_directories(game.resolve("fonts"));
    // The same file can now be reached by three routes: the scan of Font, the scan of fonts
    // through the link, and the path added below. It may be loaded once.
    fs::create_symlink(game.resolve("Font/b.ttf"), game.resolve("fonts/link.ttf"));
    fixtures::TempDir device;
    const fs::path only_when_empty = device.write_file("first.ttf", small_ttf());
    const fs::path always = device.write_file("always.ttf", small_ttf());

    Runtime runtime(game.path());
    RuntimeContext* rt = runtime.rt;
    // Registered at creation and loaded again at start: skipped as already loaded.
    ASSERT_EQ(pvcorvale_add_font(rt, game.resolve("fonts/link.ttf").c_str()), 0);
    // The engine is built by hand instead of through pvcorvale_start, so that load_fonts_at_start
    // can be called with this test's own device fonts.
    auto vfs = Vfs::open(game.path().string());
    ASSERT_TRUE(vfs);
    EngineConfig config;
    config.width = 64;
    config.height = 48;
    auto engine = make_engine(GameMount{std::move(*vfs)}, game.path().string(), config);
    FontCandidates candidates;
    candidates.device = {only_when_empty.string(), device.resolve("missing.ttf").string(), always.string()};
    // The first 1 entry of the device list is held back unless no other font was found. Here
    // Font/b.ttf loads, so first.ttf is skipped, missing.ttf is passed over and always.ttf is
    // loaded.
    candidates.first_only_when_empty = 1;
    // Loaded fonts are reported by canonical path, with links resolved, which is how repeats are
    // recognised. The expected paths must be resolved too, as the temporary folder may itself lie
    // behind a link.
    const auto canon = [](const fs::path& p) { return fs::canonical(p).string(); };
    EXPECT_EQ(load_fonts_at_start(*rt, *engine, candidates),
              (std::vector<std::string>{canon(game.resolve("Font/b.ttf")), canon(always)}));
    // Neither a repeat nor a missing device font is a failure, so nothing is counted.
    EXPECT_EQ(rt->warning_count, 0u);

    // With no font at all the first candidates are tried too.
    fixtures::TempDir empty_game;
    // The same candidates over a game without fonts. As nothing was found before them, first.ttf
    // now loads ahead of always.ttf.
    Runtime bare(empty_game.path());
    auto bare_vfs = Vfs::open(empty_game.path().string());
    ASSERT_TRUE(bare_vfs);
    auto bare_engine = make_engine(GameMount{std::move(*bare_vfs)}, empty_game.path().string(), config);
    EXPECT_EQ(load_fonts_at_start(*bare.rt, *bare_engine, candidates),
              (std::vector<std::string>{canon(only_when_empty), canon(always)}));
}

}  // namespace
}  // namespace corvale::capi
