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
#include <tuple>
#include <vector>

#include "corvale/fixtures/audio_writer.hpp"
#include "corvale/fixtures/content_list_shapes.hpp"
#include "corvale/fixtures/large_script.hpp"
#include "corvale/fixtures/message_shapes.hpp"
#include "corvale/fixtures/mft_writer.hpp"
#include "corvale/fixtures/pack_shapes.hpp"
#include "corvale/fixtures/picture_writer.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/fixtures/script_assembler.hpp"
#include "corvale/fixtures/settings_writer.hpp"
#include "corvale/fixtures/ttf_writer.hpp"
#include "corvale/fixtures/voice_table_writer.hpp"

namespace {

namespace fs = std::filesystem;
using corvale::Bytes;
using corvale::fixtures::PlaceOrder;
using corvale::fixtures::ScriptAssembler;
namespace spt = corvale::fixtures::spt;

constexpr std::size_t kMiB = std::size_t{1} << 20;
// The cap of settings, list and script files; the picture index's and a font's cap is larger.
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

// A script of the fixture kit's costliest shapes to decode ahead, at the cap (the kit writes it
// plain, as little-endian words), scrambled with this build's keys.
std::function<Bytes()> decoded_shape(corvale::fixtures::ScriptShape shape) {
    return [shape] {
        const Bytes plain = corvale::fixtures::large_script(shape, kListCap - 4096);
        std::vector<std::uint32_t> words(plain.size() / 4);
        for (std::size_t i = 0; i < words.size(); ++i) {
            for (int k = 0; k < 4; ++k) words[i] |= std::uint32_t{plain[4 * i + k]} << (8 * k);
        }
        return ScriptAssembler::scramble(words, static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_A),
                                         static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_B),
                                         static_cast<std::uint32_t>(CORVALE_SCRIPT_KEY_C));
    };
}

// As many messages of kanji as the loader samples to choose the script's encoding, filling the
// file between them; the story prints the last.
Bytes sampled_messages_script() {
    constexpr std::size_t kMessages = 512;
    const std::size_t each = (kListCap - 16384) / kMessages / 4 * 4;
    ScriptAssembler script;
    std::int32_t last = 0;
    for (std::size_t i = 0; i < kMessages; ++i) last = script.message_raw(repeated("\x8A\xBF\x8E\x9A", each));
    script.print(last, 0);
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

// A save file of 32-byte chunk headers without payload (total size 32, code 0, no name): the
// most chunks a chunk walk can meet in `size` bytes.
Bytes empty_chunks(std::size_t size) {
    Bytes out(size / 32 * 32, 0);
    for (std::size_t at = 0; at < out.size(); at += 32) out[at] = 32;
    return out;
}

// The title's music as a PCM WAVE in the music container at the sound cap, its format record
// followed by empty chunks up to a short data chunk at the end: every chunk is walked to find the
// data and the loop.
Bytes music_of_empty_chunks() {
    const Bytes format = corvale::fixtures::wave_format(1, 2, 22050, 16);
    const std::size_t size = kIndexCap - 64;
    Bytes riff(size, 0);
    auto put = [&riff](std::size_t at, std::string_view id, std::uint32_t length) {
        for (std::size_t k = 0; k < 4; ++k) riff[at + k] = static_cast<std::uint8_t>(id[k]);
        for (int k = 0; k < 4; ++k) riff[at + 4 + k] = static_cast<std::uint8_t>(length >> (8 * k));
    };
    put(0, "RIFF", static_cast<std::uint32_t>(size - 8));
    for (std::size_t k = 0; k < 4; ++k) riff[8 + k] = static_cast<std::uint8_t>("WAVE"[k]);
    put(12, "fmt ", static_cast<std::uint32_t>(format.size()));
    std::copy(format.begin(), format.end(), riff.begin() + 20);
    const std::size_t data_bytes = 22050 * 4;
    std::size_t at = 20 + format.size();
    for (; at + 8 <= size - 8 - data_bytes; at += 8) put(at, "junk", 0);
    put(at, "data", static_cast<std::uint32_t>(size - at - 8));
    return corvale::fixtures::wgq_file('0', riff);
}

// ---- Pictures: the story's background ("dwq\\bg\\bgfield"), which the sample route loads when
// the story starts, again when the saved slot is loaded and when the scene replay restarts it.
// At the pixel cap (8192 x 8192, 2^26 pixels): 256 MiB of pixels and a 64 MiB mask decoded from
// files that say little about it.

constexpr std::uint32_t kPictureSide = 8192;
const char* const kBackground = "dwq/bg/bgfield.dwq";

// Every pixel transparent black: the compressors make almost nothing of it, and the alpha makes
// a mask the size of the picture.
Bytes zero_png(std::uint32_t width, std::uint32_t height, bool interlaced = false) {
    return corvale::fixtures::png_file(width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0),
                                       true, interlaced);
}

Bytes black_jpeg(bool progressive) {
    const std::vector<std::uint8_t> rgb(std::size_t{kPictureSide} * kPictureSide * 3, 0);
    return corvale::fixtures::jpeg_file(kPictureSide, kPictureSide, rgb, 100, progressive);
}

Bytes container(std::int32_t width, std::int32_t height, char type, const Bytes& payload) {
    corvale::fixtures::DwqHeader header{width, height, type};
    if (type == '5' || type == '7') header.jpeg_length = static_cast<std::int32_t>(payload.size());
    return corvale::fixtures::dwq_container(header, payload);
}

constexpr auto kSide = static_cast<std::int32_t>(kPictureSide);

// Packed palette rows of zeros and a packed mask of zeros: a few hundred kilobytes.
Bytes packed_container() {
    const std::vector<std::uint8_t> zeros(std::size_t{kPictureSide} * kPictureSide, 0);
    Bytes payload = corvale::fixtures::dwq_bmp_indexed(kPictureSide, kPictureSide, {0}, zeros, true);
    const Bytes mask = corvale::fixtures::dwq_mask(kPictureSide, kPictureSide, zeros);
    payload.insert(payload.end(), mask.begin(), mask.end());
    return container(kSide, kSide, '3', payload);
}

Bytes rgb_container() {
    return container(kSide, kSide, '4',
                     corvale::fixtures::dwq_bmp_rgb(kPictureSide, kPictureSide,
                                                    std::vector<std::uint32_t>(std::size_t{kPictureSide} * kPictureSide, 0)));
}

