// corvale-run: a headless host. It loads libcorvale.so the way the Android host does (dlopen,
// the exported entry table), runs a game folder at a fixed step, feeds a scripted input file,
// pulls the audio after every tick and writes frames as PNG, the audio as WAV and the log.
// Exit status: 0 when the run ended normally (its ticks ran out, the game ended or a scripted stop
// shut it down), 1 on any failure code (with the last error printed), 2 on bad arguments.

#include <dlfcn.h>
#include <sys/resource.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corvale/capi/plugin_abi.h"

#ifndef CORVALE_DEFAULT_PLUGIN
// Defining the macro in the build replaces this default. The name has no slash, so dlopen looks
// for it on the loader's library search path and not in the current folder; a path with a slash
// given to --lib is opened as it stands.
#define CORVALE_DEFAULT_PLUGIN "libcorvale.so"
#endif

namespace {

namespace fs = std::filesystem;

void usage() {
    std::fprintf(stderr,
                 "usage: corvale-run --game DIR [options]\n"
                 "  --lib PATH          plug-in to load (default: %s)\n"
                 "  --save DIR          save folder (default: the game folder)\n"
                 "  --json TEXT         launch JSON text\n"
                 "  --json-file PATH    launch JSON from a file\n"
                 "  --rate HZ           audio sample rate (default 48000)\n"
                 "  --frames N          ticks to run (default 60)\n"
                 "  --seconds S         run for S seconds of game time instead\n"
                 "  --step S            seconds per tick (default 0.016666)\n"
                 "  --input PATH        scripted input file\n"
                 "  --png N[,N...]      write the frame after these ticks (0 = after start)\n"
                 "  --png-every N       write every N-th tick's frame\n"
                 "  --out DIR           output folder (default: corvale-run-out)\n"
                 "  --no-audio          do not write audio.wav\n"
                 "  --quiet             do not echo log lines to stderr\n"
                 "  --timings           write timings.txt: the start's and each tick's milliseconds and\n"
                 "                      the process's peak resident memory\n"
                 "  --host-text         after every tick, copy the message text and the text layout when\n"
                 "                      their sequence numbers advance, as a host that reads them does\n"
                 "                      (counted in the tick's time)\n",
                 CORVALE_DEFAULT_PLUGIN);
}

// Filled by parse_args and then kept until main returns: the launch configuration points into
// these strings without copying them, so they must not be changed or moved while the instance is
// alive.
struct Options {
    std::string lib = CORVALE_DEFAULT_PLUGIN;
    std::string game;
    // Empty means not given; main then passes a null save_root, and does the same with json and
    // launch_json.
    std::string save;
    std::string json;
    int rate = 48000;
    long frames = 60;
    // Negative means not given. A value of 0 or more replaces frames once all arguments are read.
    double seconds = -1;
    double step = 1.0 / 60.0;
    std::string input;
    // A set, so a tick listed twice still gives one file, and repeated --png options add up
    // instead of replacing each other.
    std::set<long> png_frames;
    long png_every = 0;
    std::string out = "corvale-run-out";
    bool audio = true;
    bool quiet = false;
    bool timings = false;
    bool host_text = false;
};

// Replaces *out with the whole file, byte for byte. When the file cannot be opened, *out keeps its
// old value.
bool read_file(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// Accepts a decimal number only when it uses up the whole text: "12x" and "" fail, and errno
// catches values too large for long, which strtol would otherwise clamp. It must be cleared first
// because strtol does not reset it. *out is written on success only.
bool parse_long(const std::string& text, long* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    *out = v;
    return true;
}

// Like parse_long, the whole text must be a number. The finite test turns away "inf" and "nan",
// which strtod accepts, and also overflow such as "1e999", which it returns as infinity.
bool parse_double(const std::string& text, double* out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Returns false for an unknown option, a missing or out-of-range value, or no --game; main answers
// that with the usage text and status 2. For options holding a single value the last one wins, and
// --json and --json-file share one field.
bool parse_args(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the value whatever it looks like, so "--out --quiet" names a
        // folder "--quiet". It advances i, which keeps the loop from reading the value as an
        // option.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--lib") {
            if (!value(&o->lib)) return false;
        } else if (a == "--game") {
            if (!value(&o->game)) return false;
        } else if (a == "--save") {
            if (!value(&o->save)) return false;
        } else if (a == "--json") {
            if (!value(&o->json)) return false;
        } else if (a == "--json-file") {
            if (!value(&v) || !read_file(v, &o->json)) return false;
        } else if (a == "--rate") {
            long r = 0;
            if (!value(&v) || !parse_long(v, &r) || r < 1 || r > 384000) return false;
            o->rate = static_cast<int>(r);
        } else if (a == "--frames") {
            if (!value(&v) || !parse_long(v, &o->frames) || o->frames < 0) return false;
        } else if (a == "--seconds") {
            if (!value(&v) || !parse_double(v, &o->seconds) || o->seconds < 0) return false;
        } else if (a == "--step") {
            if (!value(&v) || !parse_double(v, &o->step) || o->step <= 0) return false;
        } else if (a == "--input") {
            if (!value(&o->input)) return false;
        } else if (a == "--png") {
            if (!value(&v)) return false;
            std::stringstream list(v);
            std::string item;
            while (std::getline(list, item, ',')) {
                long n = 0;
                // An empty item fails to parse, so "1,,3" is refused as a whole.
                if (!parse_long(item, &n) || n < 0) return false;
                o->png_frames.insert(n);
            }
        } else if (a == "--png-every") {
            if (!value(&v) || !parse_long(v, &o->png_every) || o->png_every < 1) return false;
        } else if (a == "--out") {
            if (!value(&o->out)) return false;
        } else if (a == "--no-audio") {
            o->audio = false;
        } else if (a == "--timings") {
            o->timings = true;
        } else if (a == "--host-text") {
            o->host_text = true;
        } else if (a == "--quiet") {
            o->quiet = true;
        } else {
            return false;
        }
    }
    // Done after the loop so that the order of --seconds, --step and --frames does not matter;
    // --seconds wins over --frames.
    if (o->seconds >= 0) {
        // Rounds up to cover the asked time, less a tiny allowance for division error: a quotient
        // of 10.0000000001 gives 10 ticks, while 10.5 gives 11. Two seconds at a step of 0.1 give
        // 20.
        const double ticks = std::ceil(o->seconds / o->step - 1e-9);
        // Written as a negated <= so that an infinite quotient, from a very small step, is refused
        // before the conversion to long, which could not hold it.
        if (!(ticks <= static_cast<double>(std::numeric_limits<int32_t>::max()))) return false;
        o->frames = static_cast<long>(ticks);
    }
    return !o->game.empty();
}

// ---- scripted input ---------------------------------------------------------------------------
//
// One action per line, "<tick> <action> <arguments>"; '#' starts a comment. The actions run
// just before the given tick (tick 1 is the first after start):
//   pointer X Y              pointer move
//   down X Y / up X Y        touch down or up
//   click X Y                touch down, then up
//   key HID down|up          keyboard key by USB HID usage code
//   wheel DELTA              wheel on axis 0
//   text UTF8...             typed text (rest of the line)
//   command N ARG            runtime command
//   option KEY VALUE         named option
//   event N                  lifecycle event (1 resume, 2 pause with flush, 3 pause, ...)
//   stop                     stop request

struct Action {
    long tick = 0;
    std::string verb;
    std::vector<std::string> args;
    // Everything after the verb with the leading spaces removed; inner and trailing spaces stay.
    std::string rest;
    // Counted from 1 over all lines of the file, blank and comment lines included, so that error
    // messages match an editor.
    int line = 0;
};

// Checks just the tick and the presence of a verb. Unknown verbs and bad arguments come to light
// in run_action, when their tick is reached. Actions are appended in file order; main sorts them.
bool load_script(const std::string& path, std::vector<Action>* out, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read input file " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The cut applies anywhere in the line, typed text included, so "5 text a#b" types "a".
        if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream s(line);
        Action a;
        a.line = number;
        std::string tick;
        // Nothing left on the line: it was blank or held just a comment.
        if (!(s >> tick)) continue;
        // Tick 0 is refused because the main loop starts at 1 and compares ticks for equality; an
        // action for 0, sorted first, would hold back all those after it.
        if (!parse_long(tick, &a.tick) || a.tick < 1 || !(s >> a.verb)) {
            *error = path + ":" + std::to_string(number) + ": expected '<tick> <action> ...'";
            return false;
        }
        std::getline(s, a.rest);
        const auto first = a.rest.find_first_not_of(' ');
        a.rest = first == std::string::npos ? "" : a.rest.substr(first);
        std::istringstream words(a.rest);
        for (std::string w; words >> w;) a.args.push_back(w);
        out->push_back(std::move(a));
    }
    return true;
}

