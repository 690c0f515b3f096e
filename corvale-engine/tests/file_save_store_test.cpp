#include <gtest/gtest.h>

#include "corvale/engine/file_save_store.hpp"
#include "corvale/fixtures/temp_dir.hpp"

namespace corvale {
namespace {

TEST(FileSaveStore, WritesThroughATemporaryFileAndReadsBack) {
    fixtures::TempDir dir;
    FileSaveStore store(dir.path() / "saves");
    const Bytes data{1, 2, 3};
    ASSERT_TRUE(store.write("sav\\data1.sav", data).has_value());
    EXPECT_TRUE(store.exists("sav/data1.sav"));
    auto read = store.read("sav//data1.sav");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, data);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "saves" / "sav")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);  // the temporary file was renamed onto the target
    ASSERT_TRUE(store.remove("sav/data1.sav").has_value());
    EXPECT_FALSE(store.exists("sav/data1.sav"));
    EXPECT_TRUE(store.remove("sav/data1.sav").has_value());
}

TEST(FileSaveStore, NamesCannotLeaveTheSaveFolder) {
    fixtures::TempDir dir;
    dir.write_file("outside.sav", std::string_view("secret"));
    FileSaveStore store(dir.path() / "saves");
    EXPECT_FALSE(store.exists("../outside.sav"));
    ASSERT_TRUE(store.write("../../escape.sav", Bytes{7}).has_value());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "saves" / "escape.sav"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.sav"));
    EXPECT_FALSE(store.write("./..", Bytes{1}).has_value());
}

TEST(FileSaveStore, MissingFilesAndFoldersAreTold) {
    fixtures::TempDir dir;
    dir.make_dir("saves/data2.sav");
    FileSaveStore store(dir.path() / "saves");
    auto missing = store.read("data1.sav");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().display(), "file not found: data1.sav");
    EXPECT_FALSE(store.exists("data2.sav"));
    auto folder = store.read("data2.sav");
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().kind(), EngineError::Kind::Io);
}

}  // namespace
}  // namespace corvale
