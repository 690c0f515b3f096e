/*
 * Runs the seen and used flag lists and the value files through save and load against storages
 * held in memory. Files are planted and checked directly by path, which pins the byte layout as
 * well as the round trip. The flag tests go from single bits to bounds, loading and saving; the
 * value file tests follow the `changed` mark, which a successful save or load clears and a failed
 * one leaves set. A last storage counts the bytes it hands out, to show that a load takes no more
 * than the table holds.
 */
#include <gtest/gtest.h>

#include "corvale/fixtures/memory_storage.hpp"
#include "corvale/fixtures/save_writer.hpp"
#include "corvale/save/progression.hpp"

namespace corvale {
namespace {

using fixtures::MemoryStorage;

const SavePathPrefix kPrefix{};

// `n` is a byte number although `seen` is a list of 32-bit words, lowest byte first: byte 5 is
// byte 1 of word 1, so its bit 0 is 0x100 there, and word 0 is filled in as 0. In mode 3 `k`
// counts from 1, so 8 gives bit 7 (0x8000), while 9 sets nothing and leaves the list empty, as
// does 0 in mode 2. Mode 1 is given 77 and still sets bit 0.
TEST(ProgressFlags, SettingBits) {
    struct Case {
        std::uint64_t n;
        std::int32_t mode;
        std::int32_t k;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        {5, 1, 77, {0, 0x100}},
        {5, 0, 0, {0, 0x100}},
        {5, 3, 8, {0, 0x8000}},
        {5, 3, 9, {}},
        {5, 2, 0, {}},
        {3, 2, 1, {0x1000000}},
    };
    for (const Case& c : cases) {
        ProgressFlags flags;
        ProgressFlags::set_seen(flags, c.n, c.mode, c.k);
        EXPECT_EQ(flags.seen, c.expected) << c.n << " " << c.mode << " " << c.k;
    }

    ProgressFlags flags;
    // Used flags are bytes with bits counted from 0, so bit 7 of byte 3 is 0x80. Bit 8 does not
    // exist, and the call for byte 9 must not lengthen the list either.
    ProgressFlags::set_used(flags, 3, 7);
    EXPECT_EQ(flags.used, (std::vector<std::uint8_t>{0, 0, 0, 0x80}));
    ProgressFlags::set_used(flags, 9, 8);
    EXPECT_EQ(flags.used.size(), 4u);
    EXPECT_TRUE(ProgressFlags::used_bit(flags, 3, 7));
    ProgressFlags::set_seen(flags, 6, 2, 3);
    EXPECT_TRUE(ProgressFlags::seen_bit(flags, 6, 2));
    EXPECT_FALSE(ProgressFlags::seen_bit(flags, 6, 0));
}

// Flag byte numbers come from scripts and chart files: one of two billion must not make a 2 GiB
// list (and file). Numbers from 2^24 on are ignored; the one below still works.
TEST(ProgressFlags, FlagNumbersAreBounded) {
    ProgressFlags flags;
    // The low 32 bits of 2^40 are all 0, so a bound checked after narrowing would take it for byte
    // 0 and set a flag.
    for (std::uint64_t n : {std::uint64_t{2000000000}, ProgressFlags::kFlagBytes, std::uint64_t{1} << 40}) {
        ProgressFlags::set_seen(flags, n, 1, 0);
        ProgressFlags::set_used(flags, n, 0);
    }
    EXPECT_TRUE(flags.seen.empty());
    EXPECT_TRUE(flags.used.empty());
    ProgressFlags::set_seen(flags, ProgressFlags::kFlagBytes - 1, 1, 0);
    ProgressFlags::set_used(flags, ProgressFlags::kFlagBytes - 1, 0);
    EXPECT_EQ(flags.seen.size(), ProgressFlags::kFlagBytes / 4);
    EXPECT_EQ(flags.used.size(), ProgressFlags::kFlagBytes);

    // A file longer than the bound loads only up to it.
    MemoryStorage storage;
    // `tsuka.dat` holds the used flags and `mita.dat` the seen ones. The 8 bytes too many in the
    // latter make two whole words, which would show as extra entries.
    storage.files["sav/tsuka.dat"] = Bytes(ProgressFlags::kFlagBytes + 100, 1);
    storage.files["sav/mita.dat"] = Bytes(ProgressFlags::kFlagBytes + 8, 1);
    ProgressFlags loaded;
    ProgressFlags::load(loaded, storage, kPrefix);
    EXPECT_EQ(loaded.used.size(), ProgressFlags::kFlagBytes);
    EXPECT_EQ(loaded.seen.size(), ProgressFlags::kFlagBytes / 4);
}

TEST(ProgressFlags, LoadReplacesAndLengthens) {
    MemoryStorage storage;
    storage.files["sav/mita.dat"] = Bytes{1, 2, 3, 4, 5, 6};
    storage.files["sav/tsuka.dat"] = Bytes{7, 8, 9};
    ProgressFlags flags;
    // All bits are set beforehand so that anything surviving the load shows. Six bytes give one
    // whole word, 0x04030201; the 5 and 6 left over are dropped, and the rest of the list is
    // zeroed, not cut off.
    flags.seen = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    flags.used = std::vector<std::uint8_t>(10, 0xFF);
    ProgressFlags::load(flags, storage, kPrefix);
    EXPECT_EQ(flags.seen, (std::vector<std::uint32_t>{0x04030201, 0, 0}));
    EXPECT_EQ(flags.used, (std::vector<std::uint8_t>{7, 8, 9, 0, 0, 0, 0, 0, 0, 0}));

    // Missing files leave the lists as they were.
    MemoryStorage empty;
    ProgressFlags::load(flags, empty, kPrefix);
    EXPECT_EQ(flags.seen.size(), 3u);
    EXPECT_EQ(flags.used[0], 7);
}

TEST(ProgressFlags, SaveWritesBothFilesAndStopsAtTheFirstFailure) {
    MemoryStorage storage;
    ProgressFlags flags;
    // Words are stored lowest byte first, so 0x100 becomes 0, 1, 0, 0.
    flags.seen = {0x04030201, 0x100};
    ASSERT_TRUE(ProgressFlags::save(flags, storage, kPrefix).has_value());
    EXPECT_EQ(storage.files["sav/mita.dat"], (Bytes{1, 2, 3, 4, 0, 1, 0, 0}));
    EXPECT_TRUE(storage.files["sav/tsuka.dat"].empty());

    ProgressFlags again;
    ProgressFlags::load(again, storage, kPrefix);
    EXPECT_EQ(again.seen, flags.seen);

    MemoryStorage failing;
    // The seen file is written first, so its failure must keep the used file from appearing at
    // all.
    failing.failing = "sav/mita.dat";
    auto saved = ProgressFlags::save(flags, failing, kPrefix);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().kind(), EngineError::Kind::Io);
    EXPECT_FALSE(failing.exists("sav/tsuka.dat"));

