#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvale/archive/gpk.hpp"
#include "corvale/archive/loose_map.hpp"
#include "corvale/archive/vpk.hpp"
#include "corvale/archive/yub.hpp"
#include "corvale/core/bytes.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

class VtbTable;

namespace vfs {
// Limits of the loose scan, far above any game (tens of thousands of files, a few folders deep):
// a picture folder that links to the top of the file system must not walk all of it. The walks
// of one scan share the count of entries; a folder deeper than the depth below a walk's base, or
// an entry past the count, stops the whole scan.
inline constexpr std::size_t kLooseScanMaxEntries = 1'000'000;
inline constexpr std::size_t kLooseScanMaxDepth = 64;
// The warning the runtime writes when a mount's scan stopped at those limits.
inline constexpr std::string_view kLooseScanStopped =
    "[vfs] loose scan stopped at its limit (1000000 entries or 64 folders deep); later files are not indexed";
}  // namespace vfs

// Files of the game folder that are asked for under names other than their own paths, indexed
// once at mount. Keys are lower-case ASCII with '/' separators.
struct LooseIndex {
    using Map = LooseMap;

    // Picture files of "mai", "#project/dwq", "png", the overlays' "dwq" and the top-level "dwq",
    // by their path without the picture extension...
    Map picture_keys;
    // ...and by the last part of that key, for names whose folder does not match.
    Map picture_stems;
    // Every file of the overlay folders "cn", "chs", "patch", by its path inside the overlay.
    Map overlay_files;

    // The scan's limit of entries (the default outside tests), the entries the walks have listed
    // so far, and whether they met a limit and stopped: the index then holds what was found
    // before.
    std::size_t scan_entry_limit = vfs::kLooseScanMaxEntries;
    std::size_t scanned_entries = 0;
    bool scan_stopped = false;

    // The paths the maps' keys lie in, filled by the walks.
    std::shared_ptr<loose_detail::Files> files;

    // Overlay files first for every name; picture keys, then stems, for ".dwq" names.
    std::optional<std::filesystem::path> resolve(std::string_view name) const;
};

// One picture pack: a ".gtb" index beside its ".gpk" data file in the game's "dwq" folder.
struct PackEntry {
    std::string name;   // the data file's name as listed
    std::string group;  // index stem, lower case, without language suffix and trailing digits
    GtbIndex index;
    std::filesystem::path path;  // of the data file
    std::uint64_t size = 0;      // of the data file at mount
    std::uint32_t priority = 0;  // 1000 for a language suffix plus the trailing number
};

// A look at the first bytes of a file before the rest is read: a reader whose format states its
// size in a header refuses a file that breaks its limits after a small read, not after taking
// memory for the whole file.
struct ReadGate {
    std::size_t head_bytes = 0;  // at most this many leading bytes (fewer for a shorter file)
    Status (*check)(ByteView head) = nullptr;
};

struct PlatformPack {
    YubIndex index;
    std::filesystem::path path;
};

// The game file system: the loose files of the game folder with its overlay folders, the
// platform pack "iospack.yub", the picture packs and the voice packs. Mounted once; afterwards
// only the voice-pack cache and the missing-name records change, each behind its own lock, so
// every operation may be called from any thread.
//
// Names use '\' or '/' and match ignoring ASCII case. On disk a name never leaves the game
// folder: a leading separator is taken relative to it, and a name with a NUL byte or a ".." that
// climbs above it finds no file there (the loose index and the packs answer by their own keys).
// Names with a ".." piece or a ':' are not recorded as missing. A name longer than
// vfs::kMaxNameBytes is never looked up: it is missing, and its records and its NotFound carry
// vfs::cut_name of it.
class Vfs {
public:
    // Errors: InvalidGameRoot when root is not a folder; Io or InvalidFormat "iospack.yub" when
    // the platform pack is present but cannot be read.
    static Result<Vfs> open(const std::filesystem::path& root);

    Vfs(Vfs&&) noexcept;
    Vfs& operator=(Vfs&&) noexcept;
    ~Vfs();

