#pragma once

#include <string_view>

namespace corvale::namelist {

// While a probe is set on a thread, every settings file a screen looks for and every settings
// key looked up on that thread (through `KeyValueList` or a screen's index over one) is reported
// to it: a test learns which keys a screen reads, including the numbered ones it builds, and can
// then try each at hostile values. Unset, a report costs one thread-local load.
class SettingsProbe {
public:
    virtual ~SettingsProbe() = default;
    virtual void file(std::string_view name) = 0;
    virtual void key(std::string_view key) = 0;
};
void set_settings_probe(SettingsProbe* probe);
void note_settings_file(std::string_view name);
void note_key(std::string_view key);

}  // namespace corvale::namelist
