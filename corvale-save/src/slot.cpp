/*
 * Turns a game state into a stream of coded chunks and back, and moves that stream to and from
 * storage by slot number. read() dispatches on each chunk's code and takes chunks in whatever
 * order they come, while read_header_into() goes by position and looks at four chunks at most, so
 * write() must keep those four first. The slot number is not part of the stream: load_slot() sets
 * it after decoding. A save passes through save_slot(), which stamps the state before write()
 * encodes it.
 */
#include "corvale/save/slot.hpp"

#include <algorithm>
#include <limits>

#include "corvale/core/encoding.hpp"
#include "corvale/save/chunk.hpp"
#include "field_io.hpp"

namespace corvale {

namespace {

constexpr const char* kSlotKind = "data.sav";
constexpr const char* kMiniCgKind = "GAMEMINICG";
constexpr std::size_t kEffectRecord = 1024;
constexpr std::size_t kOldEffectRecord = 192;
constexpr std::size_t kLayerFileWidth = 256;
constexpr std::size_t kMessageWidth = 1024;
constexpr std::size_t kOmakeValues = 3200;
constexpr std::size_t kCutInValues = 256;
// Every thumbnail the engine writes fits; a larger one must be paid for by its payload.
constexpr std::uint64_t kThumbnailPixels = 132 * 100;
// The header read takes the identifier, INFO, GAMESTATUS and MINICG chunks and nothing after.
constexpr std::size_t kHeaderChunks = 4;

// The identifier is whatever the name field holds: unlike other chunk names its trailing spaces
// are kept, so a slot read and written again keeps the field byte for byte.
std::string identifier_text(const ChunkName& name) {
    return encoding::decode_auto(ByteView(name.data(), name.size()));
}

// Clamps to the 32-bit range instead of wrapping, for differences computed in 64 bits from file
// values.
std::int32_t saturate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// One walk serves both directions: GameStatus::read passes a reader, GameStatus::write a writer
// with a const status. The order and widths here are the file layout, so moving, adding or
// resizing a field changes the format, and the total must stay equal to GameStatus::kSize, which
// the chunk header announces.
template <typename Status_, typename Io>
void visit_status(Status_& st, Io& io) {
    io.words(st.saved_at.words);
    io.words(st.s);
    io.words(st.t);
    io.words(st.u);
    io.words(st.list_a);
    io.words(st.v);
    io.words(st.list_b);
    for (auto& text : st.texts64) io.text(text, 64);
    io.text(st.text32, 32);
    io.text(st.text16_1, 16);
    io.text(st.text16_2, 16);
    io.text(st.script_name, 16);
    io.raw(st.raw);
    io.halves(st.p);
    io.words(st.w);
    io.word(st.depth);
    io.words(st.list_c);
    io.word(st.word_d);
    io.words(st.list_d);
    io.word(st.word_e);
    io.words(st.list_e);
    io.word(st.word_f);
    io.words(st.list_f);
    io.words(st.x);
    for (auto& text : st.texts256) io.text(text, 256);
}

// The size field counts the header as well as the payload, so callers pass the payload size alone.
// An empty chunk therefore still announces kHeaderSize bytes.
void write_chunk_header(Bytes& out, std::size_t payload, std::int32_t code, std::string_view name) {
    chunk::write_header(out, static_cast<std::int32_t>(payload + chunk::kHeaderSize), code, chunk::slot_name(name));
}

// Writes the long record form, whatever form the layer was read from. The fields must add up to
// kEffectRecord bytes, because the EFFECT chunk header is computed as the layer count times that
// size.
void write_layer(Bytes& out, const SavedLayer& layer) {
    chunk::write_i32(out, layer.enabled ? 1 : 0);
    chunk::write_i32(out, layer.picture);
    chunk::write_i32(out, layer.kind);
    for (const SavedLayer::Rect& r : layer.rects) chunk::write_rect(out, r.x, r.y, r.width, r.height);
    chunk::write_i32(out, layer.count);
    chunk::write_i32(out, layer.total);
    chunk::write_i32s(out, layer.params, layer.params.size());
    chunk::write_i32(out, layer.background ? 1 : 0);
    chunk::write_i32(out, layer.prev_kind);
    // Closing word of the record. read_effect_layer() stops before it, so nothing read from a file
    // is lost by writing 0 here.
    chunk::write_i32(out, 0);
}

// The fields shared by both record forms: words 0 to 28.
SavedLayer read_layer_head(ChunkCursor& cursor) {
    SavedLayer layer;
    layer.enabled = chunk::read_i32(cursor) != 0;
    layer.picture = chunk::read_i32(cursor);
    layer.kind = chunk::read_i32(cursor);
    // A kind outside 0 to 140 is dropped to 0 while the rest of the record is kept, so one bad
    // value does not make the whole slot unreadable.
    if (layer.kind < 0 || layer.kind > 140) layer.kind = 0;
    for (SavedLayer::Rect& r : layer.rects) {
        r.x = chunk::read_i32(cursor);
        r.y = chunk::read_i32(cursor);
        // The record holds the right and bottom edges, while the rectangle keeps a width and
        // height. Edges of -2000000000 and 2000000000 differ by 4000000000, which does not fit 32
        // bits, so the subtraction is done in 64 and clamped to 2147483647.
        r.width = saturate(std::int64_t{chunk::read_i32(cursor)} - r.x);
        r.height = saturate(std::int64_t{chunk::read_i32(cursor)} - r.y);
    }
    layer.count = chunk::read_i32(cursor);
    layer.total = chunk::read_i32(cursor);
    return layer;
}

Result<std::optional<Chunk>> next(ChunkCursor& cursor) { return chunk::next_chunk(cursor); }

}  // namespace

GameStatus GameStatus::read(ByteView payload) {
    GameStatus st;
    save_fields::FieldReader reader{ChunkCursor(payload)};
    visit_status(st, reader);
    return st;
}

// Shares visit_status with read(), so a status that is read and written again keeps its field
// order.
void GameStatus::write(Bytes& out) const {
    save_fields::FieldWriter writer{out};
    visit_status(*this, writer);
}

SavedLog SavedLog::read(ByteView payload) {
    SavedLog log;
    ChunkCursor cursor(payload);
    chunk::read_i32s_into(cursor, log.header);
    for (std::uint32_t& colour : log.colours) colour = static_cast<std::uint32_t>(chunk::read_i32(cursor));
    for (std::string& text : log.texts) text = chunk::read_fixed_string(cursor, 1024);
    for (std::string& text : log.short_texts) text = chunk::read_fixed_string(cursor, 16);
    return log;
}

// Writes a fixed number of entries whatever the lists hold: missing ones become 0 or empty text
// and surplus ones are left out. GameSave::write() has already announced SavedLog::kSize bytes by
// the time this runs, so the output may not vary with the content.
void SavedLog::write(Bytes& out) const {
    chunk::write_i32s(out, header, header.size());
    for (std::size_t i = 0; i < kEntries; ++i) {
        chunk::write_i32(out, i < colours.size() ? static_cast<std::int32_t>(colours[i]) : 0);
    }
    for (std::size_t i = 0; i < kEntries; ++i) chunk::write_fixed_string(out, i < texts.size() ? texts[i] : "", 1024);
    for (std::size_t i = 0; i < kShortTexts; ++i) {
        chunk::write_fixed_string(out, i < short_texts.size() ? short_texts[i] : "", 16);
    }
}

std::string GameSave::file_name(std::uint64_t slot) { return "data" + std::to_string(slot) + ".sav"; }

std::string GameSave::path(const SavePathPrefix& prefix, std::uint64_t slot) {
    return save_path::join(prefix, file_name(slot));
}

Result<SlotThumbnail> GameSave::read_thumbnail(ByteView payload) {
    SlotThumbnail thumbnail{{}, {}, 0, 0};
    CORVALE_TRY_VOID(read_thumbnail_into(payload, thumbnail));
    return thumbnail;
}

// All the checks come before the first change to out, so a rejected payload leaves the caller's
// thumbnail as it was. Passing the same object again reuses its pixel memory.
Status GameSave::read_thumbnail_into(ByteView payload, SlotThumbnail& out) {
    if (payload.size() < 16) {
        return fail(EngineError::invalid_format(kMiniCgKind,
                                                "truncated MINICG header: " + std::to_string(payload.size()) + " bytes"));
    }
    ChunkCursor cursor(payload);
    const std::int32_t width = chunk::read_i32(cursor);
    const std::int32_t height = chunk::read_i32(cursor);
    const std::int32_t word0 = chunk::read_i32(cursor);
    const std::int32_t word1 = chunk::read_i32(cursor);
    if (width < 0 || height < 0) {
        return fail(EngineError::invalid_format(
            kMiniCgKind, "negative MINICG dimensions: " + std::to_string(width) + "x" + std::to_string(height)));
    }
    // Both factors are non-negative 32-bit values here, so the product stays below 2^62 and cannot
    // overflow 64 bits.
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // The limit is the larger of the pixels the payload really carries and the fixed allowance of
    // 13200. A 20016-byte payload carries 5000 pixels but may still claim 13200; an 80016-byte one
    // may claim 20000. This keeps a few bytes of header from demanding a huge allocation in the
    // resize below.
    if (pixels > std::max<std::uint64_t>((payload.size() - 16) / 4, kThumbnailPixels)) {
        return fail(EngineError::invalid_format(kMiniCgKind, "MINICG dimensions " + std::to_string(width) + "x" +
                                                                  std::to_string(height) + " exceed its " +
                                                                  std::to_string(payload.size()) + "-byte payload"));
    }
    out.words = {word0, word1};
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    // Every pixel is written below (past the payload's end as 0), so memory kept from an earlier
    // thumbnail shows nothing of it.
    out.pixels.resize(static_cast<std::size_t>(pixels));
    chunk::read_i32s_into(cursor, std::span(reinterpret_cast<std::int32_t*>(out.pixels.data()), out.pixels.size()));
    return {};
}

// The payload length alone decides between the large and small variable sets, and large_variables
// records the choice so that write() emits the same kind again.
void GameSave::read_vars(ByteView payload) {
    ChunkCursor cursor(payload);
    if (payload.size() > 4099) {
        large_variables = 1;
        // Up to 8899 bytes the list gets its standard length and missing values stay 0; beyond
        // that it grows with the payload, so 9000 bytes give 2250 values.
        variables.assign(payload.size() > 8899 ? payload.size() / 4 : kVariables, 0);
        chunk::read_i32s_into(cursor, variables);
    } else {
        large_variables = 0;
        variables.assign(kVariables, 0);
        // At most 1024 words get here (4099 / 4), and first() requires the list to be at least
        // that long, so kVariables must not fall below 1024. Trailing bytes that do not fill a
        // word are ignored.
        chunk::read_i32s_into(cursor, std::span(variables).first(payload.size() / 4));
    }
}

Result<SavedLayer> GameSave::read_effect_layer(ByteView record) {
    if (record.size() < kEffectRecord) {
        return fail(EngineError::invalid_format("EFFECT", "expected 1024 bytes, got " + std::to_string(record.size())));
    }
    ChunkCursor cursor(record.first(kEffectRecord));
    SavedLayer layer = read_layer_head(cursor);
    chunk::read_i32s_into(cursor, layer.params);
    layer.background = chunk::read_i32(cursor) != 0;
    layer.prev_kind = chunk::read_i32(cursor);
    return layer;
}

// The short form is 48 words: the 29 shared ones, 16 params at words 29 to 44, and the background
// flag at word 45. The last two words are not read, and the remaining params and prev_kind keep
// their defaults.
Result<SavedLayer> GameSave::read_old_effect_layer(ByteView record) {
    if (record.size() < kOldEffectRecord) {
        return fail(
            EngineError::invalid_format("OLDEFFECT", "expected 192 bytes, got " + std::to_string(record.size())));
    }
    ChunkCursor cursor(record.first(kOldEffectRecord));
    SavedLayer layer = read_layer_head(cursor);
    chunk::read_i32s_into(cursor, std::span(layer.params).first(16));
    layer.background = chunk::read_i32(cursor) != 0;
    return layer;
}

Result<std::vector<SavedLayer>> GameSave::read_effect_layers(ByteView payload) {
    const std::size_t length = payload.size();
    // Lengths divisible by 3072 fit both record sizes. Of these, 3072 and 6144 are taken as 16 and
    // 32 short records rather than 3 and 6 long ones, while 9216 is read as 9 long records. Other
    // lengths are short only if 192 divides them and 1024 does not. An empty payload counts as
    // long and gives no layers.
    const bool legacy = length == 3072 || length == 6144 || (length % kEffectRecord != 0 && length % kOldEffectRecord == 0);
    if (!legacy && length % kEffectRecord != 0) {
        return fail(EngineError::invalid_format(
            "GAMEEFFECT", "unexpected effect payload length " + std::to_string(length) + " (not a multiple of 1024 or 192)"));
    }
    const std::size_t record = legacy ? kOldEffectRecord : kEffectRecord;
    std::vector<SavedLayer> layers;
    layers.reserve(length / record);
    for (std::size_t at = 0; at + record <= length; at += record) {
        const ByteView bytes = payload.subspan(at, record);
        layers.push_back(CORVALE_TRY(legacy ? read_old_effect_layer(bytes) : read_effect_layer(bytes)));
    }
    return layers;
}

// Chunks may be absent or repeated: an absent one leaves its defaults and a repeated code replaces
// what the earlier one set. Codes below 0 and from 11 to 99 are skipped without an error, but a
// chunk that fails to decode fails the whole read.
Result<GameSave> GameSave::read(ByteView bytes) {
    GameSave save;
    ChunkCursor cursor(bytes);
    // Tells a stream without chunks, which is an error, from one whose chunks are merely unknown,
    // which is accepted.
    bool any = false;
    while (true) {
        auto found = CORVALE_TRY(next(cursor));
        if (!found) break;
        any = true;
        const Chunk& c = *found;
        const ByteView payload = c.payload;
        const std::size_t length = payload.size();
        switch (c.code) {
            case 0:
                // The identifier travels in the chunk's name field, so the payload of this chunk
                // is not looked at.
                save.identifier = identifier_text(c.name);
                break;
            case 1: {
                ChunkCursor words(payload);
                chunk::read_i32s_into(words, save.info);
                break;
            }
            case 2:
                save.status = GameStatus::read(payload);
                // Kept beside the status so that write() still has a time to store if
                // status.saved_at is later zeroed.
                save.stamp = save.status.saved_at;
                break;
            case 3:
                save.thumbnail = CORVALE_TRY(read_thumbnail(payload));
                break;
            case 4:
                save.read_vars(payload);
                break;
            case 5:
                save.layers = CORVALE_TRY(read_effect_layers(payload));
                break;
            case 6: {
                // 4352 bytes is 17 names of 256, the first length that needs more than 16. Shorter
                // payloads still give 16 entries, so the list never has fewer after this chunk.
                const std::size_t n = length < 4352 ? 16 : length / kLayerFileWidth;
                ChunkCursor texts(payload);
                save.layer_files.assign(n, {});
                for (std::string& name : save.layer_files) name = chunk::read_fixed_string(texts, kLayerFileWidth);
                break;
            }
            case 7: {
                // 66560 bytes is 65 messages of 1024. Below that the list has the standard
                // kMessages entries however short the payload is.
                const std::size_t n = length < 66560 ? kMessages : length / kMessageWidth;
                ChunkCursor texts(payload);
                save.messages.assign(n, {});
                for (std::string& text : save.messages) text = chunk::read_fixed_string(texts, kMessageWidth);
                break;
            }
            case 8: {
                ChunkCursor values(payload);
                // 12804 bytes is 3201 words, one more than the standard 3200, so only a payload
                // with more values than usual sets its own count. The cut-in list below does the
                // same at 1028 bytes, which is 257 words against 256.
                save.omake_class = chunk::read_i32s(values, length < 12804 ? kOmakeValues : length / 4);
                break;
            }
            case 9: {
                ChunkCursor values(payload);
                save.cut_in = chunk::read_i32s(values, length < 1028 ? kCutInValues : length / 4);
                break;
            }
            case 10:
                save.log = SavedLog::read(payload);
                break;
            default:
                if (c.code >= 100) {
                    const std::int64_t k = std::int64_t{c.code} - 100;
                    // Checked before the resize below, because the code comes from the file and a
                    // value near the 32-bit limit would otherwise ask for billions of entries.
                    if (k >= kMaxExtension) {
                        return fail(EngineError::invalid_format(
                            kSlotKind, "extension record code " + std::to_string(c.code) + " out of range"));
                    }
                    const auto index = static_cast<std::size_t>(k);
                    // The code fixes the index, so a lone code 102 gives three entries with the
                    // first two empty. Entries are only ever added here, so extensions may arrive
                    // in descending order too.
                    if (save.extensions.size() < index + 1) save.extensions.resize(index + 1);
                    save.extensions[index].assign(payload.begin(), payload.end());
                }
                break;
        }
    }
    if (!any) return fail(EngineError::invalid_format(kSlotKind, "empty save slot stream"));
    return save;
}

// Lists are written at standard lengths, so a slot read with longer ones comes out cut to size.
// Each header is written before its payload and announces a computed size, so the two must be
// changed together or a reader loses its place in every later chunk.
Bytes GameSave::write(const GameSave& save) {
    Bytes out;
    out.reserve(160000 + (save.log ? SavedLog::kSize : 0));

    write_chunk_header(out, 0, 0, save.identifier);

    const std::int32_t extension_count = static_cast<std::int32_t>(save.extensions.size());
    // The 8 stands for the chunks written every time, from the identifier to MESSAGE. With
    // omake_class and two extensions the first word is 11. The log is not counted there and is
    // announced by word 5 alone. Words 1, 6 and 7 pass through from save.info.
    const std::int32_t info[8] = {8 + (save.omake_class ? 1 : 0) + (save.cut_in ? 1 : 0) + extension_count,
                                  save.info[1],
                                  extension_count,
                                  save.omake_class ? 1 : 0,
                                  save.cut_in ? 1 : 0,
                                  save.log ? 1 : 0,
                                  save.info[6],
                                  save.info[7]};
    write_chunk_header(out, 32, 1, "INFO");
    chunk::write_i32s(out, info, 8);

    write_chunk_header(out, GameStatus::kSize, 2, "GAMESTATUS");
    // A zero time in the status is replaced by the stamp, on a copy because save is const. A
    // status with its own time is written as it stands.
    if (save.status.saved_at.is_zero()) {
        GameStatus stamped = save.status;
        stamped.saved_at = save.stamp;
        stamped.write(out);
    } else {
        save.status.write(out);
    }

    const SlotThumbnail& thumb = save.thumbnail;
    // The pixel count comes from the dimensions, not from the vector, so the announced size agrees
    // with the width and height a reader will check it against.
    const std::size_t pixels = std::size_t{thumb.width} * thumb.height;
    write_chunk_header(out, 16 + 4 * pixels, 3, "MINICG");
    chunk::write_i32(out, static_cast<std::int32_t>(thumb.width));
    chunk::write_i32(out, static_cast<std::int32_t>(thumb.height));
    chunk::write_i32(out, thumb.words[0]);
    chunk::write_i32(out, thumb.words[1]);
    chunk::write_i32s(out,
                      std::span(reinterpret_cast<const std::int32_t*>(thumb.pixels.data()), thumb.pixels.size()),
                      pixels);

    const std::size_t vars = save.large_variables != 0 ? kVariables : kSmallVariables;
    write_chunk_header(out, 4 * vars, 4, "GAMEVAR");
    chunk::write_i32s(out, save.variables, vars);

    // Exactly 16 layers stay 16; any other number is written as kLayers, padded with blank layers
    // or cut.
    const std::size_t layers = save.layers.size() == 16 ? 16 : kLayers;
    write_chunk_header(out, layers * kEffectRecord, 5, "EFFECT");
    const SavedLayer blank;
    for (std::size_t i = 0; i < layers; ++i) write_layer(out, i < save.layers.size() ? save.layers[i] : blank);

    // The shorter name list is used only when layers and names both number 16. With 16 layers but
    // another count of names, the layers take 16 records and the names kLayers.
    const std::size_t names = save.layers.size() == 16 && save.layer_files.size() == 16 ? 16 : kLayers;
    write_chunk_header(out, names * kLayerFileWidth, 6, "EFFECTFILENAME");
    for (std::size_t i = 0; i < names; ++i) {
        chunk::write_fixed_string(out, i < save.layer_files.size() ? save.layer_files[i] : "", kLayerFileWidth);
    }

    write_chunk_header(out, kMessages * kMessageWidth, 7, "MESSAGE");
    for (std::size_t i = 0; i < kMessages; ++i) {
        chunk::write_fixed_string(out, i < save.messages.size() ? save.messages[i] : "", kMessageWidth);
    }

    if (save.omake_class) {
        write_chunk_header(out, 4 * kOmakeValues, 8, "OMAKECLASS");
        chunk::write_i32s(out, *save.omake_class, kOmakeValues);
    }
    if (save.cut_in) {
        write_chunk_header(out, 4 * kCutInValues, 9, "CUTIN");
        chunk::write_i32s(out, *save.cut_in, kCutInValues);
    }
    if (save.log) {
        write_chunk_header(out, SavedLog::kSize, 10, "LOG");
        save.log->write(out);
    }
    for (std::size_t k = 0; k < save.extensions.size(); ++k) {
        // Codes count from 100 but names from 1: index 0 is code 100 and "EXT1". Empty entries are
        // written too, which keeps the later ones at their index when read back.
        write_chunk_header(out, save.extensions[k].size(), static_cast<std::int32_t>(100 + k),
                           "EXT" + std::to_string(k + 1));
        out.insert(out.end(), save.extensions[k].begin(), save.extensions[k].end());
    }
    return out;
}

Result<SlotSummary> GameSave::read_header(ByteView bytes) {
    SlotSummary summary;
    CORVALE_TRY_VOID(read_header_into(bytes, summary));
    return summary;
}

// Chunks are taken by position and their codes are not checked. The fields of out are filled as
// the chunks are read, so after a failure it may mix new values with those of an earlier slot.
Status GameSave::read_header_into(ByteView bytes, SlotSummary& out) {
    ChunkCursor cursor(bytes);
    auto first = CORVALE_TRY(next(cursor));
    if (!first) return fail(EngineError::invalid_format(kSlotKind, "missing GAMEHEADER chunk"));
    out.identifier = identifier_text(first->name);
    auto second = CORVALE_TRY(next(cursor));
    if (!second) return fail(EngineError::invalid_format(kSlotKind, "missing GAMEINFO chunk"));
    ChunkCursor words(second->payload);
    chunk::read_i32s_into(words, out.info);
    auto third = CORVALE_TRY(next(cursor));
    if (!third) return fail(EngineError::invalid_format(kSlotKind, "missing GAMESTATUS chunk"));
    out.status = GameStatus::read(third->payload);
    auto fourth = CORVALE_TRY(next(cursor));
    // The thumbnail may be missing altogether, but one that is present and malformed fails the
    // header read.
    if (fourth) return read_thumbnail_into(fourth->payload, out.thumbnail);
    // A reused summary would otherwise keep showing the picture of the slot read before it.
    // clear() leaves the pixel memory in place for the next one.
    out.thumbnail.words = {};
    out.thumbnail.width = 0;
    out.thumbnail.height = 0;
    out.thumbnail.pixels.clear();
    return {};
}

// Callback for read_head(): given the bytes held so far, it returns how many are needed to cover
// the first four chunks, which lets a slot list skip the rest of each file.
std::uint64_t GameSave::header_length(ByteView head) { return chunk::walk_length(head, kHeaderChunks); }

Status GameSave::load_header_into(const SavePathPrefix& prefix, const SaveStorage& storage, std::uint64_t slot,
                                  SlotSummary& out) {
    const Bytes head = CORVALE_TRY(storage.read_head(path(prefix, slot), kMaxFileBytes, header_length));
    return read_header_into(head, out);
}

Result<GameSave> GameSave::load_slot(const SavePathPrefix& prefix, const SaveStorage& storage, std::uint64_t slot) {
    const Bytes bytes = CORVALE_TRY(storage.read(path(prefix, slot), kMaxFileBytes));
    GameSave save = CORVALE_TRY(read(bytes));
    save.slot = slot;
    return save;
}

// The caller's save is changed before anything is written, so the slot, both times and the raised
// save number remain even when the storage reports an error.
Status GameSave::save_slot(const SavePathPrefix& prefix, const SaveStorage& storage, std::uint64_t slot,
                           GameSave& save, const TimeBlock& when) {
    save.slot = slot;
    save.stamp = when;
    save.status.saved_at = when;
    // The number stops at the largest 32-bit value, since incrementing past it would be signed
    // overflow.
    if (save.status.save_number() < std::numeric_limits<std::int32_t>::max()) ++save.status.save_number();
    const Bytes bytes = write(save);
    return storage.write(path(prefix, slot), bytes);
}

bool slot::slot_exists(std::optional<bool> listed_present, std::uint64_t slot, const SavePathPrefix& prefix,
                       const SaveStorage& storage) {
    // A known answer from a listing wins, also when it is false, and saves a storage query. Only
    // an absent answer goes to the storage.
    if (listed_present) return *listed_present;
    return storage.exists(GameSave::path(prefix, slot));
}

}  // namespace corvale