// Translates one action into calls on the entry table. Returns false with *error set for bad
// arguments or when a command or option is refused; the input, text and lifecycle calls are not
// checked. A stop sets *stopped, which lets the main loop tell the expected end from a failed
// tick.
bool run_action(const PvPluginTable* t, PvPluginInstance* inst, const Action& a, bool* stopped, std::string* error) {
    // Every number is checked against the range of the field it goes to before it is converted.
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    auto num = [&](std::size_t i, double* v) {
        return i < a.args.size() && parse_double(a.args[i], v) && std::fabs(*v) <= kFloatMax;
    };
    auto integer = [&](std::size_t i, long lo, long hi, long* v) {
        return i < a.args.size() && parse_long(a.args[i], v) && *v >= lo && *v <= hi;
    };
    constexpr long kInt32Min = std::numeric_limits<int32_t>::min();
    constexpr long kInt32Max = std::numeric_limits<int32_t>::max();
    auto fail = [&](const char* what) {
        *error = "input line " + std::to_string(a.line) + ": " + what;
        return false;
    };
    double x = 0, y = 0;
    PvInputEvent ev{};
    if (a.verb == "pointer" || a.verb == "down" || a.verb == "up" || a.verb == "click") {
        if (!num(0, &x) || !num(1, &y)) return fail("expected X Y (numbers within float range)");
        ev.x = static_cast<float>(x);
        ev.y = static_cast<float>(y);
        if (a.verb == "pointer") {
            ev.kind = 0;
            t->input_event(inst, &ev);
            return true;
        }
        ev.kind = 1;
        // A click passes both tests and sends two events at the same point, b = 1 and then b = 0;
        // "down" and "up" each pass one of them.
        if (a.verb != "up") {
            ev.b = 1;
            t->input_event(inst, &ev);
        }
        if (a.verb != "down") {
            ev.b = 0;
            t->input_event(inst, &ev);
        }
        return true;
    }
    if (a.verb == "key") {
        long code = 0;
        // The integer test comes first, but it does not prove a second argument exists, so the
        // size is checked before args[1] is read.
        if (!integer(0, kInt32Min, kInt32Max, &code) || a.args.size() < 2 ||
            (a.args[1] != "down" && a.args[1] != "up")) {
            return fail("expected HID down|up (HID a 32-bit integer)");
        }
        ev.kind = 4;
        ev.a = static_cast<int32_t>(code);
        ev.b = a.args[1] == "down" ? 1 : 0;
        t->input_event(inst, &ev);
        return true;
    }
    if (a.verb == "wheel") {
        double delta = 0;
        if (!num(0, &delta)) return fail("expected DELTA (a number within float range)");
        ev.kind = 3;
        ev.value = static_cast<float>(delta);
        t->input_event(inst, &ev);
        return true;
    }
    if (a.verb == "text") {
        t->text_input(inst, a.rest.c_str());
        return true;
    }
    if (a.verb == "command") {
        long n = 0, arg = 0;
        if (!integer(0, kInt32Min, kInt32Max, &n) || !integer(1, kInt32Min, kInt32Max, &arg)) {
            return fail("expected N ARG (32-bit integers)");
        }
        if (t->command(inst, static_cast<int32_t>(n), static_cast<int32_t>(arg), nullptr) != 0) {
            *error = "command " + a.args[0] + " failed: " + t->last_error(inst);
            return false;
        }
        return true;
    }
    if (a.verb == "option") {
        if (a.args.size() < 2) return fail("expected KEY VALUE");
        // Takes the value from the unsplit text so that its spaces survive: for "title My game"
        // the key is found at 0 with length 5, and the text from 6 on is "My game". Two arguments
        // guarantee that a separator follows the key, so the start lies within the string.
        const std::string value = a.rest.substr(a.rest.find(a.args[0]) + a.args[0].size() + 1);
        if (t->set_option(inst, a.args[0].c_str(), value.c_str()) != 0) {
            *error = "option " + a.args[0] + " failed: " + t->last_error(inst);
            return false;
        }
        return true;
    }
    if (a.verb == "event") {
        long n = 0;
        if (!integer(0, 0, std::numeric_limits<uint32_t>::max(), &n)) return fail("expected N (0 to 4294967295)");
        t->lifecycle_event(inst, static_cast<uint32_t>(n));
        return true;
    }
    if (a.verb == "stop") {
        t->request_stop(inst);
        *stopped = true;
        return true;
    }
    return fail("unknown action");
}

