#pragma once

// The shared least form of a screen whose own behaviour is not built yet: it loads its
// settings on entry, runs its entry fade and then ends as every screen ends when it has
// nothing (more) to do, resuming the script when the script opened it and otherwise going back
// to its return target. It draws nothing.

#include <string_view>

#include "corvale/engine/mode.hpp"

namespace corvale {

class PlainScreen : public Mode {
public:
    PlainScreen(ModeId id, std::string_view settings_name) : id_(id), settings_name_(settings_name) {}

    ModeId number() const override { return id_; }
    std::string_view settings_name() const { return settings_name_; }

    void enter(ModeContext& ctx) override;
    StepResult step(ModeContext& ctx) override;
    void draw(ModeContext&) override {}

protected:
    ModeId id_;
    std::string_view settings_name_;
};

// Declares a screen type whose only behaviour so far is the plain one.
#define CORVALE_PLAIN_SCREEN(Type, internal, settings)                                \
    class Type final : public PlainScreen {                                          \
    public:                                                                          \
        Type() : PlainScreen(ModeId{internal, 0}, settings) {}                       \
    }

}  // namespace corvale
