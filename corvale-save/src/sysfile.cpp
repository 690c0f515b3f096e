/*
 * Reads, writes and locates the system file, which holds settings, flag lists and counters as a
 * series of chunks. Unlike slot files, its chunks are recognised by position: the first gives the
 * chunk count, and decode() picks a field for each later one. write() follows the same positions,
 * so its order and that of decode() and flag_list() must agree. save() stamps and counts before
 * writing, and load() falls back to a supplied file or fresh data only when the usual file is
 * absent.
 */
#include "corvale/save/sysfile.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "corvale/core/encoding.hpp"
#include "corvale/save/chunk.hpp"
#include "field_io.hpp"

namespace corvale {

namespace {

constexpr const char* kKind = "sysfile.sav";
// Announced in the chunk header before the settings are written, so it must equal the bytes
// visit_settings produces.
constexpr std::size_t kSettingsSize = 2016;
constexpr std::size_t kReplaceWidth = 64;

// Reads or writes the SYSTEM DATA payload field by field, in file order, so that the two
// directions cannot drift apart.
template <typename Settings, typename Io>
void visit_settings(Settings& s, Io& io) {
    io.words(s.saved_at.words);
    io.words(s.words0_4);
    io.word(s.screen_mode);
    io.word(s.word6);
    io.word(s.save_counter);
    io.words(s.words8_15);
    io.words(s.words16_17);
    io.word(s.message_speed);
    io.word(s.skip_mode);
    io.words(s.words20_23);
    io.word(s.music_mode);
    io.word(s.auto_read);
    io.words(s.words26_27);
    io.word(s.music_volume);
    io.word(s.voice_volume);
    io.word(s.se_volume);
    io.word(s.movie_volume);
    io.word(s.music_on);
    io.word(s.voice_on);
    io.word(s.se_on);
    io.word(s.movie_on);
    io.word(s.launch_counter);
    io.word(s.system_voice_volume);
    io.word(s.system_voice_on);
    io.word(s.auto_speed);
    io.text(s.text1, 16);
    io.text(s.text2, 16);
    io.text(s.text3, 1024);
    io.text(s.text4, 64);
    io.text(s.text5, 48);
    io.raw(s.raw);
    io.words(s.words_a);
    io.words(s.chara_volume_words);
    io.words(s.words_b);
    io.words(s.chara_voice_off);
    io.words(s.words_c);
    io.words(s.config_300);
    io.words(s.config_400);
    io.words(s.words_d0_2);
    io.word(s.window_alpha);
    io.words(s.words_d4_6);
    io.words(s.words_d7_8);
    io.word(s.last_saved_slot);
    io.words(s.words_d10_11);
    io.word(s.master_volume);
    io.word(s.master_on);
    io.words(s.words_d14_15);
    io.words(s.words_e);
}

// The file's chunk names and codes by position.
struct Slot {
    const char* word;
    std::int32_t code;
};
// The index is the position that decode() and write() work with; the code is a separate number.
// Position 2, for instance, is MES FLAG with code 5. Reading does not check names or codes, so
// reordering the rows would change the meaning of existing files.
constexpr Slot kChunks[16] = {
    {"FILE INFO", 0},  {"SYSTEM DATA", 1}, {"MES FLAG", 5},   {"SYSTEMVAR", 6},       {"CGFLAG", 7},
    {"SCENEFLAG", 8},  {"FILMFLAG", 9},    {"VOICEFLAG", 10}, {"MOVIEFLAG", 11},      {"MUSICFLAG", 12},
    {"OKIKAE", 13},    {"ACHIEVEMENT", 14}, {"TERM", 15},     {"CHARAVOICEFLAG", 16}, {"SYSTEMFLAG2", 17},
    {"SELECTMESSAGE", 18},
};

// Full lengths of the word lists by position; every list is written at its full length.
constexpr std::size_t kFullLength[16] = {8, 0, 8192, 1024, 320, 512, 4096, 256, 256, 256, 0, 1024, 1024, 16384, 0, 1024};

// The return type follows the constness of Data, so decode() gets a writable list and write() a
// const one. Positions 0, 1, 3, 10 and 14 give null because they are not plain word lists. write()
// dereferences the result unchecked, so it must handle those positions before calling this.
template <typename Data>
auto flag_list(Data& d, std::size_t position) -> decltype(&d.mes_flag) {
    switch (position) {
        case 2: return &d.mes_flag;
        case 4: return &d.cg_flag;
        case 5: return &d.scene_flag;
        case 6: return &d.film_flag;
        case 7: return &d.voice_flag;
        case 8: return &d.movie_flag;
        case 9: return &d.music_flag;
        case 11: return &d.achievements;
        case 12: return &d.terms;
        case 13: return &d.chara_voice_flag;
        case 15: return &d.select_message;
        default: return nullptr;
    }
}

// Counts single bits over all words: 3 and -1 together give 2 + 32 = 34. The cast is needed
// because popcount takes unsigned types only.
std::uint32_t set_bits(const std::vector<std::int32_t>& words) {
    std::uint32_t n = 0;
    for (std::int32_t w : words) n += static_cast<std::uint32_t>(std::popcount(static_cast<std::uint32_t>(w)));
    return n;
}

// Counts entries, not bits: a word of 3 adds one, and zero or negative words add nothing.
std::uint32_t positives(const std::vector<std::int32_t>& words) {
    return static_cast<std::uint32_t>(std::count_if(words.begin(), words.end(), [](std::int32_t w) { return w > 0; }));
}

void decode(SystemData& d, std::size_t position, ByteView payload) {
    if (position == 1) {
        save_fields::FieldReader reader{ChunkCursor(payload)};
        visit_settings(d.settings, reader);
    } else if (position == 3) {
        std::fill(d.system_vars.begin(), d.system_vars.end(), 0);
        ChunkCursor cursor(payload);
        // 515 bytes hold at most 128 whole words, so a 129th word marks the large set.
        // large_variables then decides both how many values write() emits and which file name
        // save() uses.
        if (payload.size() > 515) {
            chunk::read_i32s_into(cursor, d.system_vars);
            d.large_variables = 1;
        } else {
            chunk::read_i32s_into(cursor, std::span(d.system_vars).first(payload.size() / 4));
            d.large_variables = 0;
        }
    } else if (position == 10) {
        ChunkCursor cursor(payload);
        for (std::string& text : d.replace_strings) text = chunk::read_fixed_string(cursor, kReplaceWidth);
    } else if (position == 14) {
        ChunkCursor cursor(payload);
        chunk::read_i32s_into(cursor, d.flag2_head);
        chunk::read_i32s_into(cursor, d.flag2_list);
    } else if (std::vector<std::int32_t>* list = flag_list(d, position)) {
        ChunkCursor cursor(payload);
        chunk::read_i32s_into(cursor, *list);
    }
}

}  // namespace

// Each word packs six signed 5-bit volumes, lowest bits first. For d = 8 that is word 1, shifted
// by 10; a field of 29 has its top bit set and means 29 - 32 = -3. The 72 valid indexes take 12
// words, and others read as 0.
std::int32_t SystemSettings::chara_volume(std::size_t d) const {
    if (d >= 72) return 0;
    const auto word = static_cast<std::uint32_t>(chara_volume_words[d / 6]);
    const std::uint32_t bits = (word >> ((d % 6) * 5)) & 0x1F;
    return bits >= 16 ? static_cast<std::int32_t>(bits) - 32 : static_cast<std::int32_t>(bits);
}

void SystemSettings::set_chara_volume(std::size_t d, std::int32_t step) {
    if (d >= 72) return;
    const std::uint32_t shift = static_cast<std::uint32_t>(d % 6) * 5;
    auto word = static_cast<std::uint32_t>(chara_volume_words[d / 6]);
    // A step of -3 becomes 29 in five bits. The clamp comes before the mask, since a step of 32
    // would otherwise turn into 0 instead of 15.
    const auto bits = static_cast<std::uint32_t>(std::clamp(step, -15, 15)) & 0x1F;
    word = (word & ~(0x1Fu << shift)) | (bits << shift);
    // Six fields use 30 bits, so the top two belong to none and are cleared on every change.
    chara_volume_words[d / 6] = static_cast<std::int32_t>(word & 0x3FFFFFFFu);
}

// extended matters only with large variables; without them both kinds share the name "sysfile".
std::string SystemData::base_name(std::int32_t large_variables, bool extended) {
    if (large_variables == 0) return "sysfile";
    return extended ? "sysfile3" : "sysfile2";
}

std::string SystemData::path(const SavePathPrefix& prefix, std::int32_t large_variables, bool extended) {
    return save_path::join(prefix, base_name(large_variables, extended) + ".sav");
}

Result<SystemData::Loaded> SystemData::load(const SaveStorage& storage, const SavePathPrefix& prefix,
                                            std::int32_t large_variables, bool extended) {
    const std::string name = path(prefix, large_variables, extended);
    auto bytes = storage.read(name, kMaxFileBytes);
    if (bytes) return Loaded{CORVALE_TRY(read(*bytes)), true};
    // A file that is there but cannot be read (too large, or a failing disk) is damaged like one
    // that does not decode: falling back would let the next write replace it unseen.
    if (bytes.error().kind() != EngineError::Kind::NotFound && storage.exists(name)) return fail(bytes.error());
    // This fallback has a fixed folder and ignores the prefix. If it cannot be read, fresh data is
    // used, but if it is read and does not decode, the error is returned.
    if (auto bytes = storage.read("sav/" + base_name(large_variables, extended) + ".org", kMaxFileBytes)) {
        return Loaded{CORVALE_TRY(read(*bytes)), true};
    }
    Loaded fresh;
    // The same counts save() sets, so fresh data written directly has the same shape as data that
    // went through save().
    fresh.data.chunk_count = extended ? 16 : 14;
    fresh.data.large_variables = large_variables;
    return fresh;
}

Result<SystemData> SystemData::read(ByteView bytes) {
    SystemData d;
    ChunkCursor cursor(bytes);
    auto first = CORVALE_TRY(chunk::next_chunk(cursor));
    if (!first) return fail(EngineError::invalid_format(kKind, "empty system file (missing SYSTEMDATAINFO chunk)"));
    ChunkCursor info(first->payload);
    d.chunk_count = chunk::read_i32(info);
    chunk::read_i32s_into(info, d.info_words);
    // The first chunk is position 0, so a count of 14 reads positions 1 to 13. A stream that ends
    // early is accepted and the remaining fields keep their defaults. Chunks past position 15 are
    // stepped over, and a count of 1 or less reads none.
    for (std::int64_t position = 1; position < d.chunk_count; ++position) {
        auto next = CORVALE_TRY(chunk::next_chunk(cursor));
        if (!next) break;
        if (position <= 15) decode(d, static_cast<std::size_t>(position), next->payload);
    }
    return d;
}

Bytes SystemData::write(const SystemData& data) {
    // Only two shapes are written: a stored count of 15 or more becomes 16 chunks, and a smaller
    // one becomes 14.
    const bool extended = data.chunk_count >= 15;
    Bytes out;
    out.reserve(140000);

    const std::int32_t info[8] = {extended ? 16 : 14, data.info_words[0], data.info_words[1], data.info_words[2],
                                  data.info_words[3], data.info_words[4], data.info_words[5], data.info_words[6]};
    chunk::write_i32_array(out, kChunks[0].code, chunk::system_name(kChunks[0].word), info, 8);

    chunk::write_header(out, static_cast<std::int32_t>(kSettingsSize + chunk::kHeaderSize), kChunks[1].code,
                        chunk::system_name(kChunks[1].word));
    save_fields::FieldWriter writer{out};
    visit_settings(data.settings, writer);

    const std::size_t last = extended ? 15 : 13;
    for (std::size_t position = 2; position <= last; ++position) {
        const ChunkName name = chunk::system_name(kChunks[position].word);
        const std::int32_t code = kChunks[position].code;
        if (position == 3) {
            // Chosen by the flag and not by the list's own length, so the payload falls on the
            // right side of the 515-byte test in decode().
            const std::size_t n = data.large_variables != 0 ? kSystemVars : kSmallSystemVars;
            chunk::write_i32_array(out, code, name, data.system_vars, n);
        } else if (position == 10) {
            chunk::write_header(out, static_cast<std::int32_t>(kReplaceStrings * kReplaceWidth + chunk::kHeaderSize),
                                code, name);
            for (std::size_t i = 0; i < kReplaceStrings; ++i) {
                chunk::write_fixed_string(out, i < data.replace_strings.size() ? data.replace_strings[i] : "",
                                          kReplaceWidth);
            }
        } else if (position == 14) {
            chunk::write_header(out, static_cast<std::int32_t>(4 * (kFlag2Head + kFlag2List) + chunk::kHeaderSize),
                                code, name);
            chunk::write_i32s(out, data.flag2_head, kFlag2Head);
            chunk::write_i32s(out, data.flag2_list, kFlag2List);
        } else {
            // The earlier branches have taken the positions for which flag_list() gives null, and
            // position 1 was written before the loop.
            chunk::write_flag_array(out, code, name, *flag_list(data, position), kFullLength[position]);
        }
    }
    return out;
}

// The caller's data is changed first and stays changed if the storage fails. Setting chunk_count
// here makes write() choose the same shape as the file name built from extended.
Status SystemData::save(SystemData& data, const SaveStorage& storage, const SavePathPrefix& prefix,
                        const TimeBlock& when, bool extended) {
    data.settings.saved_at = when;
    if (data.settings.save_counter < std::numeric_limits<std::int32_t>::max()) ++data.settings.save_counter;
    data.chunk_count = extended ? 16 : 14;
    const Bytes bytes = write(data);
    return storage.write(path(prefix, data.large_variables, extended), bytes);
}

Result<std::string> SystemData::keep_damaged(const SaveStorage& storage, const std::string& name) {
    // Renamed, not copied: the file may be far too large to read (that can be why it failed),
    // and a rename keeps every byte of it whatever its size.
    const std::size_t cut = name.find_last_of("\\/");
    const std::string file_name = cut == std::string::npos ? name : name.substr(cut + 1);
    // Whatever already has a name, a file or not, is passed over: a stray folder or dangling
    // link under the first name must not block every later write of the system file.
    std::string suffix = ".damaged";
    // Candidates are ".damaged", then ".damaged.2" up to ".damaged.1000". The limit ends the
    // search with an error and leaves the damaged file under its old name.
    for (int n = 2; storage.name_taken(name, file_name + suffix); ++n) {
        if (n > 1000) return fail(EngineError::save_data("no free name to keep the damaged " + name));
        suffix = ".damaged." + std::to_string(n);
    }
    CORVALE_TRY_VOID(storage.rename(name, file_name + suffix));
    // rename() was given the bare file name, but the caller gets the folder as well.
    return name + suffix;
}

void SystemData::set_replace_string(std::size_t index, std::string_view text) {
    if (index >= replace_strings.size()) return;
    const Bytes sjis = encoding::encode_sjis(text);
    // The limit is 32 encoded bytes, not characters: twenty double-byte characters take 40 bytes
    // and are shortened. Decoding the shortened bytes again makes the text in memory match what
    // will be saved.
    const std::size_t n = chunk::sjis_whole_prefix(sjis, 32);
    replace_strings[index] = encoding::decode_auto(ByteView(sjis.data(), n));
}

SystemSummary SystemData::summary_counts() const {
    SystemSummary s;
    s.saved_at = settings.saved_at;
    s.size_width = settings.words0_4[2];
    s.size_height = settings.words0_4[3];
    s.full_screen = settings.screen_mode != 0;
    s.message_speed = settings.message_speed;
    s.save_counter = settings.save_counter;
    s.launch_counter = settings.launch_counter;
    s.chunk_count = chunk_count;
    s.large_variables = large_variables;
    s.version = flag2_head[9];
    s.read_messages = set_bits(mes_flag);
    s.cg = set_bits(cg_flag);
    s.films = set_bits(film_flag);
    s.movies = set_bits(movie_flag);
    s.chara_voices = set_bits(chara_voice_flag);
    s.select_messages = set_bits(select_message);
    s.music = positives(music_flag);
    s.achievements = positives(achievements);
    // Only the lowest bit of a term counts here, so 3 is included and 2 is not, unlike the music
    // and achievement counts above.
    s.terms = static_cast<std::uint32_t>(
        std::count_if(terms.begin(), terms.end(), [](std::int32_t w) { return (w & 1) != 0; }));
    return s;
}

}  // namespace corvale