// ---- outputs -----------------------------------------------------------------------------------

bool write_png(const fs::path& path, const std::vector<uint8_t>& rgba, int width, int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so failures in the later png calls end
    // in the cleanup below. The null tests come first because png_jmpbuf needs a valid png.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row) {
        png_write_row(png, rgba.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show up here first; the result
    // therefore counts.
    return std::fclose(file) == 0;
}

// Writes the bytes lowest first, as WAV requires, whatever the byte order of the machine:
// 0x01020304 goes out as 04 03 02 01.
void put_u32(std::ofstream& out, uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    out.write(b, 4);
}

void put_u16(std::ofstream& out, uint16_t v) {
    const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    out.write(b, 2);
}

// Writes a 44-byte header and then the interleaved left and right samples. With no samples the
// result is a valid header with an empty data part.
bool write_wav(const fs::path& path, const std::vector<int16_t>& samples, int rate) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    const uint64_t bytes = samples.size() * 2;
    // The RIFF size field has 32 bits and counts the data plus the 36 header bytes that follow it,
    // so longer audio is refused instead of wrapping around.
    if (bytes > 0xFFFFFFFFull - 36) return false;
    out.write("RIFF", 4);
    put_u32(out, static_cast<uint32_t>(36 + bytes));
    out.write("WAVEfmt ", 8);
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 2);  // stereo
    put_u32(out, static_cast<uint32_t>(rate));
    // Bytes per second: two channels of two bytes make 4 bytes a frame, so 48000 Hz gives 192000.
    // The same 4 is the block size written next.
    put_u32(out, static_cast<uint32_t>(rate) * 4);
    put_u16(out, 4);
    put_u16(out, 16);
    out.write("data", 4);
    put_u32(out, static_cast<uint32_t>(bytes));
    for (const int16_t s : samples) put_u16(out, static_cast<uint16_t>(s));
    return static_cast<bool>(out);
}

