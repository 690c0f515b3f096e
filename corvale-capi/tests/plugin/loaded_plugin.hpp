#pragma once

// The built plug-in, loaded once per test program with dlopen as a host loads it, and the two
// exported entry points looked up in it. Members stay null when a step fails (dlerror() tells why
// the load did).

#include <dlfcn.h>

#include "corvale/capi/plugin_abi.h"

struct LoadedPlugin {
    void* handle = nullptr;
    PvGetPluginTableFn get_table = nullptr;
    const PvPluginTable* table = nullptr;
    PvCopyTextLayoutFn copy_layout = nullptr;
};

inline const LoadedPlugin& loaded_plugin() {
    static const LoadedPlugin loaded = [] {
        LoadedPlugin p;
        p.handle = dlopen(CORVALE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (p.handle == nullptr) return p;
        p.get_table = reinterpret_cast<PvGetPluginTableFn>(dlsym(p.handle, "pv_android_engine_plugin_v1"));
        p.copy_layout = reinterpret_cast<PvCopyTextLayoutFn>(dlsym(p.handle, "pv_android_copy_text_layout_v1"));
        if (p.get_table != nullptr) p.table = p.get_table();
        return p;
    }();
    return loaded;
}
