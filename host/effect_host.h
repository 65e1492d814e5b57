/*
 * effect_host.h: the contract between the compositing host and an effect module.
 *
 * Plain C records and tables of function pointers, fixed-width types only, so the
 * header compiles as C11 and as C++17. The plug-in (effect/, render/) and the
 * stand-in host (standin/) are both written against this file and nothing else.
 *
 * Conventions
 *   - Every service returns a 32-bit error code, 0 for success, unless another
 *     result is named.
 *   - The host owns every record it hands in; the plug-in writes only the output
 *     image, the HostOutput record and HostInput.globalData (at global set-up and
 *     tear-down).
 *   - Pointers are 64-bit little-endian on every supported platform; the string
 *     table layout below depends on that and is checked by static assertions.
 */
#ifndef VOZEZUVA_HOST_EFFECT_HOST_H
#define VOZEZUVA_HOST_EFFECT_HOST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * Codes, commands and flags
 * ------------------------------------------------------------------------- */

typedef int32_t HostError;

enum {
    HOST_ERROR_NONE = 0,
    HOST_ERROR_OUT_OF_MEMORY = 4,   /* the plug-in could not get memory */
    HOST_ERROR_SUITE = 516          /* a host suite was not acquired or released */
};

/* The command number handed to the entry points. The dispatcher reads it as
 * unsigned, so negative values fall among the unhandled ones. */
typedef int32_t EffectCommand;

enum {
    EFFECT_CMD_ABOUT = 0,            /* write the about text into returnMessage */
    EFFECT_CMD_GLOBAL_SETUP = 1,     /* first command: load strings, make global data */
    EFFECT_CMD_GLOBAL_TEARDOWN = 3,  /* last command: release strings and global data */
    EFFECT_CMD_PARAM_SETUP = 4,      /* declare the parameters with declareParam */
    EFFECT_CMD_RENDER = 11,          /* fill the output image for one frame */
    EFFECT_CMD_UPDATE_PARAM_UI = 13, /* a parameter changed: adjust the controls */
    EFFECT_CMD_UPDATE_PARAM_UI_2 = 14
};

/* HostOutput.outFlags */
enum {
    HOST_OUT_FLAG_SHOW_MESSAGE = 0x100,     /* the host shows returnMessage */
    HOST_OUT_FLAG_REFRESH_UI = 0x20000      /* the host redraws the parameter controls */
};

/* ParamRecord.type */
enum {
    PARAM_TYPE_FIXED_SLIDER = 2,  /* 16.16 fixed point, 65536 = 1.0 */
    PARAM_TYPE_POPUP = 7,         /* 1-based choice */
    PARAM_TYPE_FLOAT_SLIDER = 10  /* double */
};

/* ParamRecord.uiFlags */
enum { PARAM_UI_FLAG_DISABLED = 32 };  /* greys the control out */

/* Size of every fixed text field of a ParamRecord, terminator included. */
#define HOST_PARAM_TEXT_SIZE 32
/* Size of HostOutput.returnMessage, terminator included. formatText and copyText
 * never write more than this many bytes. */
#define HOST_MESSAGE_SIZE 256

/* ---------------------------------------------------------------------------
 * Images
 * ------------------------------------------------------------------------- */

/* One 8-bit image. A pixel is 4 bytes in memory order alpha, red, green, blue.
 * Row y starts at pixels + rowBytes * y (the product may exceed 32 bits for
 * large images; compute it in 64 bits). */
typedef struct PixelWorld {
    uint8_t *pixels;
    int32_t rowBytes;
    int32_t width;
    int32_t height;
} PixelWorld;

/* A scale factor numerator / denominator, e.g. 1/2 for a half-resolution preview. */
typedef struct HostRatio {
    int32_t num;
    uint32_t den;
} HostRatio;

/* ---------------------------------------------------------------------------
 * Parameters
 * ------------------------------------------------------------------------- */

typedef struct PopupValue {
    int32_t value;          /* 1-based choice */
    int16_t choiceCount;
    int16_t defaultChoice;  /* 1-based */
    const char *choices;    /* "|"-separated; owned by whoever declared it */
} PopupValue;