// Receives the library's callbacks. Its address goes out as user_data, so it must stay in place
// until the instance is destroyed. The functions are static because the callback table holds plain
// function pointers, and self leads back to the object.
struct Host {
    std::ofstream log;
    std::ofstream events;
    bool quiet = false;

    static void on_log(void* self, int32_t level, const char* tag, const char* message) {
        auto* h = static_cast<Host*>(self);
        // Levels above 3 also count as errors, and those below 2 as info.
        const char* name = level >= 3 ? "error" : level == 2 ? "warn" : "info";
        h->log << name << " [" << tag << "] " << message << '\n';
        if (!h->quiet) std::fprintf(stderr, "%s [%s] %s\n", name, tag, message);
    }
    static void on_event(void* self, const char* name, const char* payload) {
        static_cast<Host*>(self)->events << name << ' ' << payload << '\n';
    }
};

// What a host that shows the message text and the text layout itself reads after a tick: each
// is copied when its sequence number has advanced. The host learns that a buffer is too small
// only from the answer, so its buffers grow by doubling; they are left uninitialised, so that
// the memory counted is what the copies write.
class HostTextReader {
public:
    HostTextReader(const PvPluginTable* table, PvCopyTextLayoutFn copy_layout)
        : table_(table), copy_layout_(copy_layout) {}

