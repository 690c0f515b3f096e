#pragma once

// The fixture the entry-table tests build on: the loaded table, a game folder and the instance a
// test makes on it, destroyed after the test whatever its outcome. A test's own preparation runs
// only once the plug-in has loaded.

#include <gtest/gtest.h>

#include "corvale/capi/plugin_abi.h"
#include "corvale/fixtures/temp_dir.hpp"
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

    corvale::fixtures::TempDir game;
    const PvPluginTable* t = nullptr;
    PvPluginInstance* inst = nullptr;
};