typedef struct FixedSliderValue {
    int32_t value;  /* 16.16 */
    char valueText[HOST_PARAM_TEXT_SIZE];
    char valueDescription[HOST_PARAM_TEXT_SIZE];
    int32_t validMin, validMax, sliderMin, sliderMax, defaultValue; /* 16.16 */
    int16_t precision;     /* decimals shown */
    int16_t displayFlags;  /* 1: show as a percentage */
} FixedSliderValue;

typedef struct FloatSliderValue {
    double value;
    double reserved;  /* stays 0 */
    char valueDescription[HOST_PARAM_TEXT_SIZE];
    float validMin, validMax, sliderMin, sliderMax, defaultValue;
    int16_t precision;
    int16_t displayFlags;
    uint32_t spare[4];  /* stays 0 */
} FloatSliderValue;

/* One parameter as the host stores it. Records are cleared, filled and copied
 * whole. Parameter 0, the input layer, is supplied by the host undeclared; its
 * value part is the input image. */
typedef struct ParamRecord {
    int32_t id;
    int32_t uiFlags;
    int32_t type;
    char name[HOST_PARAM_TEXT_SIZE];
    int32_t flags;
    union {
        PopupValue popup;
        FixedSliderValue fixedSlider;
        FloatSliderValue floatSlider;
        PixelWorld layer;
    } u;
} ParamRecord;

/* ---------------------------------------------------------------------------
 * String tables
 * ------------------------------------------------------------------------- */

/* One slot of a string table: the entry's "key=default text", then three words
 * that belong to the host (the plug-in never reads or writes them). */
typedef struct StringTableSlot {
    const char *text;
    uint64_t hostWords[3];
} StringTableSlot;

/* The descriptor handed to loadStringTable by address. entryCount counts the
 * terminating slot, whose text is null and whose words are -1, -1, 0. */
typedef struct StringTableDescriptor {
    const char *tableName;
    uint64_t entryCount;
    StringTableSlot *entries;
    uint64_t reserved;
} StringTableDescriptor;

#if defined(__cplusplus)
static_assert(sizeof(StringTableSlot) == 32, "string table slots are 32 bytes");
static_assert(sizeof(StringTableDescriptor) == 32, "descriptor is four 64-bit words");
#else
_Static_assert(sizeof(StringTableSlot) == 32, "string table slots are 32 bytes");
_Static_assert(sizeof(StringTableDescriptor) == 32, "descriptor is four 64-bit words");
#endif

/* ---------------------------------------------------------------------------
 * Services
 * ------------------------------------------------------------------------- */

typedef void *EffectRef;      /* opaque: names the effect instance to the host */
typedef void **HostHandle;    /* pointer to a pointer to a host-owned block */

struct HostInput;
struct HostOutput;

/* The host's image smoothing operation, fetched with findHostOperation. It works
 * on `image` in place with radius g; `weights` points at three 32-bit integers
 * and `level` is one more; their meaning is the host's. */
typedef HostError (*HostSmoothingOperation)(struct HostInput *in, struct HostOutput *out,
                                            double g, const int32_t *weights, int32_t level,
                                            PixelWorld *image);

typedef struct UtilityTable {
    /* Copies the whole source image into the destination. The two trailing
     * pointers are null. */
    HostError (*copyImage)(EffectRef ref, const PixelWorld *source, PixelWorld *destination,
                           const void *reserved1, const void *reserved2);
    /* A new handle to a block of `size` bytes, or null when there is no memory. */
    HostHandle (*newHandle)(uint64_t size);
    /* Releases a handle made by newHandle. Null is ignored. Returns 0, or the
     * host's code for a handle it cannot release; the plug-in does not examine
     * it. */
    HostError (*disposeHandle)(HostHandle handle);
    /* Looks up one of the host's operations by id (-2: smoothing). */
    HostError (*findHostOperation)(EffectRef ref, int32_t quality, int32_t mode, int32_t id,
                                   HostSmoothingOperation *operation);
    /* printf-style into a HOST_MESSAGE_SIZE buffer; "%ld" reads a 32-bit
     * integer, "%s" a text, "%%" is a percent sign. */
    HostError (*formatText)(char *destination, const char *format, ...);
    /* NUL-terminated copy of at most HOST_MESSAGE_SIZE bytes, terminator
     * included; a longer source is cut. */
    HostError (*copyText)(char *destination, const char *source);
} UtilityTable;

