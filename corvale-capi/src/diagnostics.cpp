// Last errors, the log ring and the text of caught faults.

#include <exception>
#include <string>

#include "corvale/capi/plugin_abi.h"
#include "runtime.hpp"
#include "text_util.hpp"

namespace corvale::capi {

namespace {
// One text per thread, for errors that have no runtime to be stored in; pvcorvale_last_error falls
// back to it.
thread_local std::string t_last_error;
}

void set_thread_error(std::string_view text) { t_last_error = nul_to_space(text); }

const char* thread_error() { return t_last_error.c_str(); }

void set_last_error(RuntimeContext& rt, std::string_view text) {
    rt.last_error.assign(text);
    // Kept beside the raw text because pvcorvale_last_error hands this one out as a C string,
    // while the state document uses last_error.
    rt.last_error_c = nul_to_space(text);
}

void log(RuntimeContext& rt, std::int32_t level, std::string_view text) {
    // Evicting before appending keeps the ring at no more than kLogRingLines lines.
    if (rt.log_ring.size() >= kLogRingLines) rt.log_ring.pop_front();
    rt.log_ring.emplace_back(text);
    if (rt.log_fn != nullptr) {
        const std::string line = nul_to_space(text);
        rt.log_fn(rt.log_context, level, line.c_str());
    }
}

void record_error(RuntimeContext& rt, std::string_view text) {
    rt.faulted = true;
    // Saturates, so a long run of errors cannot wrap the count back to zero.
    if (rt.error_count != UINT64_MAX) ++rt.error_count;
    log(rt, 2, text);
    set_last_error(rt, text);
}

void host_log(void* context, std::int32_t level, const char* text) {
    const auto* callbacks = static_cast<const PvHostCallbacks*>(context);
    if (callbacks == nullptr || callbacks->log == nullptr) return;
    // Levels of 2 and above become 3, 1 becomes 2, and 0 or below becomes 1; an error from
    // record_error therefore reaches the host as 3.
    const std::int32_t host_level = level >= 2 ? 3 : level == 1 ? 2 : 1;
    callbacks->log(callbacks->user_data, host_level, "corvale", text);
}

std::string panic_message(std::exception_ptr fault) {
    try {
        // Rethrowing is how the stored exception's type is recovered, so the handlers below can
        // pick the text out of it.
        std::rethrow_exception(fault);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const char* text) {
        return text != nullptr ? text : "unknown panic";
    } catch (const std::string& text) {
        return text;
    } catch (...) {
        return "unknown panic";
    }
}

}  // namespace corvale::capi

extern "C" const char* pvcorvale_last_error(RuntimeContext* rt) {
    using namespace corvale::capi;
    if (rt == nullptr) return thread_error();
    std::lock_guard guard(rt->lock);
    // The text remains the runtime's own string, and a later error may replace it.
    if (!rt->last_error_c.empty()) return rt->last_error_c.c_str();
    return thread_error();
}
