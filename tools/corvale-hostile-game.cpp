// corvale-hostile-game ROW DIR: writes into the game folder DIR (a copy of the sample game) one game
// file at or near its size cap, in the shape that costs a reader the most per byte, so that the
// headless host can measure what the engine takes for it through the entry table
// (scripts/measure-hostile runs every row against the sample game as its baseline).
// corvale-hostile-game --list prints the rows, one "name<TAB>file<TAB>what" line each.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/fixtures/pack_shapes.hpp"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/voice_table_writer.hpp"

namespace {

namespace fs = std::filesystem;
using corvale::Bytes;
using corvale::fixtures::ScriptAssembler;
namespace spt = corvale::fixtures::spt;

constexpr std::size_t kMiB = std::size_t{1} << 20;
// The cap of settings, list and script files; the picture index's cap is larger.
constexpr std::size_t kListCap = 64 * kMiB;
constexpr std::size_t kIndexCap = 256 * kMiB;

void write(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// `unit` repeated to exactly `size` bytes (the last copy cut).
Bytes repeated(std::string_view unit, std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(unit[i % unit.size()]);
    return out;
}

Bytes commas() { return repeated(",", kListCap); }
Bytes letter_lines() { return repeated("a\n", kListCap); }
Bytes letter_cells() { return repeated("a,", kListCap); }

// A settings file whose one value, under `key`, is a name filling the rest of the file.
Bytes one_long_value(std::string_view key, std::size_t size) {
    Bytes out(key.begin(), key.end());
    out.push_back('\t');
    while (out.size() < size) out.push_back('a');
    return out;
}

Bytes script_bytes(const ScriptAssembler& script) {
    return script.assemble(static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_A),
                           static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_B),
                           static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_C));
}

Bytes long_message_script() {
    ScriptAssembler script;
    // The table holds the message once; the rest of the file is the header and two statements.
    script.print(script.message_raw(Bytes(kListCap - 4096, 'a')), 0);
    script.end();
    return script_bytes(script);
}

// The same message of the whole file printed again and again: the backlog fills with it.
Bytes looped_message_script() {
    ScriptAssembler script;
    const auto top = script.new_label();
    script.bind(top);
    script.print(script.message_raw(Bytes(kListCap - 4096, 'a')), 0);
    script.goto_(top);
    return script_bytes(script);
}

// The message of the whole file made of `line` again and again: with a line-break escape, one
// source line every few bytes; of "#1", user string 1 (eight wide characters) again and again,
// which shows about twelve times the file.
Bytes repeated_message_script(std::string_view line) {
    ScriptAssembler script;
    script.print(script.message_raw(repeated(line, kListCap - 4096)), 0);
    script.end();
    return script_bytes(script);
}

// The message of the whole file: half 'a', then one emphasis over all of them, a mark a glyph.
// Around them, `before` and `after` one-glyph rubies: together more marks than a drawing draws,
// the emphasis's among them.
Bytes message_emphasis_script(std::size_t before = 0, std::size_t after = 0) {
    const std::string ruby = "a#[1b#]";
    const std::size_t half = (kListCap - 4096 - (before + after) * ruby.size()) / 2 - 2;
    Bytes message;
    const auto rubies = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) message.insert(message.end(), ruby.begin(), ruby.end());
    };
    rubies(before);
    message.insert(message.end(), half, 'a');
    message.push_back('#');
    message.push_back('.');
    message.insert(message.end(), half, 'b');
    rubies(after);
    ScriptAssembler script;
    script.print(script.message_raw(std::move(message)), 0);
    script.end();
    return script_bytes(script);
}

Bytes long_calcu_script() {
    // v1 = v1 + 1 + 1 + ... : one expression of about sixteen million tokens.
    std::vector<std::uint32_t> tokens;
    const std::size_t pairs = (kListCap - 4096) / 8;
    tokens.reserve(2 * pairs + 3);
    tokens.push_back(spt::var(1));
    tokens.push_back(spt::var(1));
    for (std::size_t i = 0; i < pairs; ++i) {
        tokens.push_back(spt::imm(1));
        tokens.push_back(spt::op('+'));
    }
    tokens.push_back(spt::op('='));
    ScriptAssembler script;
    script.calcu(spt::rpn(tokens));
    script.end();
    return script_bytes(script);
}