/* Function table of the "PF Param Utils Suite", version 3. Only the first
 * function is used: the host applies the record's UI state (uiFlags, name) to
 * parameter `paramId`. */
typedef struct ParamUtilsSuite {
    HostError (*updateParamUi)(EffectRef ref, int32_t paramId, const ParamRecord *record);
} ParamUtilsSuite;

#define PARAM_UTILS_SUITE_NAME "PF Param Utils Suite"
#define PARAM_UTILS_SUITE_VERSION 3

typedef struct SuiteBroker {
    /* Stores the suite's function table in *suite, or null when the host has no
     * such suite. Callers judge only the pointer. */
    HostError (*acquireSuite)(const char *name, int32_t version, const void **suite);
    /* Balances one acquireSuite. */
    HostError (*releaseSuite)(const char *name, int32_t version);
} SuiteBroker;

/* Handed in with every command. */
typedef struct HostInput {
    /* Fills *record with parameter `index` as it stands at `time` (in units of
     * 1/timeScale seconds). Every fetch is followed by returnParam. */
    HostError (*fetchParam)(EffectRef ref, int32_t index, int32_t time, int32_t timeStep,
                            uint32_t timeScale, ParamRecord *record);
    HostError (*returnParam)(EffectRef ref, ParamRecord *record);
    /* Appends (index -1) a parameter; the record is copied during the call. */
    HostError (*declareParam)(EffectRef ref, int32_t index, const ParamRecord *record);
    /* *slot holds the descriptor's address on entry and the table reference on
     * success. `id` and `module` (the module's load address) identify the caller. */
    HostError (*loadStringTable)(void **slot, int32_t id, const void *module);
    /* The display text of entry `index`, valid until the table is released, or
     * null when the table has no such entry. */
    const char *(*lookupString)(void *table, int32_t index, int32_t reserved1,
                                int32_t reserved2);
    HostError (*releaseStringTable)(void **slot);

    const UtilityTable *utilities;
    const SuiteBroker *suites;  /* may be null */
    EffectRef effectRef;
    int32_t quality;

    int32_t currentTime;
    int32_t timeStep;
    int32_t localTimeStep;
    uint32_t timeScale;  /* time units per second */

    int32_t layerWidth;  /* full resolution */
    int32_t layerHeight;
    HostRatio downsampleX;
    HostRatio downsampleY;
    int32_t originX;  /* position of the input image within the layer */
    int32_t originY;

    HostHandle globalData;
} HostInput;

typedef struct HostOutput {
    uint32_t version;
    uint32_t outFlags;
    uint32_t outFlags2;
    char returnMessage[HOST_MESSAGE_SIZE];
    HostHandle globalData;
    int32_t paramCount;
} HostOutput;

/* ---------------------------------------------------------------------------
 * Module entry points
 * ------------------------------------------------------------------------- */

/* Every command arrives here: the parameter array holds pointers to the
 * effect's records, index 0 the input layer. The last pointer is unused. */
typedef HostError (*EffectEntryPoint)(EffectCommand command, HostInput *in, HostOutput *out,
                                      ParamRecord **params, PixelWorld *output, void *reserved);

/* Called by the module once per effect it offers. The texts stay valid only
 * until PluginDataEntryFunction returns. */
typedef HostError (*RegistrationCallback)(void *hostPointer, const char *nameKey,
                                          const char *matchName, const char *categoryKey,
                                          const char *entryPointName, uint32_t kind,
                                          int32_t hostValue1, int32_t hostValue2,
                                          uint32_t registrationValue);

typedef HostError (*PluginDataEntryPoint)(void *hostPointer, RegistrationCallback callback);

#define EFFECT_KIND_CODE 0x65464B54u  /* 'eFKT' */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VOZEZUVA_HOST_EFFECT_HOST_H */