    // The whole file from the first source that holds it: loose index, folder on disk (case
    // ignored), platform pack, picture packs (".dwq" names only). NotFound carries the name as
    // given and records it for the host's log; Io when a loose file exists but cannot be read.
    //
    // Every read is whole, so it has a size cap: a file (or pack entry) larger than `max_size`
    // fails with Io "file too large: ..." before anything is allocated. Readers state the cap of
    // their kind beside them; vfs::kMaxFileBytes is the cap of a read that names none.
    Result<Bytes> read(std::string_view name, std::uint64_t max_size) const;
    Result<Bytes> read(std::string_view name) const;
    // The same, with the gate's check on the file's first bytes first; its error is the read's.
    Result<Bytes> read(std::string_view name, std::uint64_t max_size, const ReadGate& gate) const;
    // The same whole read into storage of the caller's: once the size is known, and only if it is
    // within `max_size`, `room(size)` gives at least that many bytes to read into; returns the
    // size. A reader that keeps the bytes in a form of its own fills it without a second copy of
    // the file.
    using ReadRoom = std::function<std::span<std::uint8_t>(std::uint64_t size)>;
    Result<std::uint64_t> read_into(std::string_view name, std::uint64_t max_size, const ReadRoom& room) const;
    // The size of the file or pack entry `read` would take for the name, from the same source and
    // with the same errors (no cap applies), without reading it: with `read_part`, a caller takes
    // a piece of a file far larger than it would ever read whole.
    Result<std::uint64_t> size_of(std::string_view name) const;
    // `length` bytes from `offset` of the file or pack entry `read` would take, from the same
    // source and with the same errors. A part that does not lie inside it fails with Io "part
    // {offset}+{length} outside {size} bytes", and a length above `max_size` with Io "file too
    // large: ...", both before anything is allocated.
    Result<Bytes> read_part(std::string_view name, std::uint64_t offset, std::uint64_t length,
                            std::uint64_t max_size) const;
    bool exists(std::string_view name) const;
    // Which file or pack entry `read` would take for the name, as a text that is equal for two
    // names exactly when they lead to the same bytes; none when no source holds it. Lets a caller
    // that tries several names read each file once.
    std::optional<std::string> locate(std::string_view name) const;
    // `locate`'s text with, for a loose file, its size and modification time: it changes when the
    // file is written again, so a caller that keeps what it made of a file can tell whether that
    // is still current without reading it. Pack entries cannot change while mounted.
    std::optional<std::string> version(std::string_view name) const;

    // One clip of the voice pack "<folder>/<base>.vtb"/".vpk". Errors: NotFound "{}/{}.vpk" and
    // "vpk entry '{}'", InvalidFormat "VPK" "invalid offset {} for '{}'", Io.
    // A clip longer than `max_size` (vfs::kMaxFileBytes when none is named) fails with Io "file
    // too large: ..." before it is read: a table can give one clip the whole of a data file of
    // any size.
    Result<Bytes> read_voice(std::string_view folder, std::string_view base, std::string_view clip) const;
    Result<Bytes> read_voice(std::string_view folder, std::string_view base, std::string_view clip,
                             std::uint64_t max_size) const;
    // The voice lookup's reading of the table `name` (read as `read` takes it, at most
    // VpkIndex::kMaxFileBytes, with its errors), kept while its file's `version` stays the same.
    Result<std::shared_ptr<const VtbTable>> voice_table(std::string_view name) const;

    // "iospack.yub" when present, the picture packs in search order, then "loose".
    std::vector<std::string> source_names() const;
    // The last 32 missing names, oldest first.
    std::vector<std::string> recent_missing() const;
    // The missing names not yet taken (at most the last 32), oldest first; empties the queue.
    std::vector<std::string> take_missing() const;
    // Records a name of `length` bytes, more than vfs::kMaxNameBytes, as missing, as a read of it
    // would: such a record keeps only the name's start and its length, so a caller that knows a
    // name is too long to be found need not build it to report it. `start` holds the name's first
    // bytes, at least vfs::kCutNameBytes + 4 of them.
    void note_long_missing(std::string_view start, std::uint64_t length) const;