// Statements of one kind until the file is at the cap.
Bytes many_statements(const std::function<void(ScriptAssembler&)>& add) {
    ScriptAssembler script;
    add(script);
    const std::size_t one = script.words().size();
    add(script);
    // The header and the tables are words too: only the second statement's words are its own.
    const std::size_t statement_bytes = 4 * (script.words().size() - one);
    const std::size_t count = (kListCap - 4 * one - 4096) / std::max<std::size_t>(statement_bytes, 1);
    for (std::size_t i = 2; i < count; ++i) add(script);
    script.end();
    return script_bytes(script);
}

// A system menu file naming a button under every number up to the cap: "optionNumber" at its
// largest, then "Menu1Button<n><field>,<value>," for n = 1, 2, ...; `value` of -1 gives each button
// its own number as its value (a different picture name per button).
Bytes menu_buttons(std::string_view field, long value) {
    std::string text = "optionNumber,2147483647,\n";
    text.reserve(kListCap + 64);
    for (std::size_t n = 1;; ++n) {
        const std::string number = std::to_string(n);
        std::string line = "Menu1Button" + number + std::string(field) + "," +
                           (value < 0 ? number : std::to_string(value)) + ",";
        if (text.size() + line.size() > kListCap) break;
        text += line;
    }
    return Bytes(text.begin(), text.end());
}

// The same file with a picture name of its own under every button number, "<head><n><tail>": a
// folder part in the head or the tail makes each name one whose paths keep it as it is.
Bytes menu_picture_names(std::string_view head, std::string_view tail) {
    std::string text = "optionNumber,2147483647,\n";
    text.reserve(kListCap + 64);
    for (std::size_t n = 1;; ++n) {
        const std::string number = std::to_string(n);
        std::string line = "Menu1Button" + number + "FileName," + std::string(head) + number + std::string(tail) + ",";
        if (text.size() + line.size() > kListCap) break;
        text += line;
    }
    return Bytes(text.begin(), text.end());
}

// A voice table of twelve-byte records (an eight-byte name and its offset) that lacks the clip the
// story plays, and a story that plays that clip every frame.
void voice_table_of(const fs::path& root, const Bytes& vtb) {
    const std::size_t records = vtb.size() / 12;
    write(root / "cdvaw" / "zz.vtb", vtb);
    write(root / "cdvaw" / "zz.vpk", Bytes(records + 16, 0));
    ScriptAssembler script;
    const auto top = script.new_label();
    script.bind(top);
    script.sysfn(0x33330008, {2, script.string("zzmissing"), 0});
    script.draw(1);
    script.goto_(top);
    write(root / "spt" / "start.spt", script_bytes(script));
}

// ASCII names, each of a million names five or six times over.
void voice_table(const fs::path& root) {
    const std::size_t records = kListCap / 12;
    Bytes vtb(records * 12, 0);
    for (std::size_t i = 0; i < records; ++i) {
        std::uint8_t* r = vtb.data() + 12 * i;
        char name[9];
        std::snprintf(name, sizeof name, "zz%06zu", i % 1000000);
        for (int k = 0; k < 8; ++k) r[k] = static_cast<std::uint8_t>(name[k]);
        const auto offset = static_cast<std::uint32_t>(i);
        for (int k = 0; k < 4; ++k) r[8 + k] = static_cast<std::uint8_t>(offset >> (8 * k));
    }
    voice_table_of(root, vtb);
}

// The same game with the table's names in another of the fixture kit's shapes.
std::function<void(const fs::path&)> voice_table_shaped(corvale::fixtures::VtbShape shape) {
    return [shape](const fs::path& root) { voice_table_of(root, corvale::fixtures::vtb_shape(shape, kListCap / 12)); };
}