    failing.failing = "sav/tsuka.dat";
    EXPECT_FALSE(ProgressFlags::save(flags, failing, kPrefix).has_value());
}

TEST(Progression, ValueFilesAndChartSlots) {
    MemoryStorage storage;
    ValueFile results{"result", {1, -1}, std::nullopt, true};
    ASSERT_TRUE(progression::save_value_file(results, storage, kPrefix).has_value());
    EXPECT_EQ(storage.files["sav/result.sav"], fixtures::i32_words({1, -1}));
    EXPECT_FALSE(results.changed);

    ValueFile nested{"score", {5}, "extra", true};
    // The third field is a folder below `sav/`. A failed write keeps `changed` set, so the values
    // still count as unsaved and the same call can be made again.
    storage.failing = "sav/extra/score.sav";
    EXPECT_FALSE(progression::save_value_file(nested, storage, kPrefix).has_value());
    EXPECT_TRUE(nested.changed);
    storage.failing.clear();
    ASSERT_TRUE(progression::save_value_file(nested, storage, kPrefix).has_value());
    EXPECT_TRUE(storage.exists("sav/extra/score.sav"));

    storage.files["sav/chart2/slot7.dat"] = Bytes{9};
    EXPECT_EQ(progression::read_chart_slot(storage, kPrefix, 2, 7).value(), Bytes{9});
    auto missing = progression::read_chart_slot(storage, kPrefix, 2, 8);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), EngineError::Kind::NotFound);
}

