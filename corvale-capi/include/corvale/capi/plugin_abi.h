/* The host-facing binary interface of libcorvale.so: the entry table, the records the host
 * passes in and gets back, and the two exported functions. Every layout here is fixed byte for
 * byte (little-endian, 64-bit pointers); the static assertions at the end hold us to it.
 * This header is plain C so that hosts in any language can mirror it. */
#ifndef CORVALE_CAPI_PLUGIN_ABI_H
#define CORVALE_CAPI_PLUGIN_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PV_PLUGIN_ABI_VERSION 2u
#define PV_PLUGIN_SLOT_COUNT 31

/* What plugin_create hands out; opaque to the host. */
typedef struct PvPluginInstance PvPluginInstance;

/* Host log function: (user data, level 1 information / 2 warning / 3 error, tag, message). */
typedef void (*PvHostLogFn)(void* user_data, int32_t level, const char* tag, const char* message);
/* Host event function: (user data, event name, JSON payload). */
typedef void (*PvHostEventFn)(void* user_data, const char* name, const char* payload_json);

/* 48 bytes; copied at creation, so the host's record need not outlive plugin_create. */
typedef struct PvHostCallbacks {
    void* user_data;
    PvHostLogFn log;
    PvHostEventFn event;
    void* reserved[3];
} PvHostCallbacks;

/* 96 bytes. Texts are NUL-terminated UTF-8. */
typedef struct PvLaunchConfig {
    const void* reserved0;
    const char* game_root;             /* required */
    const char* save_root;             /* null or empty: the game root */
    const char* extra_path;            /* kept, never read */
    const char* translation_font_path; /* font file or folder, may be null */
    const void* reserved1[3];
    const char* launch_json;           /* may be null */
    int32_t sample_rate;               /* below 1: 48,000 */
    uint8_t reserved2[8];
    int32_t display_fps_limit;         /* applied after start when above 0 */
    float text_scale;                  /* applied when finite and above 0 */
    int32_t mute;                      /* non-zero: start muted */
} PvLaunchConfig;

/* 32 bytes, filled by slot 9. */
typedef struct PvFrameDescriptor {
    const uint8_t* pixels;
    int32_t width;
    int32_t height;
    int32_t stride;   /* width * 4 */
    int32_t format;   /* always 1: R, G, B, A bytes, A = 255 */
    uint64_t sequence;
} PvFrameDescriptor;

#define PV_FRAME_FORMAT_RGBA8888 1

/* 24 bytes, passed to slot 14. */
typedef struct PvInputEvent {
    uint32_t kind;
    int32_t a;
    int32_t b;
    float x;
    float y;
    float value;
} PvInputEvent;

/* 40 bytes, written by slot 24. */
typedef struct PvInstanceState {
    uint32_t size;  /* 40 */
    int32_t running;
    int32_t paused;
    int32_t flags;  /* 8: started and a frame presented; 4: started only */
    int32_t width;
    int32_t height;
    int32_t auto_mode;
    int32_t skip_mode;
    uint64_t engine_frames;
} PvInstanceState;

typedef void (*PvEmptySlot)(void);