// A picture index of 13-byte entries (two words and a four-byte name with its NUL): about twenty
// million different names, all pointing at the start of a small data file.
void picture_index(const fs::path& root) {
    static constexpr std::string_view kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz!#$%&'()+-.;=@[]^_`{}~";
    const std::size_t n = (kIndexCap - 4) / 13;
    const std::size_t names_at = 4 + 8 * n;
    Bytes gtb(names_at + 5 * n, 0);
    auto put_u32 = [&gtb](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) gtb[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    put_u32(0, static_cast<std::uint32_t>(n));
    const std::size_t a = kAlphabet.size();
    for (std::size_t i = 0; i < n; ++i) {
        put_u32(4 + 4 * i, static_cast<std::uint32_t>(5 * i));
        std::size_t v = i;
        for (int k = 0; k < 4; ++k) {
            gtb[names_at + 5 * i + k] = static_cast<std::uint8_t>(kAlphabet[v % a]);
            v /= a;
        }
    }
    write(root / "dwq" / "bg.gtb", gtb);
    write(root / "dwq" / "bg.gpk", Bytes(16, 0));
}

// A platform pack whose index tables are at their 64 MiB cap, in one of the fixture kit's shapes.
std::function<void(const fs::path&)> platform_pack(corvale::fixtures::YubShape shape) {
    return [shape](const fs::path& root) {
        write(root / "iospack.yub", corvale::fixtures::yub_shape(shape, 64 * kMiB));
    };
}

// A route of its own for a row whose file only a screen off the sample's route reads: the sample
// input up to tick `keep`, then `then` (lines of the input format), into DIR/hostile-input.txt.
std::function<void(const fs::path&)> with_route(std::function<void(const fs::path&)> write_file, long keep,
                                                std::string then) {
    return [write_file, keep, then](const fs::path& root) {
        write_file(root);
        std::ifstream in(root / "sample-input.txt");
        std::string route;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#' || std::stol(line) <= keep) route += line + '\n';
        }
        route += then;
        write(root / "hostile-input.txt", Bytes(route.begin(), route.end()));
    };
}

// The choice screen's own route: the sample's New game, then over the choices a hover, down, up
// and up again (the cursor wraps to the last choice), the system menu and back, and a click on
// the second box.
std::function<void(const fs::path&)> choice_route(std::function<void(const fs::path&)> write_file) {
    return with_route(std::move(write_file), 50,
                      "70 pointer 320 180\n"
                      "80 key 81 down\n80 key 81 up\n"
                      "90 key 82 down\n90 key 82 up\n"
                      "100 key 82 down\n100 key 82 up\n"
                      "110 key 16 down\n110 key 16 up\n"
                      "130 key 41 down\n130 key 41 up\n"
                      "160 click 320 222\n");
}

// One SELECT whose choice list fills the rest of the file, every choice the one string "a".
Bytes select_one_text_script() {
    ScriptAssembler script;
    const std::int32_t a = script.string("a");
    script.select(std::vector<std::int32_t>((kListCap - 4096) / 4, a));
    script.end();
    return script_bytes(script);
}

// The same with a string "a" of its own for each choice: a word for the choice, one in the
// string table and one for the text.
Bytes select_own_texts_script() {
    ScriptAssembler script;
    std::vector<std::int32_t> choices((kListCap - 4096) / 12);
    for (std::int32_t& choice : choices) choice = script.string("a");
    script.select(choices);
    script.end();
    return script_bytes(script);
}

// One choice whose text is the whole file, half-width katakana: a byte each, three in UTF-8.
Bytes select_long_text_script() {
    ScriptAssembler script;
    script.select({script.string_raw(repeated("\xB1", kListCap - 4096))});
    script.end();
    return script_bytes(script);
}