    // For a screen that asks for many pictures by names, most of them missing: whether any
    // source could hold a file of such a name and the picture extension, `stem` being the name
    // lowered in ASCII (the last part of a path such as "dwq\sys\{stem}.dwq", as every source
    // keys it). False means that every read of a ".dwq" path whose last part is the stem plus
    // ".dwq" misses; a path of any other form misses when every one of vfs::picture_stems_of it
    // is answered false.
    // Only a listing scope on this thread answers false: at its first question it lists the game
    // folder's picture files once. Without one (or when the game folder is past the scan's
    // limits) the answer is true.
    bool may_hold_picture(std::string_view stem) const;
    // Records the names `count` runs of reads missed, in order, as the reads themselves would
    // have: `names_of(k)` gives run k's names. Once the record of names reported is full, only
    // the last names queued stay in the queues, so the runs before those are never asked for.
    void record_missed_reads(std::size_t count,
                             const std::function<std::vector<std::string>(std::size_t)>& names_of) const;
    // Whether a read that misses the name leaves a record of it (names with a ".." or ':' piece
    // leave none), found without making the record's text.
    static bool recorded_if_missed(std::string_view name);

    std::optional<std::pair<const PackEntry*, std::size_t>> find_in_packs(std::string_view name) const;
    // The on-disk path for a name, matching each piece ignoring ASCII case where the exact piece
    // does not exist. The path need not exist. None for a name that would leave the game folder.
    std::optional<std::filesystem::path> resolve_case_insensitive(std::string_view name) const;

    const std::filesystem::path& root() const { return root_; }
    const std::optional<PlatformPack>& platform_pack() const { return platform_pack_; }
    const std::vector<PackEntry>& packs() const { return packs_; }
    const LooseIndex& loose() const { return loose_; }

private:
    struct Shared;

    Vfs();
    void record_missing(std::string_view name) const;
    void remember_missing(std::string form) const;
    // The form a missed name is recorded in (cut when over-long); none for names never recorded.
    static std::optional<std::string> missing_form(std::string_view name);
    std::optional<std::string> identify(std::string_view name, bool with_version) const;
    // The path on disk a read would look at for the name: resolve_case_insensitive's, or none
    // when a listing scope on this thread already knows that nothing is there.
    std::optional<std::filesystem::path> disk_file(std::string_view name) const;
    // `read`'s walk over the sources: the whole file or entry it finds, or `part` (offset, length)
    // of it; the size of the whole lands in `found_size` when given.
    Result<Bytes> read_source(std::string_view name, std::uint64_t max_size, const ReadGate* gate,
                              std::optional<std::pair<std::uint64_t, std::uint64_t>> part,
                              std::uint64_t* found_size, const ReadRoom* room = nullptr) const;

    std::filesystem::path root_;
    std::optional<PlatformPack> platform_pack_;
    std::vector<PackEntry> packs_;
    LooseIndex loose_;
    std::unique_ptr<Shared> shared_;  // voice-pack cache and missing-name records, with locks
};

namespace vfs {

// While one lives, the Vfs it names answers this thread's searches of the game folder on disk
// from each folder's listing, read once and kept until it ends: a screen that looks up thousands
// of names, most of them missing, pays one listing a folder instead of a walk of the folder and
// a look at the disk per name. A file added to, or taken from, the game folder meanwhile may go
// unseen until the scope ends; what it finds is what the walk would find at the scope's start.
// Scopes on one thread nest; the innermost one for a Vfs answers.
class ListingScope {
public:
    explicit ListingScope(const Vfs& vfs);
    ~ListingScope();
    ListingScope(const ListingScope&) = delete;
    ListingScope& operator=(const ListingScope&) = delete;