/* 280 bytes: a header, then 31 function slots; empty slots are null. */
typedef struct PvPluginTable {
    uint32_t abi_version; /* 2 */
    uint32_t reserved;    /* 0 */
    const char* engine_id;    /* "corvale" */
    const char* display_name; /* "Plumvane Corvale 0.1.0" */
    uint32_t field24;     /* 1 */
    uint32_t field28;     /* 1 */

    /* 0 */ int32_t (*inspect_game)(const char* game_root, const void* unused, char* out, size_t capacity);
    /* 1 */ int32_t (*inspect_save)(const uint8_t* bytes, size_t length, const char* request_json, char* out,
                                    size_t capacity);
    /* 2 */ PvPluginInstance* (*create)(const PvLaunchConfig* launch, const PvHostCallbacks* callbacks);
    /* 3 */ int32_t (*start)(PvPluginInstance* instance);
    /* 4 */ int32_t (*tick)(PvPluginInstance* instance, double elapsed_seconds);
    /* 5 */ void (*lifecycle_event)(PvPluginInstance* instance, uint32_t event);
    /* 6 */ int32_t (*flush)(PvPluginInstance* instance);
    /* 7 */ void (*request_stop)(PvPluginInstance* instance);
    /* 8 */ void (*destroy)(PvPluginInstance* instance);
    /* 9 */ int32_t (*get_framebuffer)(PvPluginInstance* instance, PvFrameDescriptor* descriptor);
    /* 10 */ PvEmptySlot slot10;
    /* 11 */ PvEmptySlot slot11;
    /* 12 */ PvEmptySlot slot12;
    /* 13 */ void (*pull_audio)(PvPluginInstance* instance, int16_t* samples, size_t unused, int32_t frames);
    /* 14 */ void (*input_event)(PvPluginInstance* instance, const PvInputEvent* event);
    /* 15 */ void (*text_input)(PvPluginInstance* instance, const char* utf8);
    /* 16 */ void (*clear_input)(PvPluginInstance* instance);
    /* 17 */ int32_t (*command)(PvPluginInstance* instance, int32_t command, int32_t argument, const char* text);
    /* 18 */ int32_t (*set_display)(PvPluginInstance* instance, int32_t unused_a, int32_t unused_b, int32_t fps_limit,
                                   float text_scale);
    /* 19 */ int32_t (*reserved19)(void);
    /* 20 */ PvEmptySlot slot20;
    /* 21 */ PvEmptySlot slot21;
    /* 22 */ PvEmptySlot slot22;
    /* 23 */ int32_t (*copy_message_text)(PvPluginInstance* instance, uint64_t* sequence, char* first,
                                         size_t first_capacity, char* second, size_t second_capacity);
    /* 24 */ void (*get_state)(PvPluginInstance* instance, PvInstanceState* state);
    /* 25 */ int32_t (*debug_json)(PvPluginInstance* instance, char* out, size_t capacity);
    /* 26 */ int32_t (*copy_frame)(PvPluginInstance* instance, uint8_t* out, size_t capacity, int32_t* width,
                                  int32_t* height);
    /* 27 */ const char* (*last_error)(PvPluginInstance* instance);
    /* 28 */ int32_t (*set_option)(PvPluginInstance* instance, const char* key, const char* value);
    /* 29 */ PvEmptySlot slot29;
    /* 30 */ PvEmptySlot slot30;
} PvPluginTable;

/* The two exports. */
typedef const PvPluginTable* (*PvGetPluginTableFn)(void);
typedef int32_t (*PvCopyTextLayoutFn)(PvPluginInstance* instance, uint64_t* sequence, char* out, size_t capacity);

#if defined(__GNUC__)
#define PV_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define PV_PLUGIN_EXPORT
#endif

PV_PLUGIN_EXPORT const PvPluginTable* pv_android_engine_plugin_v1(void);
PV_PLUGIN_EXPORT int32_t pv_android_copy_text_layout_v1(PvPluginInstance* instance, uint64_t* sequence, char* out,
                                                        size_t capacity);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(PvHostCallbacks) == 48);
static_assert(sizeof(PvLaunchConfig) == 96);
static_assert(offsetof(PvLaunchConfig, game_root) == 8);
static_assert(offsetof(PvLaunchConfig, save_root) == 16);
static_assert(offsetof(PvLaunchConfig, extra_path) == 24);
static_assert(offsetof(PvLaunchConfig, translation_font_path) == 32);
static_assert(offsetof(PvLaunchConfig, launch_json) == 64);
static_assert(offsetof(PvLaunchConfig, sample_rate) == 72);
static_assert(offsetof(PvLaunchConfig, display_fps_limit) == 84);
static_assert(offsetof(PvLaunchConfig, text_scale) == 88);
static_assert(offsetof(PvLaunchConfig, mute) == 92);
static_assert(sizeof(PvFrameDescriptor) == 32);
static_assert(offsetof(PvFrameDescriptor, sequence) == 24);
static_assert(sizeof(PvInputEvent) == 24);
static_assert(sizeof(PvInstanceState) == 40);
static_assert(offsetof(PvInstanceState, engine_frames) == 32);
static_assert(sizeof(PvPluginTable) == 280);
static_assert(offsetof(PvPluginTable, inspect_game) == 32);
static_assert(offsetof(PvPluginTable, pull_audio) == 32 + 13 * 8);
static_assert(offsetof(PvPluginTable, reserved19) == 32 + 19 * 8);
static_assert(offsetof(PvPluginTable, copy_message_text) == 32 + 23 * 8);
static_assert(offsetof(PvPluginTable, set_option) == 32 + 28 * 8);
#endif

#endif /* CORVALE_CAPI_PLUGIN_ABI_H */