// A million choices, each a text of its own that runs on to the end of one long text: the string
// table's entries point at the long text's successive words.
Bytes select_long_texts_script() {
    constexpr std::size_t kChoices = std::size_t{1} << 20;
    ScriptAssembler script;
    std::vector<std::int32_t> choices(kChoices);
    for (std::int32_t& choice : choices) choice = script.string_raw({});
    const std::int32_t long_text = script.string_raw(Bytes(kListCap - 4096 - 12 * kChoices, 'a'));
    script.select(choices);
    script.end();
    std::vector<std::uint32_t> words = script.words();
    const std::uint32_t table = words[7];
    const std::uint32_t start = words[table + static_cast<std::uint32_t>(long_text)];
    for (std::size_t i = 0; i < kChoices; ++i) words[table + i] = start + static_cast<std::uint32_t>(i);
    return ScriptAssembler::scramble(words, static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_A),
                                     static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_B),
                                     static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_C));
}

// One choice and a second list of texts (which the screen never shows) filling the file.
Bytes select_extras_script() {
    ScriptAssembler script;
    const std::int32_t a = script.string("a");
    script.select({a}, std::vector<std::int32_t>((kListCap - 4096) / 4, a));
    script.end();
    return script_bytes(script);
}

// A statement of the script's, then a frame's wait, again and again: the statement runs every
// frame.
Bytes every_frame_script(const std::function<void(ScriptAssembler&)>& add) {
    ScriptAssembler script;
    const auto top = script.new_label();
    script.bind(top);
    add(script);
    script.draw(1);
    script.goto_(top);
    return script_bytes(script);
}

// The story's name (STORYNAME) of a string of the whole file, or its debug line (DEBUG) of a
// message of the whole file, every frame.
Bytes story_name_script() {
    return every_frame_script([](ScriptAssembler& s) { s.sysfn(0x33330051, {1, s.string_raw(Bytes(kListCap - 4096, 'a'))}); });
}
Bytes debug_script() {
    return every_frame_script([](ScriptAssembler& s) { s.sysfn(0x33330042, {s.message_raw(Bytes(kListCap - 4096, 'a'))}); });
}

// A system function that reads two arguments (STARTMESSAGE) given sixteen million, every frame.
Bytes many_arguments_script() {
    return every_frame_script([](ScriptAssembler& s) {
        std::vector<std::int32_t> operands((kListCap - 4096) / 4, 1);
        operands[0] = static_cast<std::int32_t>(operands.size() - 1);
        s.sysfn(0x3333001B, operands);
    });
}

// An OVERRAP of a one-frame wipe followed by sixteen million more words, again and again.
Bytes overrap_words_script() {
    ScriptAssembler script;
    const auto top = script.new_label();
    script.bind(top);
    std::vector<std::int32_t> words((kListCap - 4096) / 4, 1);
    words[0] = 0;
    script.overrap(words);
    script.goto_(top);
    return script_bytes(script);
}

struct Row {
    std::string name;
    std::string file;
    std::string what;
    std::function<void(const fs::path&)> write;
};

std::function<void(const fs::path&)> file(const std::string& path, std::function<Bytes()> make) {
    return [path, make](const fs::path& root) { write(root / path, make()); };
}

