#pragma once

// The fixture the entry-table tests build on: the loaded table, a game folder and the instance a
// test makes on it, destroyed after the test whatever its outcome. A test's own preparation runs
// only once the plug-in has loaded.

#include <gtest/gtest.h>

#include <string>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/temp_dir.hpp"
#include "host_moves.hpp"
#include "loaded_plugin.hpp"

class PluginTest : public ::testing::Test {
protected:
    void SetUp() final {
        t = loaded_plugin().table;
        ASSERT_NE(t, nullptr) << dlerror();
        prepare();
    }
    void TearDown() final {
        if (inst != nullptr) t->destroy(inst);
    }
    virtual void prepare() {}
    // An 800 x 600 instance on the game folder, mixing at 48 kHz with its saves under
    // `save_root`, started.
    void launch_with_saves(const corvale::fixtures::TempDir& save_root) {
        inst = host::create(t, game.path().string(), R"({"width":800,"height":600,"target_frame_ms":20})",
                            save_root.path().string().c_str(), 48000);
        ASSERT_NE(inst, nullptr);
        ASSERT_EQ(t->start(inst), 0) << t->last_error(inst);
    }

    corvale::fixtures::TempDir game;
    const PvPluginTable* t = nullptr;
    PvPluginInstance* inst = nullptr;
};