// The value file read back: whole values only, never more than the list holds, the rest 0; a
// missing file leaves the list alone.
TEST(Progression, ValueFileReadBack) {
    struct Case {
        Bytes file;
        std::vector<std::int32_t> expected;
    };
    Bytes long_file = fixtures::i32_words({7, -2, 9, 11, 13});
    // Nine bytes hold two whole values and a stray byte, which must not leak into the third.
    Bytes ragged = fixtures::i32_words({5, 6});
    ragged.push_back(0xFF);
    const Case cases[] = {
        {fixtures::i32_words({7, -2, 9}), {7, -2, 9}},
        {ragged, {5, 6, 0}},
        {Bytes{1, 2, 3}, {0, 0, 0}},
        {Bytes{}, {0, 0, 0}},
        {long_file, {7, -2, 9}},
    };
    for (const Case& c : cases) {
        MemoryStorage storage;
        storage.files["sav/result.sav"] = c.file;
        // The 4s and the set mark are there to be replaced: an empty file turns all three values
        // to 0, unlike a missing one.
        ValueFile table{"result", {4, 4, 4}, std::nullopt, true};
        ASSERT_TRUE(progression::load_value_file(table, storage, kPrefix).has_value());
        EXPECT_EQ(table.values, c.expected) << c.file.size();
        EXPECT_FALSE(table.changed);
    }

    MemoryStorage empty;
    ValueFile untouched{"result", {4, 4}, std::nullopt, true};
    auto missing = progression::load_value_file(untouched, empty, kPrefix);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), EngineError::Kind::NotFound);
    EXPECT_EQ(untouched.values, (std::vector<std::int32_t>{4, 4}));
    EXPECT_TRUE(untouched.changed);

    // What one run writes, the next reads.
    MemoryStorage storage;
    // 300000 does not fit in two bytes. The reading table gets its four entries beforehand because
    // a load fills the list without changing its length.
    ValueFile written{"result", {0, 1, 2, 300000}, std::nullopt, true};
    ASSERT_TRUE(progression::save_value_file(written, storage, kPrefix).has_value());
    ValueFile read{"result", std::vector<std::int32_t>(4, 0), std::nullopt, false};
    ASSERT_TRUE(progression::load_value_file(read, storage, kPrefix).has_value());
    EXPECT_EQ(read.values, written.values);
}

// A storage that tells whole reads from head reads.
class HeadCountingStorage final : public SaveStorage {
public:
    explicit HeadCountingStorage(Bytes file) : file_(std::move(file)) {}
    using SaveStorage::read;
    Result<Bytes> read(std::string_view, std::uint64_t) const override {
        ++whole_reads;
        return file_;
    }
    // Applies the caller's `length` rule to the file and adds up what it yields, so a test can
    // compare that with what the caller keeps.
    Result<Bytes> read_head(std::string_view, std::uint64_t, const HeadLength& length) const override {
        const std::size_t n = head_length(file_, length);
        handed_out += n;
        return Bytes(file_.begin(), file_.begin() + static_cast<std::ptrdiff_t>(n));
    }
    Status write(std::string_view, ByteView) const override { return {}; }
    bool exists(std::string_view) const override { return true; }
    Status remove(std::string_view) const override { return {}; }
    Status rename(std::string_view, std::string_view) const override { return {}; }

    mutable std::size_t whole_reads = 0;
    mutable std::size_t handed_out = 0;

private:
    Bytes file_;
};

// The table's length never changes, so a results file of megabytes past it is not read.
TEST(ValueFile, ReadsOnlyTheValuesItKeeps) {
    // The file is 4 MiB, but three values need only 12 bytes. Entries 0 and 2 differ from the
    // filler to show that the values come from the file's start, in order.
    std::vector<std::int32_t> values(1 << 20, 5);
    values[0] = 7;
    values[2] = -9;
    HeadCountingStorage storage(fixtures::i32_words(values));
    ValueFile table{"result", {0, 0, 0}, std::nullopt, true};
    ASSERT_TRUE(progression::load_value_file(table, storage, kPrefix).has_value());
    EXPECT_EQ(table.values, (std::vector<std::int32_t>{7, 5, -9}));
    EXPECT_EQ(storage.whole_reads, 0u);
    EXPECT_EQ(storage.handed_out, 12u);
}

}  // namespace
}  // namespace corvale