std::vector<Row> rows() {
    std::vector<Row> r;
    r.push_back({"game-commas", "init2/game.xtx", "settings of only commas", file("init2/game.xtx", commas)});
    r.push_back({"game-lines", "init2/game.xtx", "settings of one-letter lines", file("init2/game.xtx", letter_lines)});
    r.push_back({"exesetup-commas", "spt/exesetup.xtx", "settings of only commas", file("spt/exesetup.xtx", commas)});
    r.push_back({"mouse-commas", "init/mouse.xtx", "settings of only commas", file("init/mouse.xtx", commas)});
    for (const char* screen : {"title", "omake", "messageWindow", "printmessage", "save", "load", "datafile", "config",
                               "backlog", "ListenBGM"}) {
        const std::string path = std::string("init/") + screen + ".xtx";
        auto writer = file(path, commas);
        // The system menu's third button opens the configuration, the wheel on a message the
        // backlog, the extras menu's third entry the music room.
        const std::string_view name = screen;
        if (name == "config") writer = with_route(writer, 210, "220 click 320 148\n");
        if (name == "backlog") writer = with_route(writer, 190, "210 wheel 1\n");
        if (name == "ListenBGM") writer = with_route(writer, 360, "390 click 200 280\n");
        r.push_back({std::string(screen) + "-commas", path, "screen settings of only commas", writer});
    }
    // The sample input opens the system menu with M at tick 210.
    r.push_back({"systemmenu-buttons", "init/systemmenu.xtx", "a PrintX key for every button number",
                 file("init/systemmenu.xtx", [] { return menu_buttons("PrintX", 5); })});
    r.push_back({"systemmenu-names", "init/systemmenu.xtx", "a different picture name for every button number",
                 file("init/systemmenu.xtx", [] { return menu_buttons("FileName", -1); })});
    r.push_back({"systemmenu-folder-names", "init/systemmenu.xtx", "a different picture name in a folder for every button number",
                 file("init/systemmenu.xtx", [] { return menu_picture_names("x\\n", ""); })});
    r.push_back({"systemmenu-dotted-names", "init/systemmenu.xtx", "a different picture name under \"a/b/..\" for every button number",
                 file("init/systemmenu.xtx", [] { return menu_picture_names("a/b/../n", ""); })});
    r.push_back({"systemmenu-folder-ends", "init/systemmenu.xtx", "a different folder name ending in a separator for every button number",
                 file("init/systemmenu.xtx", [] { return menu_picture_names("x\\n", "\\"); })});
    r.push_back({"var-commas", "spt/var.xtx", "name list of only commas", file("spt/var.xtx", commas)});
    r.push_back({"charaname-commas", "spt/charaname.xtx", "name list of only commas", file("spt/charaname.xtx", commas)});
    // One speaker name of the whole file that must be decoded to be read: half-width katakana
    // (one byte each, three in UTF-8), or bytes no decoder takes (each read as U+FFFD).
    r.push_back({"charaname-one-sjis", "spt/charaname.xtx", "one half-width katakana name of the whole file",
                 file("spt/charaname.xtx", [] { return repeated("\xB1", kListCap); })});
    r.push_back({"charaname-one-invalid", "spt/charaname.xtx", "one name of invalid bytes of the whole file",
                 file("spt/charaname.xtx", [] { return repeated("\x80", kListCap); })});
    r.push_back({"charaname-one-escapes", "spt/charaname.xtx", "one name of the whole file of user-string escapes",
                 file("spt/charaname.xtx", [] { return repeated("#1", kListCap); })});
    r.push_back({"var-lines", "spt/var.xtx", "name list of one-letter lines", file("spt/var.xtx", letter_lines)});
    r.push_back({"command-lines", "spt/command.xtx", "name list of one-letter lines", file("spt/command.xtx", letter_lines)});
    r.push_back({"function-lines", "spt/function.xtx", "name list of one-letter lines", file("spt/function.xtx", letter_lines)});
    r.push_back({"sptlist-commas", "spt/sptlist.xtx", "list of only commas", file("spt/sptlist.xtx", commas)});
    r.push_back({"systemse-commas", "yub/systemse.xtx", "list of only commas", file("yub/systemse.xtx", commas)});
    r.push_back({"selist-commas", "spt/selist.xtx", "list of only commas", file("spt/selist.xtx", commas)});
    r.push_back({"cglist-cells", "spt/cglist1.xtx", "list of one-letter cells", file("spt/cglist1.xtx", letter_cells)});
    r.push_back({"bgmlist-cells", "spt/bgmlist.xtx", "list of one-letter cells", file("spt/bgmlist.xtx", letter_cells)});
    r.push_back({"movielist-cells", "spt/movielist.xtx", "list of one-letter cells", file("spt/movielist.xtx", letter_cells)});
    r.push_back({"listenbgmlist-cells", "yub/listenbgmlist.xtx", "list of one-letter cells",
                 with_route(file("yub/listenbgmlist.xtx", letter_cells), 360, "390 click 200 280\n")});
    r.push_back({"cglist-one-name", "spt/cglist1.xtx", "one picture name of the whole file",
                 file("spt/cglist1.xtx", [] { return repeated("a", 60 * kMiB); })});
    r.push_back({"cglist-one-escaped-name", "spt/cglist1.xtx", "one picture name of the whole file of user-string escapes",
                 file("spt/cglist1.xtx", [] { return repeated("#1", 60 * kMiB); })});
    r.push_back({"title-long-picture", "init/title.xtx", "filenamebg of the whole file",
                 file("init/title.xtx", [] { return one_long_value("filenamebg", kListCap); })});
    r.push_back({"omake-long-picture", "init/omake.xtx", "filenamebg of the whole file",
                 file("init/omake.xtx", [] { return one_long_value("filenamebg", kListCap); })});
    r.push_back({"window-long-picture", "init/messageWindow.xtx", "filenameWindow of the whole file",
                 file("init/messageWindow.xtx", [] { return one_long_value("filenameWindow", kListCap); })});
    r.push_back({"voice-table", "cdvaw/zz.vtb", "5.6 M records without the clip played every frame", voice_table});
    r.push_back({"voice-table-distinct", "cdvaw/zz.vtb", "5.6 M different ASCII names, none the clip played",
                 voice_table_shaped(corvale::fixtures::VtbShape::Distinct)});
    r.push_back({"voice-table-high", "cdvaw/zz.vtb", "5.6 M different names of bytes above 0x7F to decode",
                 voice_table_shaped(corvale::fixtures::VtbShape::HighBytes)});
    r.push_back({"voice-table-broken", "cdvaw/zz.vtb", "5.6 M different names of broken UTF-8",
                 voice_table_shaped(corvale::fixtures::VtbShape::Broken)});
    r.push_back({"picture-index", "dwq/bg.gtb", "20 M entries of different names", picture_index});
    r.push_back({"platform-pack-tiny", "iospack.yub", "index tables of unique two-byte file names",
                 platform_pack(corvale::fixtures::YubShape::TinyFiles)});
    r.push_back({"platform-pack-shared", "iospack.yub", "index tables whose files all name one run",
                 platform_pack(corvale::fixtures::YubShape::SharedName)});
    r.push_back({"platform-pack-chunk", "iospack.yub", "a chunk table naming one small chunk again and again",
                 platform_pack(corvale::fixtures::YubShape::RepeatedChunk)});
    r.push_back({"platform-pack-folders", "iospack.yub", "small folders of one file each",
                 platform_pack(corvale::fixtures::YubShape::ManyFolders)});
    r.push_back({"script-message", "spt/start.spt", "one PRINT of a message of the whole file",
                 file("spt/start.spt", long_message_script)});
    r.push_back({"script-message-escapes", "spt/start.spt", "one PRINT of a message of the whole file of user-string escapes",
                 file("spt/start.spt", [] { return repeated_message_script("#1"); })});
    r.push_back({"script-message-lines", "spt/start.spt", "one PRINT of a message of the whole file of line-break escapes",
                 file("spt/start.spt", [] { return repeated_message_script("#N"); })});
    // Lines of one control character each: drawn (off the frame) but never recorded for the host.
    r.push_back({"script-message-control-lines", "spt/start.spt", "one PRINT of lines of one control character each",
                 file("spt/start.spt", [] { return repeated_message_script("\x01#N"); })});
    // Half-width katakana: a byte each, three in UTF-8, the most a text grows when decoded.
    r.push_back({"script-message-half-width", "spt/start.spt", "one PRINT of a message of the whole file of half-width katakana",
                 file("spt/start.spt", [] { return repeated_message_script("\xB1\xB2\xB3\xB4\xB5"); })});
    // Kanji and no kana: the text of most weight to decode and to tell the encoding of.
    r.push_back({"script-message-kanji", "spt/start.spt", "one PRINT of a message of the whole file of kanji",
                 file("spt/start.spt", [] { return repeated_message_script("\x8A\xBF\x8E\x9A"); })});
    // A colour, a kanji with a two-character ruby of kana, the default colour: five runs in
    // fifteen bytes (Shift_JIS).
    r.push_back({"script-message-markup", "spt/start.spt", "one PRINT of colours and rubies again and again",
                 file("spt/start.spt", [] { return repeated_message_script("#R\x8A\xBF#[2\x82\xA9\x82\xC8#]#K"); })});
    r.push_back({"script-message-emphasis", "spt/start.spt", "one PRINT of half the file's glyphs and one emphasis over them",
                 file("spt/start.spt", [] { return message_emphasis_script(); })});
    r.push_back({"script-message-emphasis-marks", "spt/start.spt",
                 "one PRINT of half the file's glyphs and one emphasis over them among 300 short rubies",
                 file("spt/start.spt", [] { return message_emphasis_script(200, 100); })});
    r.push_back({"script-message-loop", "spt/start.spt", "one PRINT of a message of the whole file in a loop",
                 file("spt/start.spt", looped_message_script)});
    r.push_back({"script-long-calcu", "spt/start.spt", "one CALCU of sixteen million tokens",
                 file("spt/start.spt", long_calcu_script)});
    r.push_back({"script-short-calcu", "spt/start.spt", "short CALCU statements",
                 file("spt/start.spt", [] {
                     return many_statements([](ScriptAssembler& s) { s.calcu(spt::assign(1, 5)); });
                 })});
    r.push_back({"script-next", "spt/start.spt", "NEXT statements",
                 file("spt/start.spt", [] { return many_statements([](ScriptAssembler& s) { s.next(); }); })});
    // The choice screen and the script's SELECT.
    r.push_back({"script-select", "spt/start.spt", "one SELECT of sixteen million choices of one string",
                 choice_route(file("spt/start.spt", select_one_text_script))});
    r.push_back({"script-select-own-texts", "spt/start.spt", "one SELECT of 5.6 M choices of a one-letter string each",
                 choice_route(file("spt/start.spt", select_own_texts_script))});
    r.push_back({"script-select-long-text", "spt/start.spt", "one SELECT of one choice of half-width katakana of the whole file",
                 choice_route(file("spt/start.spt", select_long_text_script))});
    r.push_back({"script-select-long-texts", "spt/start.spt", "one SELECT of a million different texts running to the file's end",
                 choice_route(file("spt/start.spt", select_long_texts_script))});
    r.push_back({"script-story-name", "spt/start.spt", "STORYNAME of a string of the whole file every frame",
                 file("spt/start.spt", story_name_script)});
    r.push_back({"script-debug", "spt/start.spt", "DEBUG of a message of the whole file every frame",
                 file("spt/start.spt", debug_script)});
    r.push_back({"script-arguments", "spt/start.spt", "STARTMESSAGE of sixteen million arguments every frame",
                 file("spt/start.spt", many_arguments_script)});
    r.push_back({"script-overrap-words", "spt/start.spt", "OVERRAP of sixteen million words again and again",
                 file("spt/start.spt", overrap_words_script)});
    r.push_back({"script-draw-zero", "spt/start.spt", "DRAW 0 statements",
                 file("spt/start.spt", [] { return many_statements([](ScriptAssembler& s) { s.draw(0); }); })});
    r.push_back({"script-select-extras", "spt/start.spt", "one SELECT of one choice and sixteen million second texts",
                 choice_route(file("spt/start.spt", select_extras_script))});
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<Row> all = rows();
        if (argc == 2 && std::string_view(argv[1]) == "--list") {
            for (const Row& row : all) std::printf("%s\t%s\t%s\n", row.name.c_str(), row.file.c_str(), row.what.c_str());
            return 0;
        }
        if (argc != 3) {
            std::fputs("usage: corvale-hostile-game ROW DIR | --list\n", stderr);
            return 2;
        }
        for (const Row& row : all) {
            if (std::string_view(argv[1]) != row.name) continue;
            row.write(argv[2]);
            return 0;
        }
        std::fprintf(stderr, "corvale-hostile-game: no row %s\n", argv[1]);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "corvale-hostile-game: %s\n", e.what());
        return 1;
    }
}