    struct Folders;

private:
    std::unique_ptr<Folders> folders_;
};

// How many folders this thread has listed to match a name ignoring case (for tests: the work of
// a search of the disk).
std::size_t folder_listings();
// How many names this thread has looked for in the sources (each read, size, `exists`, `locate`
// and `version`; for tests: the work of a search that no listing shows).
std::size_t source_searches();

inline constexpr std::size_t kMissingQueueLimit = 32;
// The largest file a read takes when its reader states no smaller cap: far above any game file.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;
inline constexpr std::size_t kReportedLimit = 256;
// Longer than any name a game asks for (real paths are tens of bytes, and a path component stops
// at 255 on the disks games come on): a list line of megabytes must not be copied into the
// missing-name records, the host's log and the state document once per use.
inline constexpr std::size_t kMaxNameBytes = 1024;
// How much of such a name its record and its NotFound keep.
inline constexpr std::size_t kCutNameBytes = 64;

// The text that stands for a name longer than kMaxNameBytes: its first kCutNameBytes bytes (less
// at a UTF-8 sequence that would be split), "...", and the whole length: "spt/aaa... (62914560
// bytes)". Names within the limit are returned as they are.
std::string cut_name(std::string_view name);

LooseIndex scan_loose_files(const std::filesystem::path& root, std::size_t entry_limit = kLooseScanMaxEntries);
void walk_folder(const std::filesystem::path& base, bool allow_no_extension, bool include_dwq, LooseIndex& index);
void walk_overlay(const std::filesystem::path& base, LooseIndex& index);
// Sub-folders (links followed) in listing order, with their names as text lowered in ASCII.
std::vector<std::pair<std::string, std::filesystem::path>> subfolders(const std::filesystem::path& folder);
bool accept_extension(const std::filesystem::path& path, bool allow_no_extension);
std::string strip_picture_extension(std::string_view text);

std::vector<PackEntry> scan_gpk_packs(const std::filesystem::path& root);
std::optional<std::pair<std::string, std::uint32_t>> strip_language_suffix(std::string_view stem);

// Where entry i of a picture pack lies in its data file of `data_size` bytes: (offset, length),
// inside the file; none for an offset that is negative or past the end.
std::optional<std::pair<std::uint64_t, std::uint64_t>> pack_entry_range(const GtbIndex& index, std::size_t i,
                                                                        std::uint64_t data_size);
// The same for clip i of a voice pack.
std::optional<std::pair<std::uint64_t, std::uint64_t>> voice_clip_range(const VpkIndex& index, std::size_t i,
                                                                        std::uint64_t data_size);

// The text before and after the last '\' or '/'; none without a separator.
std::optional<std::pair<std::string_view, std::string_view>> split_dir_file(std::string_view name);
// '\' made '/', white space trimmed, leading '/' removed, ASCII lower-cased.
std::string lookup_key(std::string_view name);
// The stems, as Vfs::may_hold_picture takes them, by which the sources key what they could find
// for `path`, appended to `out` unless there already (one, or up to four for a few forms): a file or entry any source
// finds for it is one may_hold_picture says may be held under one of them. None for a path too
// long to be looked up. False, when no such stems can be named: a path whose last piece does
// not end in ".dwq" (in any case).
bool picture_stems_of(std::string_view path, std::vector<std::string>& out);
// The stems of several paths, as picture_stems_of gives them, each once. The paths of one
// picture name mostly end alike, and an end often decides the stems alone: a path that ends as
// one looked at before did is then not looked at again.
class PictureStems {
public:
    void clear();
    // False when the path's stems cannot be named (as picture_stems_of says).
    bool add(std::string_view path);
    const std::vector<std::string>& stems() const { return stems_; }

private:
    std::vector<std::string> stems_;
    std::string decided_;  // the end of a path that decided its stems alone; empty when none
};
// The form in which a missing name is recorded; none for names that are never recorded.
std::optional<std::string> diagnostic_form(std::string_view name);
// The pieces of a name (with '/' separators) that lead from the game folder to a file: empty and
// "." pieces dropped, each ".." taking back the piece before it. None for a name with a NUL byte
// or one whose ".." climbs above the game folder: such names never reach the disk.
std::optional<std::vector<std::string_view>> game_path_pieces(std::string_view forward_name);

}  // namespace vfs
}  // namespace corvale
