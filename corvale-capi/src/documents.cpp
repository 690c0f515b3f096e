// The host's window on the runtime: the status record, the debug snapshot and the engine-state
// and debug documents.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "corvale/engine/engine_state.hpp"
#include "documents.hpp"
#include "runtime.hpp"
#include "text_util.hpp"

namespace corvale::capi {

using nlohmann::json;

namespace {

constexpr std::size_t kLogLineLimit = 512;
// Counted in bytes of serialized text; capture_json shortens a document only when it is longer
// than this.
constexpr std::size_t kDocumentLimit = 262144;

using state_json::timestamp_ms;

// The same shape as the engine's own document, with the values of a runtime that has none.
json empty_state_document(const RuntimeContext& rt) {
    json doc = json::object();
    doc["schema"] = "plumvane.engine_state.v1";
    doc["engineId"] = "corvale";
    doc["engineVersion"] = "0.1.0";
    doc["abiVersion"] = 1;
    // Status, timestamp and, further down, the phase are starting values; engine_state_json
    // overwrites them before the document is returned.
    doc["capture"] = {{"status", "offline"}, {"timestampMs", 0}, {"safepoint", "cached"}, {"truncated", false}};
    doc["execution"] = {{"phase", "booting"},         {"frameCount", 0},
                        {"stepCount", rt.step_counter}, {"activeScript", nullptr},
                        {"activeLabel", nullptr},     {"programCounter", rt.last_script_position},
                        {"lineNumber", 0},            {"waitState", nullptr},
                        {"callStack", json::array()}, {"recentOps", json::array()}};
    doc["data"] = {{"redactionPolicy", "safe_primitives_only"},
                   {"flagCount", 0},
                   {"nonZeroFlagCount", 0},
                   {"numericVarCount", 0},
                   {"stringVarCount", 0},
                   {"bankDigests", json::object()},
                   {"sampleSwitches", json::object()},
                   {"sampleNumbers", json::object()}};
    doc["media"] = {{"logicalWidth", rt.width},   {"logicalHeight", rt.height}, {"renderer", "software"},
                    {"activeLayers", 0},          {"loadedTextures", 0},        {"audioVoicesLoaded", 0},
                    {"audioVoicesPlaying", 0},    {"moviePlaying", false},      {"choiceCount", 0}};
    doc["io"] = {{"mountedArchives", json::array()},
                 {"encoding", "cp932"},
                 {"compatibilityProfile", nullptr},
                 {"missingResources", json::array()}};
    doc["faultContext"] = {{"lastErrorCode", nullptr},
                           {"lastErrorMessage", nullptr},
                           {"unimplementedOps", json::object()},
                           {"recentLogs", json::array()}};
    doc["engineSpecific"] = json::object();
    return doc;
}

// JSON has no form for NaN or infinity, so a rate that is not finite is reported as null.
json number_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// Copies a UTF-8 text into a fixed field, cut at a character boundary, the rest zero.
template <std::size_t N>
void put_text(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    // Stopping at N - 1 leaves at least one zero byte from the memset, so the field is a
    // terminated C string: a 64-byte mode_name holds at most 63 bytes of text.
    const std::string_view cut = cut_utf8(text, N - 1);
    std::memcpy(field, cut.data(), cut.size());
}

std::string_view field_text(const char* field, std::size_t size) {
    // The search is bounded by the field's size, so it stays inside the array even if no zero byte
    // is found.
    return {field, strnlen(field, size)};
}

}  // namespace

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) { return state_json::cut_utf8(text, max_bytes); }

std::string script_name_as_shown(std::string_view name) { return state_json::script_name_as_shown(name); }