Bytes plain_bmp() {
    return corvale::fixtures::bmp_file(kPictureSide, kPictureSide,
                                       std::vector<std::uint32_t>(std::size_t{kPictureSide} * kPictureSide, 0));
}

// ---- Fonts, from the game's "font" folder.

// A bitmap font at the font cap (256 MiB): 4,096 cells of 256 x 256 at 8 bits.
Bytes large_mft() {
    corvale::fixtures::MftDescription font;
    font.size = 256;
    font.bits_per_pixel = 8;
    font.glyphs.push_back({0x82, 0xA0, {"#"}});
    font.min_glyph_count = 4095;
    return corvale::fixtures::mft_file(font);
}

// An outline font whose every printable ASCII character is one contour of 60,000 points zigzagging
// across the em: what the rasterizer walks for each new glyph the story's text shows.
Bytes many_point_ttf() {
    std::vector<std::pair<std::int16_t, std::int16_t>> zigzag;
    constexpr int kPoints = 60000;
    for (int i = 0; i < kPoints; ++i) {
        zigzag.emplace_back(static_cast<std::int16_t>(i * 1000 / kPoints), static_cast<std::int16_t>(i % 2 ? 800 : -200));
    }
    corvale::fixtures::TtfDescription font;
    for (char32_t c = 0x21; c < 0x7F; ++c) font.glyphs.push_back({c, 600, {zigzag}});
    return corvale::fixtures::ttf_file(font);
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

// Sounds. The sample game decodes system sound 0, "vaw/sys/decide.vaw", at its start, within the
// system sounds' budget of 64 MiB of samples (32 Mi of them), and plays "wgq/title.wgq" on the
// title; a story that plays a sound effect every frame plays "vaw/se/{name}.vaw".
constexpr std::uint64_t kSystemSoundSamples = std::uint64_t{32} << 20;
constexpr std::uint64_t kSoundCap = std::uint64_t{256} << 20;

// A few seconds of noise at a modest level: a pattern the encoders cannot shrink past their rate.
std::vector<std::int16_t> noise_pattern() {
    std::vector<std::int16_t> out(48000);
    std::uint32_t state = 12345;
    for (std::int16_t& s : out) {
        state = state * 1103515245u + 12345u;
        s = static_cast<std::int16_t>(static_cast<int>((state >> 16) % 8192) - 4096);
    }
    return out;
}

// A mono WAV in `codec` of `frames` frames at 8 kHz.
std::function<Bytes()> encoded(corvale::fixtures::WavCodec codec, std::uint64_t frames) {
    return [codec, frames] {
        const std::vector<std::int16_t> pattern = noise_pattern();
        return corvale::fixtures::encoded_wav(codec, pattern, frames, 1, 8000);
    };
}

// Ogg Vorbis of silence: a packet of a few bytes for every block of samples.
Bytes silent_vorbis(std::size_t frames, int channels) {
    const std::vector<float> silence(frames * static_cast<std::size_t>(channels), 0.0f);
    return corvale::fixtures::vorbis_stream(silence, channels, 8000, {}, -0.1f);
}

// A PCM WAV whose data chunk states 4 GiB around a body of 16 samples.
Bytes pcm_claiming_4_gib() {
    using corvale::fixtures::riff_wave;
    Bytes out = riff_wave({{"fmt ", corvale::fixtures::wave_format(1, 1, 8000, 16)}, {"data", Bytes(32, 0)}});
    for (std::size_t k = 0; k < 4; ++k) out[out.size() - 36 + k] = 0xFF;
    return out;
}

// A WAV of empty chunks up to the cap, then its format and eight samples: `tag` 1 is integer PCM
// (read by the engine), 7 u-law (read by libsndfile).
std::function<Bytes()> many_chunks(std::uint16_t tag, std::uint64_t size) {
    return [tag, size] {
        using corvale::fixtures::riff_wave;
        const Bytes tail = riff_wave({{"fmt ", corvale::fixtures::wave_format(tag, 1, 8000, tag == 1 ? 16 : 8)},
                                      {"data", Bytes(16, 0)}});
        Bytes out(tail.begin(), tail.begin() + 12);
        const std::size_t chunks = (size - tail.size()) / 8;
        out.reserve(12 + 8 * chunks + tail.size());
        for (std::size_t i = 0; i < chunks; ++i) out.insert(out.end(), {'j', 'u', 'n', 'k', 0, 0, 0, 0});
        out.insert(out.end(), tail.begin() + 12, tail.end());
        const auto riff = static_cast<std::uint32_t>(out.size() - 8);
        for (std::size_t k = 0; k < 4; ++k) out[4 + k] = static_cast<std::uint8_t>(riff >> (8 * k));
        return out;
    };
}

// Music in the game's container, "wgq/title.wgq", of a RIFF payload.
std::function<Bytes()> wgq_of(std::function<Bytes()> payload) {
    return [payload] { return corvale::fixtures::wgq_file('0', payload()); };
}

// An 8-bit PCM WAV of as many samples as a decode takes (128 Mi): the engine keeps them as 16 bits.
Bytes pcm8_at_cap() {
    using corvale::fixtures::riff_wave;
    return riff_wave({{"fmt ", corvale::fixtures::wave_format(1, 1, 8000, 8)}, {"data", Bytes(kSoundCap / 2, 128)}});
}

// A story that plays sound effect 0 ("hit" in the list of sound effects) on channel 0 every frame.
void sound_every_frame(const fs::path& root, const Bytes& sound) {
    write(root / "spt" / "selist.xtx", Bytes{'h', 'i', 't', ',', '-', '\n'});
    write(root / "vaw" / "se" / "hit.vaw", sound);
    ScriptAssembler script;
    const auto top = script.new_label();
    script.bind(top);
    script.sysfn(0x33330009, {4, 0, 0, 0, 0});  // four values: sound 0, channel 0, volume offset 0, once
    script.draw(1);
    script.goto_(top);
    write(root / "spt" / "start.spt", script_bytes(script));
}

// A story that plays the voice "ab0001" ("cdvaw/ab/ab0001.vaw") on channel 0 every frame.
void voice_every_frame(const fs::path& root, const Bytes& clip) {
    write(root / "cdvaw" / "ab" / "ab0001.vaw", clip);
    ScriptAssembler script;
    const auto top = script.new_label();
    script.bind(top);
    script.sysfn(0x33330008, {2, script.string("ab0001"), 0});
    script.draw(1);
    script.goto_(top);
    write(root / "spt" / "start.spt", script_bytes(script));
}

// Names the script hands to the functions that look a file up by name, each of the whole file:
// plain ASCII, or half-width katakana (a byte each in Shift_JIS, three once decoded).
enum class NameShape { Ascii, HalfWidth };

Bytes long_name(NameShape shape, std::size_t size) {
    return shape == NameShape::Ascii ? repeated("a", size) : repeated("\xB1\xB2\xB3\xB4\xB5", size);
}

// The size of a name that leaves room for the script's header and its few statements.
constexpr std::size_t kScriptName = kListCap - 4096;

// A script that hands the name to one statement, `call` (given the name's string), once and then
// shows a short message, or with `loop` again on every frame.
Bytes named_call_script(NameShape shape, bool loop, const std::function<void(ScriptAssembler&, std::int32_t)>& call) {
    ScriptAssembler script;
    const std::int32_t name = script.string_raw(long_name(shape, kScriptName));
    const auto top = script.new_label();
    script.bind(top);
    call(script, name);
    if (loop) {
        script.draw(1);
        script.goto_(top);
    } else {
        script.print(script.message("after the name"), 0);
        script.end();
    }
    return script_bytes(script);
}

// The script's system functions by code, with the operands around the name's string.
constexpr std::uint32_t kMusic = 0x33330007;
constexpr std::uint32_t kVoice = 0x33330008;
constexpr std::uint32_t kSound = 0x33330009;
constexpr std::uint32_t kLoadDwq = 0x33330015;
constexpr std::uint32_t kPreloadDwq = 0x3333001F;
constexpr std::uint32_t kFilmName = 0x33330050;
constexpr std::uint32_t kStoryName = 0x33330051;

// A sound or music list whose first name, the one the script plays by number 0 (sound) or 1
// (music), is of the whole file, and a script that plays it on every frame.
std::function<void(const fs::path&)> long_listed_name(const std::string& list, NameShape shape, std::uint32_t code,
                                                      std::int32_t number) {
    return [list, shape, code, number](const fs::path& root) {
        Bytes bytes = long_name(shape, kListCap - 16);
        for (char c : std::string_view(",x.wav,\n")) bytes.push_back(static_cast<std::uint8_t>(c));
        write(root / list, bytes);
        ScriptAssembler script;
        const auto top = script.new_label();
        script.bind(top);
        script.sysfn(code, {4, number, 0, 0, 0});
        script.draw(1);
        script.goto_(top);
        write(root / "spt" / "start.spt", script_bytes(script));
    };
}

// A host that reads the message text and the text layout after every tick, as the headless host
// does with --host-text (scripts/measure-hostile passes the options of DIR/hostile-options.txt).
std::function<void(const fs::path&)> with_host_text(std::function<void(const fs::path&)> write_file) {
    return [write_file](const fs::path& root) {
        write_file(root);
        const std::string options = "--host-text\n";
        write(root / "hostile-options.txt", Bytes(options.begin(), options.end()));
    };
}

// The flow chart's data, read by the script's chart functions: a function list naming them, and
// a story that asks every frame whether an absent node is complete (a search of every node) and
// what share of each chart is done (a walk over every node), so each later tick pays for both.
void chart_game(const fs::path& root, const Bytes& chart) {
    write(root / "chart" / "chart1.xtx", chart);
    const std::string functions =
        "adjustdate\nstopf5\nsavesystemfile\nlayer\nnotice\nsetachievement\nsetresult\ngetresult\ncheck\n"
        "checksys\nsetscene\nsetcg\nmita\neraberu\nslotcomplete\nslotonoff\nslotevent\ngenzaichi\ncheckallcomp\n";
    write(root / "spt" / "function.xtx", Bytes(functions.begin(), functions.end()));
    // The variables the functions write, so that each answer is made.
    write(root / "spt" / "var.xtx", corvale::fixtures::list_file({"コンプ・ＭＡＰ１", "コンプ・ＭＡＰＴＯＴＡＬ", "スロット・コンプリート"}));
    constexpr std::uint32_t kSlotComplete = 14;
    constexpr std::uint32_t kCheckAllComp = 18;
    ScriptAssembler script;
    const auto top = script.new_label();
    script.bind(top);
    script.userfn(kSlotComplete, {spt::lone(spt::imm(7))});
    script.userfn(kCheckAllComp, {});
    script.draw(1);
    script.goto_(top);
    write(root / "spt" / "start.spt", script_bytes(script));
}

std::function<void(const fs::path&)> chart_of(std::function<Bytes()> make) {
    return [make](const fs::path& root) { chart_game(root, make()); };
}

// A chart file at the cap: `head`, then `unit` again and again. Its first token is the chart's
// leading number, never a node.
Bytes chart_bytes(std::string_view head, std::string_view unit) {
    Bytes out = repeated(unit, kListCap - head.size());
    out.insert(out.begin(), head.begin(), head.end());
    return out;
}

// A screen off the sample's route, opened by the story at once: the command list names it first,
// and the script's user command 0 calls it. After the sample's New game the run stays on it, so
// every later tick is one of the screen's; `then` is input for the screen after the sample's.
std::function<void(const fs::path&)> on_screen(std::string screen, std::string path, std::function<Bytes()> make,
                                               std::string then = "") {
    auto write_all = [screen, path, make](const fs::path& root) {
        write(root / path, make());
        write(root / "spt" / "command.xtx", corvale::fixtures::list_file({screen}));
        ScriptAssembler script;
        script.usercmd(0, {});
        script.print(script.message("after the screen"), 0);
        script.end();
        write(root / "spt" / "start.spt", script_bytes(script));
    };
    return with_route(write_all, 50, std::move(then));
}

// The glossary with one term, marked seen by the story before it opens the screen, whose text
// file ("yub\\term\\big.xtx") is written by `make`; the route clicks the term, which reads the file
// and shows its lines beside the list.
std::function<void(const fs::path&)> term_text(std::function<Bytes()> make) {
    auto write_all = [make](const fs::path& root) {
        write(root / "yub" / "term" / "big.xtx", make());
        const std::string list = "term,0,0,big\n";
        write(root / "spt" / "termList.xtx", Bytes(list.begin(), list.end()));
        write(root / "spt" / "command.xtx", corvale::fixtures::list_file({"printterm"}));
        constexpr std::uint32_t kSetTerm = 0x3333006D;
        ScriptAssembler script;
        script.sysfn(kSetTerm, {1, 0});
        script.usercmd(0, {});
        script.print(script.message("after the screen"), 0);
        script.end();
        write(root / "spt" / "start.spt", script_bytes(script));
    };
    // The first term's row is at (48, 112) and 34 pixels high.
    return with_route(write_all, 50, "150 click 60 125\n200 click 60 125\n");
}

// The voice room's flag table at the cap: 16-byte records, each of a ten-byte name of its own,
// ASCII or half-width katakana (three bytes of UTF-8 each).
Bytes voice_flags(bool half_width) {
    const std::size_t records = (kListCap - 32) / 16;
    Bytes out(32 + records * 16, 0);
    for (int k = 0; k < 4; ++k) out[16 + k] = static_cast<std::uint8_t>(records >> (8 * k));
    for (std::size_t i = 0; i < records; ++i) {
        std::uint8_t* r = out.data() + 32 + i * 16;
        std::size_t n = i;
        for (int k = 0; k < 10; ++k) {
            r[k] = static_cast<std::uint8_t>(half_width ? 0xA1 + n % 63 : 'a' + n % 26);
            n /= half_width ? 63 : 26;
        }
        r[10] = static_cast<std::uint8_t>(i % 2);  // groups of two records
        r[12] = static_cast<std::uint8_t>(i);
    }
    return out;
}

// A settings file naming one count, `head`, and then one value of the rest of the file.
Bytes settings_with_long_value(std::string_view head, std::string_view key) {
    std::string text = std::string(head) + std::string(key) + ",";
    text.resize(kListCap, 'a');
    return Bytes(text.begin(), text.end());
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
    // The message shown again as a screen over it closes: the save screen (S, then Esc), then the
    // system menu (M, then Esc), each over the whole message after a click.
    const std::string back_to_message =
        "150 key 22 down\n150 key 22 up\n180 key 41 down\n180 key 41 up\n"
        "210 key 16 down\n210 key 16 up\n240 key 41 down\n240 key 41 up\n";
    r.push_back({"message-return", "spt/start.spt",
                 "one PRINT of a message of the whole file, shown again after the save screen and the system menu",
                 with_route(file("spt/start.spt", long_message_script), 130, back_to_message)});
    r.push_back({"message-emphasis-return", "spt/start.spt",
                 "one PRINT of one emphasis over half the file among 300 short rubies, shown again after the save "
                 "screen and the system menu",
                 with_route(file("spt/start.spt", [] { return message_emphasis_script(200, 100); }), 130,
                            back_to_message)});
    // A long message's first showing, with the host reading its text and layout, over the shapes
    // of text: on one line, or a line break every two units (eleven to forty-five characters).
    for (const corvale::fixtures::MessageShape& shape : corvale::fixtures::message_shapes()) {
        for (const bool lines : {false, true}) {
            const std::string_view unit = shape.unit;
            r.push_back({"message-" + std::string(shape.name) + (lines ? "-lines" : "-line"), "spt/start.spt",
                         "one PRINT of " + std::string(shape.what) + (lines ? " in short lines" : " on one line") +
                             ", its text and layout read by the host",
                         with_host_text(file("spt/start.spt", [unit, lines] {
                             ScriptAssembler script;
                             script.print(script.message_raw(corvale::fixtures::message_of_shape(unit, lines ? 2 : 0,
                                                                                                 kListCap - 4096)),
                                          0);
                             script.end();
                             return script_bytes(script);
                         }))});
        }
    }
    r.push_back({"script-long-calcu", "spt/start.spt", "one CALCU of sixteen million tokens",
                 file("spt/start.spt", long_calcu_script)});
    r.push_back({"script-short-calcu", "spt/start.spt", "short CALCU statements",
                 file("spt/start.spt", [] {
                     return many_statements([](ScriptAssembler& s) { s.calcu(spt::assign(1, 5)); });
                 })});
    r.push_back({"script-next", "spt/start.spt", "NEXT statements",
                 file("spt/start.spt", [] { return many_statements([](ScriptAssembler& s) { s.next(); }); })});
    // The loader's costliest shapes beside the long and short CALCU: each decoded ahead into the
    // most records per byte of its kind, then run until the statement limit ends the run.
    using corvale::fixtures::ScriptShape;
    for (const auto& [shape, name, what] : {
             std::tuple{ScriptShape::kMixedChain, "script-mixed-chain", "one CALCU of three operators in four words"},
             std::tuple{ScriptShape::kNotChain, "script-not-chain", "one CALCU of sixteen million '!'"},
             std::tuple{ScriptShape::kNotVariableChain, "script-not-variable-chain",
                        "one CALCU of '!' on a variable sixteen million times"},
             std::tuple{ScriptShape::kDivideChain, "script-divide-chain", "one CALCU of divisions by a value"},
             std::tuple{ScriptShape::kLoneCalcu, "script-lone-calcu", "CALCU statements of a lone operand"},
             std::tuple{ScriptShape::kAddInPlace, "script-add-in-place", "CALCU statements v1 += 1"},
             std::tuple{ScriptShape::kNops, "script-nops", "NOP statements"},
             std::tuple{ScriptShape::kWhiles, "script-whiles", "WHILE v1 < 3 { } statements"},
             std::tuple{ScriptShape::kGotos, "script-gotos", "GOTO statements, each to the next"},
             std::tuple{ScriptShape::kSubs, "script-subs", "SUB statements of a one-statement sub-routine"},
         }) {
        r.push_back({name, "spt/start.spt", what, file("spt/start.spt", decoded_shape(shape))});
    }
    r.push_back({"script-sampled-messages", "spt/start.spt", "512 messages of kanji, all sampled for the encoding",
                 file("spt/start.spt", sampled_messages_script)});
    // Sounds: the system sound the sample decodes at its start, in each encoding at the budget's
    // samples (a GSM block is 320 of them); compressed ones cost one copy of their samples.
    using corvale::fixtures::WavCodec;
    const std::uint64_t gsm_frames = kSystemSoundSamples / 320 * 320;
    const std::string system_sound = "vaw/sys/decide.vaw";
    r.push_back({"systemse-gsm", system_sound, "a GSM 6.10 WAV of 32 Mi samples",
                 file(system_sound, encoded(WavCodec::Gsm610, gsm_frames))});
    r.push_back({"systemse-ima-adpcm", system_sound, "an IMA ADPCM WAV of 32 Mi samples",
                 file(system_sound, encoded(WavCodec::ImaAdpcm, kSystemSoundSamples - 2048))});
    r.push_back({"systemse-ms-adpcm", system_sound, "a Microsoft ADPCM WAV of 32 Mi samples",
                 file(system_sound, encoded(WavCodec::MsAdpcm, kSystemSoundSamples - 2048))});
    r.push_back({"systemse-g721", system_sound, "a G.721 WAV of 32 Mi samples",
                 file(system_sound, encoded(WavCodec::G721, kSystemSoundSamples - 2048))});
    r.push_back({"systemse-ulaw", system_sound, "a u-law WAV of 32 Mi samples",
                 file(system_sound, encoded(WavCodec::Ulaw, kSystemSoundSamples - 2048))});
    r.push_back({"systemse-float", system_sound, "a float WAV of 16 Mi samples (the budget's 64 MiB of file)",
                 file(system_sound, encoded(WavCodec::Float, kSystemSoundSamples / 2 - 2048))});
    r.push_back({"systemse-pcm8", system_sound, "an 8-bit PCM WAV of 32 Mi samples",
                 file(system_sound, encoded(WavCodec::U8, kSystemSoundSamples - 2048))});
    r.push_back({"systemse-vorbis-silence", system_sound, "Ogg Vorbis of 32 Mi samples of silence",
                 file(system_sound, [] { return silent_vorbis(kSystemSoundSamples - 8192, 1); })});
    r.push_back({"systemse-vorbis-granule", system_sound, "a short Ogg Vorbis whose last page states 2^40 samples",
                 file(system_sound, [] {
                     return corvale::fixtures::with_last_granule(silent_vorbis(8000, 1), std::uint64_t{1} << 40);
                 })});
    r.push_back({"systemse-pcm-4gib", system_sound, "a PCM WAV stating 4 GiB of data around 16 samples",
                 file(system_sound, pcm_claiming_4_gib)});
    r.push_back({"systemse-pcm-chunks", system_sound, "8 Mi empty chunks before a PCM format",
                 file(system_sound, many_chunks(1, kListCap))});
    r.push_back({"systemse-ulaw-chunks", system_sound, "8 Mi empty chunks before a u-law format",
                 file(system_sound, many_chunks(7, kListCap))});
    // Music: the title's track at the sound cap, kept whole or decoded whole when it is a WAV.
    r.push_back({"music-pcm8", "wgq/title.wgq", "8-bit PCM of 128 Mi samples in the music container",
                 file("wgq/title.wgq", wgq_of(pcm8_at_cap))});
    r.push_back({"music-gsm", "wgq/title.wgq", "a GSM 6.10 WAV of 128 Mi samples in the music container",
                 file("wgq/title.wgq", wgq_of(encoded(WavCodec::Gsm610, (std::uint64_t{128} << 20) / 320 * 320)))});
    r.push_back({"music-vorbis-silence", "wgq/title.wgq", "Ogg Vorbis of 128 Mi samples of silence as music",
                 file("wgq/title.wgq", [] { return corvale::fixtures::wgq_file('2', silent_vorbis((std::size_t{128} << 20) - 8192, 1)); })});
    r.push_back({"music-playlist", "wgq/title.mml", "a playlist of the title's track again and again",
                 file("wgq/title.mml", [] { return repeated("title,", kListCap); })});
    // Sound effects the story plays every frame.
    r.push_back({"se-gsm-every-frame", "vaw/se/hit.vaw", "a GSM 6.10 WAV of 32 Mi samples played every frame",
                 [](const fs::path& root) {
                     const std::vector<std::int16_t> pattern = noise_pattern();
                     sound_every_frame(root, corvale::fixtures::encoded_wav(WavCodec::Gsm610, pattern, std::uint64_t{32} << 20, 1, 8000));
                 }});
    r.push_back({"se-pcm-every-frame", "vaw/se/hit.vaw", "a 16-bit PCM VAW of 64 MiB played every frame",
                 [](const fs::path& root) {
                     const std::vector<std::int16_t> samples((kListCap - 128) / 2, 0);
                     sound_every_frame(root, corvale::fixtures::pcm16_vaw(samples, 1, 8000));
                 }});
    r.push_back({"voice-gsm-every-frame", "cdvaw/ab/ab0001.vaw", "a GSM 6.10 voice of 32 Mi samples played every frame",
                 [](const fs::path& root) {
                     const std::vector<std::int16_t> pattern = noise_pattern();
                     voice_every_frame(root, corvale::fixtures::encoded_wav(WavCodec::Gsm610, pattern, std::uint64_t{32} << 20, 1, 8000));
                 }});
    // The scene data, the binary indexes and packs, and the files of the save folder a game
    // folder holds when the host names no other.
    using corvale::fixtures::SceneShape;
    r.push_back({"scene-characters", "spt/scene.dat", "2^31 - 1 characters, 16 M of them without scenes",
                 file("spt/scene.dat", [] { return corvale::fixtures::scene_shape(SceneShape::EmptyCharacters, kListCap); })});
    r.push_back({"scene-scenes", "spt/scene.dat", "one character of 2^31 - 1 scenes, 8 M of them without films",
                 file("spt/scene.dat", [] { return corvale::fixtures::scene_shape(SceneShape::EmptyScenes, kListCap); })});
    // The save-folder rows write under DIR/hostile-save, which the measurement copies into the
    // save folder before the run (the engine reads its saves from the game folder when the host
    // names no save folder).
    r.push_back({"save-results", "hostile-save/sav/result.sav", "a results file at the save-file cap, read at start",
                 file("hostile-save/sav/result.sav", [] { return Bytes(kListCap, 0x11); })});
    r.push_back({"save-system-file", "hostile-save/sav/sysfile3.sav", "a system file of empty chunks at its cap",
                 file("hostile-save/sav/sysfile3.sav", [] { return empty_chunks(4 * kMiB); })});
    r.push_back({"save-slot", "hostile-save/sav/data1.sav", "a second save slot of empty chunks at its cap, on the load page",
                 file("hostile-save/sav/data1.sav", [] { return empty_chunks(32 * kMiB); })});
    // A second slot on the load page whose thumbnail fills the slot's cap, square or one pixel
    // wide.
    for (const auto& [row, width] : {std::pair<const char*, std::int32_t>{"save-thumbnail", 4096}, {"save-thumbnail-column", 1}}) {
        const std::int32_t w = width;
        r.push_back({row, "hostile-save/sav/data1.sav", "a second slot whose thumbnail fills the slot's cap",
                     file("hostile-save/sav/data1.sav", [w] {
                         const std::int32_t h = static_cast<std::int32_t>((32 * kMiB - 256 * 1024) / 4 / static_cast<std::size_t>(w));
                         return corvale::fixtures::chunk_file(corvale::fixtures::slot_file_chunks("CVLSAVEDATA", w, h));
                     })});
    }
    r.push_back({"music-chunks", "wgq/title.wgq", "the title's PCM music of empty chunks before its data, at the sound cap",
                 file("wgq/title.wgq", music_of_empty_chunks)});
    r.push_back({"sjis-ext-table", "sjis_ext.bin", "the text-encoding extension table of 32 M ordinary UTF-16 units",
                 file("sjis_ext.bin", [] { return repeated(std::string_view("A\0", 2), kListCap); })});
    r.push_back({"font-mft", "font/zz.mft", "a bitmap font of 16-pixel glyphs at the font cap, loaded at start",
                 file("font/zz.mft", [] {
                     Bytes font = corvale::fixtures::mft_header("016", '2');
                     font.resize(kIndexCap, 0x55);
                     return font;
                 })});
    // Names given to the functions that look a file up, each of the whole script (or list).
    for (const NameShape shape : {NameShape::Ascii, NameShape::HalfWidth}) {
        const std::string suffix = shape == NameShape::Ascii ? "" : "-half-width";
        const std::string what = shape == NameShape::Ascii ? "a name of the whole file" : "a half-width katakana name of the whole file";
        struct Call {
            const char* name;
            const char* what;
            std::function<void(ScriptAssembler&, std::int32_t)> add;
        };
        const Call calls[] = {
            {"picture", "LOADDWQ", [](ScriptAssembler& s, std::int32_t n) { s.sysfn(kLoadDwq, {0, n}); }},
            {"preload", "PRELOADDWQ", [](ScriptAssembler& s, std::int32_t n) { s.sysfn(kPreloadDwq, {0, n}); }},
            {"voice", "VOICE", [](ScriptAssembler& s, std::int32_t n) { s.sysfn(kVoice, {4, n, 0, 0, 0}); }},
            {"film-name", "FILMNAME", [](ScriptAssembler& s, std::int32_t n) { s.sysfn(kFilmName, {0, n}); }},
            {"story-name", "STORYNAME", [](ScriptAssembler& s, std::int32_t n) { s.sysfn(kStoryName, {0, n}); }},
            {"script-call", "SCRIPT", [](ScriptAssembler& s, std::int32_t n) { s.script(n); }},
            {"subscript", "SUBSCRIPT", [](ScriptAssembler& s, std::int32_t n) { s.subscript(n); }},
            {"scriptjump", "SCRIPTJUMP", [](ScriptAssembler& s, std::int32_t n) { s.scriptjump(n); }},
        };
        for (const Call& call : calls) {
            for (const bool loop : {false, true}) {
                const auto add = call.add;
                r.push_back({std::string("name-") + call.name + suffix + (loop ? "-loop" : ""), "spt/start.spt",
                             std::string(call.what) + " of " + what + (loop ? " on every frame" : " once"),
                             file("spt/start.spt", [shape, loop, add] { return named_call_script(shape, loop, add); })});
            }
        }
        r.push_back({"name-sound" + suffix + "-loop", "spt/selist.xtx", "SOUND on every frame of " + what,
                     long_listed_name("spt/selist.xtx", shape, kSound, 0)});
        r.push_back({"name-music" + suffix + "-loop", "spt/bgmlist.xtx", "MUSIC on every frame of " + what,
                     long_listed_name("spt/bgmlist.xtx", shape, kMusic, 1)});
    }
    // Pictures, each as the story's background.
    r.push_back({"picture-container-1x1", kBackground, "a container of 8192 x 8192 around a 1 x 1 translucent PNG",
                 file(kBackground, [] { return container(kSide, kSide, '8', zero_png(1, 1)); })});
    r.push_back({"picture-png-zeros", kBackground, "a plain 8192 x 8192 PNG of transparent black",
                 file(kBackground, [] { return zero_png(kPictureSide, kPictureSide); })});
    r.push_back({"picture-png-interlaced", kBackground, "a plain interlaced 8192 x 8192 PNG of transparent black",
                 file(kBackground, [] { return zero_png(kPictureSide, kPictureSide, true); })});
    r.push_back({"picture-container-png", kBackground, "a container of 8192 x 8192 around a PNG of its size",
                 file(kBackground, [] { return container(kSide, kSide, '8', zero_png(kPictureSide, kPictureSide)); })});
    r.push_back({"picture-container-png-cut", kBackground, "a container of 8191 x 8191 around an 8192 x 8192 PNG",
                 file(kBackground, [] { return container(kSide - 1, kSide - 1, '8', zero_png(kPictureSide, kPictureSide)); })});
    r.push_back({"picture-container-png-short", kBackground, "a container of 8192 x 8192 around an 8192 x 8191 PNG",
                 file(kBackground, [] { return container(kSide, kSide, '8', zero_png(kPictureSide, kPictureSide - 1)); })});
    r.push_back({"picture-container-jpeg", kBackground, "a container of 8192 x 8192 around a black JPEG",
                 file(kBackground, [] { return container(kSide, kSide, '5', black_jpeg(false)); })});
    r.push_back({"picture-container-jpeg-progressive", kBackground, "a container of 8192 x 8192 around a black progressive JPEG",
                 file(kBackground, [] { return container(kSide, kSide, '5', black_jpeg(true)); })});
    r.push_back({"picture-plain-jpeg-progressive", kBackground, "a plain 8192 x 8192 black progressive JPEG",
                 file(kBackground, [] { return black_jpeg(true); })});
    r.push_back({"picture-container-packed", kBackground, "a container of 8192 x 8192 packed rows and mask of zeros",
                 file(kBackground, packed_container)});
    r.push_back({"picture-container-rgb", kBackground, "a container of 8192 x 8192 24-bit rows",
                 file(kBackground, rgb_container)});
    r.push_back({"picture-plain-bmp", kBackground, "a plain 8192 x 8192 24-bit BMP", file(kBackground, plain_bmp)});
    // The mouse cursor's sheet and the message window's picture (their default names), a
    // gallery picture (the fire's event picture, which the gallery's thumbnail page and viewer
    // show), all in the shape of the first row.
    for (const char* name : {"dwq/sys/ta_mouse.dwq", "dwq/sys/ta_meswin.dwq", "dwq/ev/evfire.dwq"}) {
        const std::string row = std::string(name) == "dwq/sys/ta_mouse.dwq"    ? "picture-cursor-sheet"
                                : std::string(name) == "dwq/sys/ta_meswin.dwq" ? "picture-message-window"
                                                                               : "picture-gallery-event";
        r.push_back({row, name, "a container of 8192 x 8192 around a 1 x 1 translucent PNG",
                     file(name, [] { return container(kSide, kSide, '8', zero_png(1, 1)); })});
    }
    r.push_back({"font-mft-large-glyphs", "font/hostile.mft", "a bitmap font of 256-pixel glyphs at the font cap", file("font/hostile.mft", large_mft)});
    r.push_back({"font-ttf-many-points", "font/hostile.ttf", "every ASCII glyph one contour of 60,000 points",
                 file("font/hostile.ttf", many_point_ttf)});
    r.push_back({"chart-nodes", "chart/chart1.xtx", "nodes of \"@,\"", chart_of([] { return chart_bytes("1,", "@,"); })});
    r.push_back({"chart-numbered-nodes", "chart/chart1.xtx", "nodes of \"@1,2,3,4,\": bits, place and a link",
                 chart_of([] { return chart_bytes("1,", "@1,2,3,4,"); })});
    r.push_back({"chart-text-nodes", "chart/chart1.xtx", "nodes of three empty texts each",
                 chart_of([] { return chart_bytes("1,", "@,,,,,,,"); })});
    r.push_back({"chart-commas", "chart/chart1.xtx", "a chart of only commas", chart_of(commas)});
    r.push_back({"chart-links", "chart/chart1.xtx", "one node of 32 M links",
                 chart_of([] { return chart_bytes("1,@,,,,", "1,"); })});
    r.push_back({"chart-one-text", "chart/chart1.xtx", "one node whose text of half-width katakana is the whole file",
                 chart_of([] { return chart_bytes("1,@,,,,", "\xB1"); })});
    // The sample input opens the picture viewer on the first picture, whose voice the first
    // record names.
    r.push_back({"cgvoice-one-name", "spt/cgVoice.xtx", "\"1,1,\" and one voice name of the whole file",
                 file("spt/cgVoice.xtx", [] { return chart_bytes("1,1,", "a"); })});
    r.push_back({"cgvoice-one-sjis-name", "spt/cgVoice.xtx", "\"1,1,\" and one half-width katakana voice name of the whole file",
                 file("spt/cgVoice.xtx", [] { return chart_bytes("1,1,", "\xB1"); })});
    r.push_back({"cgvoice-records", "spt/cgVoice.xtx", "records of \"1,1,a,\"",
                 file("spt/cgVoice.xtx", [] { return repeated("1,1,a,", kListCap); })});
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
    // The screens that read a list or data file of their own, each opened by the story.
    r.push_back({"printhint-commas", "init/printHint.xtx", "hint screen settings of only commas",
                 on_screen("printhint", "init/printHint.xtx", commas)});
    r.push_back({"printhint-one-name", "init/printHint.xtx", "one hint of a text name of the whole file",
                 on_screen("printhint", "init/printHint.xtx",
                           [] { return settings_with_long_value("hintAllNumber,1,hint1Number,1,", "hint1filename1"); })});
    r.push_back({"selecthint-commas", "init/selectHint.xtx", "hint menu settings of only commas",
                 on_screen("selecthint", "init/selectHint.xtx", commas)});
    r.push_back({"termlist-commas", "spt/termList.xtx", "glossary list of only commas",
                 on_screen("printterm", "spt/termList.xtx", commas)});
    r.push_back({"termlist-cells", "spt/termList.xtx", "glossary list of one-letter cells",
                 on_screen("printterm", "spt/termList.xtx", letter_cells)});
    r.push_back({"termlist-one-name", "spt/termList.xtx", "glossary list of one name of the whole file",
                 on_screen("printterm", "spt/termList.xtx", [] { return repeated("a", kListCap); })});
    // Names out of order, so that the order is made rather than found: an empty name after each
    // "b" (the most entries a byte that still need moving), and two-byte Shift_JIS names, which
    // are decoded before they compare.
    r.push_back({"termlist-unsorted", "spt/termList.xtx", "glossary list of names out of order",
                 on_screen("printterm", "spt/termList.xtx", [] { return repeated("b,,,,,,,,", kListCap); })});
    r.push_back({"termlist-unsorted-kana", "spt/termList.xtx", "glossary list of kana names out of order",
                 on_screen("printterm", "spt/termList.xtx", [] { return repeated("\x82\xA2,,,,\x82\xA0,,,,", kListCap); })});
    r.push_back({"minigame-commas", "init/minigame.xtx", "mini-game data of only commas",
                 on_screen("minigame", "init/minigame.xtx", commas)});
    r.push_back({"minigame-one-value", "init/minigame.xtx", "mini-game data of one value of the whole file",
                 on_screen("minigame", "init/minigame.xtx", [] { return repeated("a", kListCap); })});
    r.push_back({"chart-screen-commas", "chart/chart1.xtx", "the flow chart screen's chart of only commas",
                 on_screen("selectchart", "chart/chart1.xtx", commas)});
    r.push_back({"chart-screen-nodes", "chart/chart1.xtx", "the flow chart screen's chart of nodes of \"@,\"",
                 on_screen("selectchart", "chart/chart1.xtx", [] { return chart_bytes("1,", "@,"); })});
    r.push_back({"chart-screen-places", "chart/chart1.xtx", "the flow chart screen's chart of millions of places a pixel apart",
                 on_screen("selectchart", "chart/chart1.xtx", [] { return corvale::fixtures::chart_places(kListCap, 1024, PlaceOrder::rows); })});
    // The same on wider screens (up to the largest the engine takes): a frame has more pixels to
    // paint. The largest also scrolls now and then, so that later ticks draw views not seen before.
    const std::string scrolls = "400 wheel -1\n450 wheel -1\n500 wheel -1\n550 wheel -1\n600 wheel -1\n650 wheel -1\n";
    for (const auto& [row, width, height, then, columns, order] :
         {std::tuple{"chart-screen-places-720p", "1280", "720", std::string(), 1024, PlaceOrder::rows},
          {"chart-screen-places-2160p", "3840", "2160", scrolls, 1024, PlaceOrder::rows},
          {"chart-screen-scattered-2160p", "3840", "2160", scrolls, 1024, PlaceOrder::scattered},
          {"chart-screen-columns-2160p", "3840", "2160", scrolls, 1024, PlaceOrder::columns},
          {"chart-screen-wide-2160p", "3840", "2160", scrolls, 3840, PlaceOrder::rows}}) {
        r.push_back({row, "chart/chart1.xtx", "the chart of places a pixel apart on a larger screen",
                     [places = on_screen("selectchart", "chart/chart1.xtx", [c = columns, o = order] { return corvale::fixtures::chart_places(kListCap, c, o); }, then),
                      width = std::string(width), height = std::string(height)](const fs::path& root) {
                         places(root);
                         write(root / "init" / "game.xtx",
                               corvale::fixtures::settings_file({{"screenSizeX", width}, {"screenSizeY", height}, {"frameTime", "16"}}));
                     }});
    }
    r.push_back({"chart-screen-alternating", "chart/chart1.xtx", "the flow chart screen's chart of nodes alternating between two places",
                 on_screen("selectchart", "chart/chart1.xtx", [] { return chart_bytes("1,", "@,@,,1,"); })});
    // Scrolled now and then, so that later ticks draw the links again.
    r.push_back({"chart-screen-links", "chart/chart1.xtx", "the flow chart screen's chart of one node of 32 M links to itself",
                 on_screen("selectchart", "chart/chart1.xtx", [] { return chart_bytes("1,@1,,,,", "1,"); }, scrolls)});
    for (const auto& [row, shuffled] : {std::pair{"chart-screen-chain", false}, std::pair{"chart-screen-chain-shuffled", true}}) {
        r.push_back({row, "chart/chart1.xtx", shuffled ? "the flow chart screen's chart of millions of nodes numbered at random, each linking to the next"
                                                       : "the flow chart screen's chart of millions of nodes, each linking to the next",
                     on_screen("selectchart", "chart/chart1.xtx", [s = shuffled] { return corvale::fixtures::chart_chain(kListCap, s); }, scrolls)});
    }
    r.push_back({"chart-screen-one-text", "chart/chart1.xtx", "the flow chart screen's chart of one node text of the whole file",
                 on_screen("selectchart", "chart/chart1.xtx", [] { return chart_bytes("1,@,,,,", "\xB1"); })});
    // The chart's seen and used flags, read from the save folder each time the chart screen opens,
    // each at the save-file cap (the engine keeps at most 16 MiB of either).
    for (const auto& [row, name] : {std::pair<const char*, const char*>{"progress-seen-flags", "mita.dat"}, {"progress-used-flags", "tsuka.dat"}}) {
        const std::string path = std::string("hostile-save/sav/") + name;
        r.push_back({row, path, "the chart screen's flag file at the save-file cap, every flag set",
                     on_screen("selectchart", path, [] { return Bytes(kListCap, 0xFF); })});
    }
    r.push_back({"achievement-commas", "yub/achievementDesc.xtx", "achievement list of only commas",
                 on_screen("printachievement", "yub/achievementDesc.xtx", commas)});
    r.push_back({"achievement-cells", "yub/achievementDesc.xtx", "achievement list of one-letter cells",
                 on_screen("printachievement", "yub/achievementDesc.xtx", letter_cells)});
    r.push_back({"achievement-one-name", "yub/achievementDesc.xtx", "achievement list of one text of the whole file",
                 on_screen("printachievement", "yub/achievementDesc.xtx", [] { return repeated("a", kListCap); })});
    r.push_back({"resultdesc-cells", "yub/resultDesc.xtx", "result descriptions of one-letter cells",
                 on_screen("printresult", "yub/resultDesc.xtx", letter_cells)});
    r.push_back({"charavoicelist-cells", "yub/charaVoiceList1.xtx", "a voice room list of one-letter cells",
                 on_screen("listenvoice", "yub/charaVoiceList1.xtx", letter_cells)});
    r.push_back({"voiceflag-records", "spt/voiceflag.tbl", "voice flag records of ASCII names of their own",
                 on_screen("listenvoice", "spt/voiceflag.tbl", [] { return voice_flags(false); })});
    r.push_back({"voiceflag-half-width", "spt/voiceflag.tbl", "voice flag records of half-width katakana names of their own",
                 on_screen("listenvoice", "spt/voiceflag.tbl", [] { return voice_flags(true); })});
    r.push_back({"termtext-one-line", "yub/term/big.xtx", "a glossary term's text of one line of the whole file",
                 term_text([] { return repeated("a", kListCap); })});
    r.push_back({"termtext-one-sjis-line", "yub/term/big.xtx", "a term's text of one half-width katakana line of the whole file",
                 term_text([] { return repeated("\xB1", kListCap); })});
    r.push_back({"termtext-lines", "yub/term/big.xtx", "a term's text of one-letter lines",
                 term_text(letter_lines)});
    r.push_back({"printhint-one-sjis-name", "init/printHint.xtx", "one hint of a half-width katakana text of the whole file",
                 on_screen("printhint", "init/printHint.xtx", [] {
                     std::string text = "hintAllNumber,1,hint1Number,1,hint1filename1,";
                     text.resize(kListCap, '\xB1');
                     return Bytes(text.begin(), text.end());
                 })});
    r.push_back({"minigame-long-varname", "init/minigame.xtx", "mini-game settings naming a variable of the whole file",
                 on_screen("minigame", "init/minigame.xtx", [] { return settings_with_long_value("", "varname"); })});
    // The scene replay, on the sample's route, reads the scene voice list.
    r.push_back({"scenevoice-commas", "yub/sceneVoice.xtx", "scene voice list of only commas", file("yub/sceneVoice.xtx", commas)});
    r.push_back({"scenevoice-cells", "yub/sceneVoice.xtx", "scene voice list of one-letter cells",
                 file("yub/sceneVoice.xtx", letter_cells)});
    r.push_back({"scenevoice-one-name", "yub/sceneVoice.xtx", "scene voice list of one name of the whole file",
                 file("yub/sceneVoice.xtx", [] { return repeated("a", kListCap); })});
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