    // False when a copy fails for another reason than a small buffer.
    bool read(PvPluginInstance* inst) {
        std::uint64_t sequence = 0;
        // A call without buffers just asks for the sequence number, so an unchanged text costs no
        // copy. A negative answer here means there is nothing to read and is not a failure. The
        // seen numbers start at 0, so a sequence of 0 is taken as already read.
        if (table_->copy_message_text != nullptr &&
            table_->copy_message_text(inst, &sequence, nullptr, 0, nullptr, 0) >= 0 && sequence != message_seen_) {
            for (;;) {
                const std::int32_t r = table_->copy_message_text(inst, &sequence, speaker_.get(), speaker_size_,
                                                                 body_.get(), body_size_);
                if (r != -2) {
                    if (r < 0) return false;
                    break;
                }
                // The answer -2 does not say which buffer was too small, so both grow before the
                // next try.
                if (!grow(speaker_, speaker_size_) || !grow(body_, body_size_)) return false;
            }
            // Takes the number from the copy that succeeded, not from the first query, so it
            // belongs to the text now in the buffers.
            message_seen_ = sequence;
        }
        if (copy_layout_ != nullptr && copy_layout_(inst, &sequence, nullptr, 0) >= 0 && sequence != layout_seen_) {
            for (;;) {
                const std::int32_t r = copy_layout_(inst, &sequence, layout_.get(), layout_size_);
                if (r != -2) {
                    if (r < 0) return false;
                    break;
                }
                if (!grow(layout_, layout_size_)) return false;
            }
            layout_seen_ = sequence;
        }
        return true;
    }

private:
    // Goes 4096, 8192, 16384 and so on up to 4 GiB, then gives up, which ends the retry loops. The
    // old contents are dropped, since the next try writes the text afresh.
    static bool grow(std::unique_ptr<char[]>& buffer, std::size_t& size) {
        const std::size_t next = size == 0 ? std::size_t{4096} : size * 2;
        if (next > (std::size_t{1} << 32)) return false;
        buffer = std::make_unique_for_overwrite<char[]>(next);
        size = next;
        return true;
    }

    const PvPluginTable* table_;
    PvCopyTextLayoutFn copy_layout_;
    std::uint64_t message_seen_ = 0;
    std::uint64_t layout_seen_ = 0;
    std::unique_ptr<char[]> speaker_;
    std::size_t speaker_size_ = 0;
    std::unique_ptr<char[]> body_;
    std::size_t body_size_ = 0;
    std::unique_ptr<char[]> layout_;
    std::size_t layout_size_ = 0;
};