json engine_state_json(RuntimeContext& rt) {
    // Held until the document is complete, so the flags, counters, log lines and engine state in
    // it belong to one moment.
    std::lock_guard guard(rt.lock);
    const std::uint64_t now = timestamp_ms();
    const bool has_engine = static_cast<bool>(rt.engine);
    // A fault outranks everything else. Pausing counts only for a runtime that is started, not
    // stopped and has an engine; without those the status is "offline" whatever the paused flag
    // says.
    const char* status = rt.faulted ? "fault_cached"
                         : rt.started && !rt.stopped && has_engine ? (rt.paused ? "paused" : "ok")
                                                                   : "offline";
    // Uses its own order of tests, so it can differ from the status: a runtime that has finished
    // but was not stopped, with its engine still present and not paused, reports status "ok" and
    // phase "halted".
    const char* phase = rt.faulted                      ? "faulted"
                        : rt.finished || rt.stopped     ? "halted"
                        : rt.started && has_engine      ? (rt.paused ? "paused" : "running")
                                                        : "booting";

    // Empty both when there is no engine and when the engine cannot write a document; the two
    // cases share the fallback below and are told apart there by has_engine.
    std::optional<json> engine_doc = has_engine ? rt.engine->state_json() : std::nullopt;
    json doc;
    if (engine_doc) {
        doc = std::move(*engine_doc);
    } else {
        doc = empty_state_document(rt);
        // An engine without a document of its own still captures at the tick boundary.
        if (has_engine) doc["capture"]["safepoint"] = "tick_boundary";
    }

    json logs = json::array();
    // Each line is cut separately to 512 bytes at a character boundary, so one huge message cannot
    // fill the document.
    for (const std::string& line : rt.log_ring) logs.push_back(std::string(cut_utf8(line, kLogLineLimit)));

    // From here on the runtime's own values are laid over whichever document was chosen, so the
    // capture fields and the phase come out the same way for both.
    doc["capture"]["status"] = status;
    doc["capture"]["timestampMs"] = now;
    // Runs after the document is chosen because a fault must replace the safepoint the engine
    // reported. With no fault and an engine present, neither branch applies and the existing
    // safepoint stays.
    if (rt.faulted) {
        doc["capture"]["safepoint"] = "fault_handler";
    } else if (!has_engine) {
        doc["capture"]["safepoint"] = "cached";
    }
    doc["execution"]["phase"] = phase;
    // Written only when there is an error text, which leaves the engine's own entry, or the null
    // of the empty document, in place otherwise.
    if (!rt.last_error.empty()) doc["faultContext"]["lastErrorMessage"] = rt.last_error;
    doc["faultContext"]["recentLogs"] = std::move(logs);

    // Refers to the object inside doc, so these keys join the entries the engine already put there
    // and replace those of the same name.
    json& extra = doc["engineSpecific"];
    extra["warningCount"] = rt.warning_count;
    extra["errorCount"] = rt.error_count;
    extra["saveGeneration"] = rt.flush_count;
    extra["frameGeneration"] = rt.platform.frame_sequence;
    extra["recentLineSerial"] = rt.message_sequence;
    extra["audioFrames"] = rt.consumed_frames.load();
    extra["vmSteps"] = rt.step_counter;
    extra["nativeFrameMs"] = rt.frame_time_ms;
    extra["displayFpsLimit"] = static_cast<std::int32_t>(rt.display_fps_limit);
    extra["fpsMeasured"] = number_or_null(rt.fps_estimate);
    return doc;
}

std::string capture_json(json document) {
    // The replace handler substitutes invalid UTF-8 bytes; the default handler would throw on
    // them, and log lines and error texts may hold arbitrary bytes.
    auto write = [](const json& d) { return d.dump(-1, ' ', false, json::error_handler_t::replace); };
    std::string text = write(document);
    // A text of exactly 262144 bytes still passes whole.
    if (text.size() <= kDocumentLimit) return text;
    // The flag is set before the second serialization so that the host can tell a shortened
    // document from a full one. The new text is returned without another length check.
    document["capture"]["truncated"] = true;
    auto cut_array = [](json& array) {
        // Keeps the first 16 entries: an array of 40 loses 24, while one of 16 or fewer, or a
        // value that is not an array, is left alone.
        if (array.is_array() && array.size() > 16) array.erase(array.begin() + 16, array.end());
    };
    cut_array(document["execution"]["recentOps"]);
    cut_array(document["faultContext"]["recentLogs"]);
    document["data"]["sampleNumbers"] = json::object();
    return write(document);
}

}  // namespace corvale::capi

