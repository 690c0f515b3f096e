// Every screen's settings keys, one at a time, at the ends of the 32-bit range, around zero and
// at a large count: the screen is entered, stepped with the pointer and a key, and drawn. A
// position or size summed from such a value in 32 bits overflows, which is undefined behaviour;
// the sanitizer build stops the test there (halt_on_error), the plain build runs the same paths.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "corvale/archive/namelist.hpp"
#include "corvale/archive/settings_probe.hpp"
#include "corvale/core/ascii.hpp"
#include "corvale/engine/mode_id.hpp"
#include "corvale/engine/mode_set.hpp"
#include "screen_rig.hpp"

namespace corvale {
namespace {

using testing::keys;
using testing::pointer_at;
using testing::ScreenRig;

// The settings files and keys a screen asks for while set on this thread.
class Recorder final : public namelist::SettingsProbe {
public:
    Recorder() { namelist::set_settings_probe(this); }
    ~Recorder() override { namelist::set_settings_probe(nullptr); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void file(std::string_view name) override { files.insert(std::string(name)); }
    void key(std::string_view key) override { keys.insert(ascii::lower(key)); }

    std::set<std::string> files;
    std::set<std::string> keys;
};

void run_screen(ScreenRig& rig, Mode& mode) {
    {
        ModeContext ctx = rig.ctx();
        mode.enter(ctx);
    }
    for (InputSnapshot in : {pointer_at(400, 300), keys({31}), pointer_at(5, 5)}) {
        ModeContext ctx = rig.ctx(std::move(in));
        (void)mode.step(ctx);
        mode.draw(ctx);
    }
    ModeContext ctx = rig.ctx();
    mode.leave(ctx);
}

void write_settings(ScreenRig& rig, const std::set<std::string>& files, const fixtures::SettingsPairs& pairs) {
    for (const std::string& name : files) rig.game.settings("init/" + name + ".xtx", pairs);
}

class ScreenSettingsAtExtremes : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(ScreenSettingsAtExtremes, EveryKeyAtEveryValue) {
    ScreenRig rig;
    rig.build();
    Mode* mode = rig.engine->modes().get_mut(GetParam());
    ASSERT_NE(mode, nullptr);

    // The keys read: those read with no settings, then those that a settings file naming every
    // known key opens up (counts, flags and numbered items), until no new key appears.
    Recorder seen;
    run_screen(rig, *mode);
    for (int round = 0; round < 4 && !seen.files.empty(); ++round) {
        const std::size_t known = seen.keys.size();
        fixtures::SettingsPairs all;
        for (const std::string& key : seen.keys) all.push_back({key, "2"});
        write_settings(rig, seen.files, all);
        run_screen(rig, *mode);
        if (seen.keys.size() == known) break;
    }
    if (seen.files.empty() || seen.keys.empty()) GTEST_SKIP() << "this screen reads no settings";
    const std::set<std::string> files = seen.files;
    const std::set<std::string> all_keys = seen.keys;

    static constexpr const char* kValues[] = {"-2147483648", "2147483647", "-1", "0", "100000000"};
    std::size_t runs = 0;
    for (const std::string& key : all_keys) {
        for (const char* value : kValues) {
            SCOPED_TRACE(key + " = " + value);
            write_settings(rig, files, {{key, value}});
            run_screen(rig, *mode);
            ++runs;
        }
    }
    std::printf("screen %d: %zu settings files, %zu keys, %zu runs\n", GetParam(), files.size(), all_keys.size(), runs);
}

std::vector<std::int32_t> every_screen() {
    std::vector<std::int32_t> numbers;
    for (std::int32_t n = 0; n < kModeCount; ++n) {
        if (n != kNoScreenMode && n != kExternalMode) numbers.push_back(n);
    }
    return numbers;
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenSettingsAtExtremes, ::testing::ValuesIn(every_screen()));

}  // namespace
}  // namespace corvale
