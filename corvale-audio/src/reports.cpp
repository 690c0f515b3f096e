#include "corvale/audio/reports.hpp"

#include "corvale/archive/vfs.hpp"
#include "corvale/core/ascii.hpp"

namespace corvale {

void SoundReports::damaged(std::string_view what, std::string_view path, const EngineError& error) {
    std::string key = ascii::lower(path);
    if (told_.contains(key) || told_.size() >= kMaxTold) return;
    told_.insert(std::move(key));
    pending_.push_back(std::string(what) + " " + std::string(path) + " does not decode: " + error.display());
}

std::vector<std::string> SoundReports::take() {
    std::vector<std::string> lines;
    lines.swap(pending_);
    return lines;
}

namespace vaw {

void report_missing(const Vfs& vfs, std::string_view path) {
    // The file system records a name when a read finds it in no source; a cap of 0 keeps a file
    // that appeared in the meantime from being read for nothing.
    (void)vfs.read(path, 0);
}

}  // namespace vaw
}  // namespace corvale