using namespace corvale::capi;

extern "C" {

std::int32_t pvcorvale_debug_snapshot(RuntimeContext* rt, DebugSnapshot* out) {
    if (rt == nullptr || out == nullptr) return -1;
    std::lock_guard guard(rt->lock);
    // Without an engine the script, mode, message and frame fields keep these zeros, so the host
    // reads empty texts and not leftovers of its buffer.
    std::memset(out, 0, sizeof *out);
    if (rt->engine) {
        put_text(out->script_name, rt->engine->script_name());
        out->mode = rt->engine->mode_number();
        put_text(out->mode_name, rt->engine->mode_name());
        // Takes the shared text to avoid copying a possibly very long message only to cut it to
        // 2047 bytes. The temporary pointer keeps the text alive until put_text returns.
        put_text(out->message_text, *rt->engine->shared_message_text());
        out->engine_frames = rt->engine->frame_count();
    }
    put_text(out->last_error, rt->last_error);
    std::string logs;
    for (const std::string& line : rt->log_ring) {
        // Separators go between lines only, so the text has no trailing newline.
        if (!logs.empty()) logs += '\n';
        logs += line;
    }
    put_text(out->recent_logs, logs);
    out->audio_frames = rt->consumed_frames.load();
    return 0;
}

}  // extern "C"

namespace corvale::capi {

// Takes no lock across the whole call: engine_state_json and the snapshot each lock for
// themselves, so a tick on another thread may fall between them and the parts can differ by that
// tick.
std::int32_t debug_json_text(RuntimeContext* rt, std::string* text) {
    if (rt == nullptr) return -1;
    json doc = engine_state_json(*rt);
    RuntimeStatus status{};
    pvcorvale_status(rt, &status);
    PointerState pointer{};
    pvcorvale_pointer_state(rt, &pointer);
    // Allocated on the heap to keep the 7000-byte record off the caller's stack.
    auto snapshot = std::make_unique<DebugSnapshot>();
    pvcorvale_debug_snapshot(rt, snapshot.get());

    // The fixed fields are turned back into text up to their first zero byte and passed through
    // lossy_utf8 before they enter the document.
    const std::string script = lossy_utf8(field_text(snapshot->script_name, sizeof snapshot->script_name));
    // These flat keys are added at the top level beside the nested sections, and several repeat a
    // value found there under another name, such as warning_count and engineSpecific.warningCount.
    doc["engine"] = "corvale";
    doc["script"] = script_name_as_shown(script);
    doc["mode"] = snapshot->mode;
    doc["mode_name"] = lossy_utf8(field_text(snapshot->mode_name, sizeof snapshot->mode_name));
    doc["last_error"] = lossy_utf8(field_text(snapshot->last_error, sizeof snapshot->last_error));
    doc["frames"] = snapshot->engine_frames;
    doc["audio_frames"] = snapshot->audio_frames;
    doc["warning_count"] = status.warning_count;
    doc["error_count"] = status.error_count;
    doc["save_generation"] = status.flush_count;
    doc["native_frame_ms"] = pointer.frame_time_ms;
    doc["display_fps_limit"] = pointer.display_fps_limit;
    doc["fps_measured"] = number_or_null(pointer.ticks_per_second);
    doc["vm_steps"] = pointer.frame_counter;
    doc["auto_mode"] = pointer.auto_active != 0;
    doc["skip_mode"] = pointer.skip_active != 0;
    *text = capture_json(std::move(doc));
    return 0;
}

}  // namespace corvale::capi
