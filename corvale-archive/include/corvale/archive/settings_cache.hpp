#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/archive/namelist.hpp"
#include "corvale/core/result.hpp"

namespace corvale {

class Vfs;

// Settings files parsed once for the several readers of the start: the screen-size probe and the
// engine both read the game's settings, and at its size cap a file of commas takes longer to
// tokenize than the rest of the start together. Only a file under one of the names the cache was
// made for is kept, one at a time (the first such: the one the engine will read again): keeping
// every settings file the start looks at would hold one list per file at once, where reading
// them in turn holds one. The kept list is keyed by the file's version (`Vfs::version`), so another name
// of the same file shares it and a file written again is read again. The last reader takes it
// (read_last): from then on that reader alone decides how long it lives.
class SettingsCache {
public:
    explicit SettingsCache(std::vector<std::string> kept_names = {});

    // The settings of the file `name` leads to, as KeyValueList::parse makes them of
    // `vfs.read(name, kMaxListFileBytes)` (inverted when `inverted`); the read's error when it
    // fails. A miss reads through `vfs` as a plain read would, so missing names are recorded
    // the same way.
    Result<std::shared_ptr<const KeyValueList>> read(const Vfs& vfs, std::string_view name, bool inverted);
    // The same for the file's last reader: a kept list is handed over and forgotten, and nothing
    // read here is kept.
    Result<std::shared_ptr<const KeyValueList>> read_last(const Vfs& vfs, std::string_view name, bool inverted);

    // How many files this cache has parsed: a file asked for again while kept is not among them.
    std::size_t parses() const { return parses_; }

private:
    Result<std::shared_ptr<const KeyValueList>> read(const Vfs& vfs, std::string_view name, bool inverted, bool last);

    std::vector<std::string> kept_names_;
    std::string kept_version_;
    bool kept_inverted_ = false;
    std::shared_ptr<const KeyValueList> kept_;
    std::size_t parses_ = 0;
};

}  // namespace corvale