// Prints the library's last error and returns the exit status 1. Call it before destroy, while
// inst is still valid; after a failed create it is called with a null instance.
int failure(const PvPluginTable* t, PvPluginInstance* inst, const std::string& what) {
    std::fprintf(stderr, "corvale-run: %s: %s\n", what.c_str(), t->last_error(inst));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse_args(argc, argv, &o)) {
        usage();
        return 2;
    }
    std::vector<Action> script;
    std::string error;
    // The script is read before the output folder is made or the library loaded, so a malformed
    // line ends the run with status 2 and leaves nothing behind.
    if (!o.input.empty() && !load_script(o.input, &script, &error)) {
        std::fprintf(stderr, "corvale-run: %s\n", error.c_str());
        return 2;
    }
    std::error_code ec;
    fs::create_directories(o.out, ec);
    if (ec) {
        std::fprintf(stderr, "corvale-run: cannot create %s: %s\n", o.out.c_str(), ec.message().c_str());
        return 1;
    }

    void* lib = dlopen(o.lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "corvale-run: cannot load %s: %s\n", o.lib.c_str(), dlerror());
        return 1;
    }
    // The symbol name and the version test form the contract with the library. The version is
    // compared before other table members are used, because another version may lay them out
    // differently.
    auto get_table = reinterpret_cast<PvGetPluginTableFn>(dlsym(lib, "pv_android_engine_plugin_v1"));
    const PvPluginTable* t = get_table != nullptr ? get_table() : nullptr;
    if (t == nullptr || t->abi_version != PV_PLUGIN_ABI_VERSION) {
        std::fprintf(stderr, "corvale-run: %s has no entry table of ABI version %u\n", o.lib.c_str(),
                     PV_PLUGIN_ABI_VERSION);
        return 1;
    }

    std::optional<HostTextReader> host_reader;
    if (o.host_text) {
        // A library without this symbol gives a null pointer here, and the reader then skips the
        // text layout.
        host_reader.emplace(t, reinterpret_cast<PvCopyTextLayoutFn>(dlsym(lib, "pv_android_copy_text_layout_v1")));
    }

    Host host;
    host.quiet = o.quiet;
    host.log.open(fs::path(o.out) / "log.txt");
    host.events.open(fs::path(o.out) / "events.txt");
    PvHostCallbacks callbacks{};
    callbacks.user_data = &host;
    callbacks.log = Host::on_log;
    callbacks.event = Host::on_event;

    // The zeroed structure leaves fields not set below at 0 or null.
    PvLaunchConfig launch{};
    launch.game_root = o.game.c_str();
    launch.save_root = o.save.empty() ? nullptr : o.save.c_str();
    launch.launch_json = o.json.empty() ? nullptr : o.json.c_str();
    launch.sample_rate = o.rate;

    // The start's and each tick's wall time, for measuring what a game's files cost the engine.
    std::vector<double> tick_ms;
    const auto now = [] { return std::chrono::steady_clock::now(); };
    const auto ms_since = [&now](std::chrono::steady_clock::time_point t0) {
        return std::chrono::duration<double, std::milli>(now() - t0).count();
    };
    // The start time covers create and start together.
    const auto started = now();
    PvPluginInstance* inst = t->create(&launch, &callbacks);
    if (inst == nullptr) return failure(t, nullptr, "create failed");
    const int start_result = t->start(inst);
    const double start_ms = ms_since(started);
    if (start_result != 0) {
        const int code = failure(t, inst, "start failed");
        t->destroy(inst);
        return code;
    }

    std::vector<int16_t> audio;
    std::vector<int16_t> chunk;
    double audio_carry = 0;
    std::vector<uint8_t> rgba;
    int status = 0;

    // Asks for the size with no buffer, then copies into one of w * h * 4 bytes; -2 is the
    // expected answer to the first call. Having no frame yet counts as success and writes no file,
    // so a requested PNG can be absent without an error. Tick 7 becomes "frame-000007.png", padded
    // so that names sort in tick order.
    auto save_frame = [&](long tick) {
        int32_t w = 0, h = 0;
        if (t->copy_frame(inst, nullptr, 0, &w, &h) != -2 || w <= 0 || h <= 0) return true;  // no frame yet
        rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        if (t->copy_frame(inst, rgba.data(), rgba.size(), &w, &h) != 1) return false;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06ld.png", tick);
        return write_png(fs::path(o.out) / name, rgba, w, h);
    };
    // Tick 0 is divisible by any N, so --png-every also asks for the frame after start.
    auto wants_frame = [&](long tick) {
        return o.png_frames.count(tick) != 0 || (o.png_every > 0 && tick % o.png_every == 0);
    };

    // A failure here skips the tick loop through its status test, but the closing documents are
    // still written and the instance destroyed.
    if (wants_frame(0) && !save_frame(0)) status = failure(t, inst, "cannot write frame 0");
    std::size_t next_action = 0;
    bool stopped = false;
    // The loop walks the script with one index, so ticks must ascend. The sort is stable because
    // actions of the same tick must keep their file order, such as a key's down before its up.
    std::stable_sort(script.begin(), script.end(), [](const Action& a, const Action& b) { return a.tick < b.tick; });
    for (long tick = 1; status == 0 && tick <= o.frames; ++tick) {
        for (; next_action < script.size() && script[next_action].tick == tick; ++next_action) {
            if (!run_action(t, inst, script[next_action], &stopped, &error)) {
                std::fprintf(stderr, "corvale-run: %s\n", error.c_str());
                status = 1;
                break;
            }
        }
        if (status != 0) break;
        // Timed from here, so script actions, audio pulls and PNG writing stay out of the tick's
        // figure, while the text copies are in it.
        const auto tick_started = now();
        const int32_t r = t->tick(inst, o.step);
        if (r >= 0 && host_reader && !host_reader->read(inst)) {
            status = failure(t, inst, "tick " + std::to_string(tick) + ": the message text or layout copy failed");
            break;
        }
        if (o.timings) tick_ms.push_back(ms_since(tick_started));
        // After a stop request the library shuts the game down and answers -1 on every tick.
        if (r < 0 && stopped) break;
        if (r < 0) {
            status = failure(t, inst, "tick " + std::to_string(tick) + " failed");
            break;
        }
        // Pull what the elapsed time asks for, as a host's audio callback would.
        const double want = o.step * o.rate + audio_carry;
        const auto frames = static_cast<int32_t>(std::floor(want));
        audio_carry = want - frames;
        if (frames > 0) {
            // Cleared to silence first, so whatever the library does not fill is written as zeros
            // and not as the previous tick's sound.
            chunk.assign(static_cast<std::size_t>(frames) * 2, 0);
            // Pulled even with --no-audio, which drops just the recording, so the library sees the
            // same calls either way.
            t->pull_audio(inst, chunk.data(), chunk.size() * sizeof(int16_t), frames);
            if (o.audio) audio.insert(audio.end(), chunk.begin(), chunk.end());
        }
        if (wants_frame(tick) && !save_frame(tick)) {
            status = failure(t, inst, "cannot write frame " + std::to_string(tick));
            break;
        }
        // Tested last, so the final tick's audio and frame are kept too.
        if (r == 0) break;  // the game is over
    }

    // The documents the library offers, when it offers them.
    PvInstanceState state{};
    t->get_state(inst, &state);
    {
        std::ofstream doc(fs::path(o.out) / "state.json");
        doc << "{\"auto_mode\":" << state.auto_mode << ",\"engine_frames\":" << state.engine_frames
            << ",\"flags\":" << state.flags << ",\"height\":" << state.height << ",\"paused\":" << state.paused
            << ",\"running\":" << state.running << ",\"skip_mode\":" << state.skip_mode
            << ",\"width\":" << state.width << "}\n";
    }
    std::vector<char> text(1 << 20);
    // The answer 1 means the document was copied into the 1 MiB buffer; otherwise no debug.json is
    // written and the status stays as it was.
    if (t->debug_json(inst, text.data(), text.size()) == 1) {
        std::ofstream(fs::path(o.out) / "debug.json") << text.data() << '\n';
    }
    if (o.audio && !write_wav(fs::path(o.out) / "audio.wav", audio, o.rate)) {
        std::fprintf(stderr, "corvale-run: cannot write audio.wav\n");
        status = 1;
    }
    // Comes before main returns because the instance holds pointers to host and to the option
    // strings.
    t->destroy(inst);
    if (o.timings) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::ofstream out(fs::path(o.out) / "timings.txt");
        // Linux gives ru_maxrss in KiB, hence the label. It is the peak of the whole process, so
        // the host's own buffers, such as the collected audio, are part of it.
        out << "peak_rss_kib " << usage.ru_maxrss << "\nstart_ms " << start_ms << '\n';
        for (std::size_t i = 0; i < tick_ms.size(); ++i) out << "tick " << i + 1 << ' ' << tick_ms[i] << '\n';
    }
    return status;
}
