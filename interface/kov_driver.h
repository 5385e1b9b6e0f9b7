/*
 * kov_driver.h - the interface between KOV.EXE-style hosts and the
 * kov_ft99 / kov_ft73 driver modules.
 *
 * A host loads a module with dlopen, binds the KOV... entry points by name
 * (dlsym) or by ordinal (kov_module.exports) and exchanges the records below.
 * Every multi-byte field is little-endian; every integer result is a 32-bit
 * unsigned value.
 */
#ifndef KOV_DRIVER_H
#define KOV_DRIVER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(KOV_BUILDING_MODULE)
/* Fixes the binary contract between a host and a driver module, for both C and C++. A host opens
   the radio to get a handle, passes it to the later calls, and exchanges state through a whole
   record or through single items picked by code. The records are built from three item structs
   whose sizes and offsets are part of the contract, and the assertions at the end stop a build
   that would shift them. A module also publishes kov_module, which leads to its export list and
   its string tables. Default visibility keeps these symbols findable by dlsym even when a module
   is built with hidden symbols. */
#define KOV_API __attribute__((visibility("default")))
#else
#define KOV_API
#endif

/* ---- Item kinds and item codes ------------------------------------------ */

enum {
    /* Zero is the "not offered" kind, so an item in a zero-filled record counts as not offered
       until its Kind is set. */
    KIND_NOT_OFFERED = 0,
    KIND_PLAIN = 1,     /* meaning belongs to the host */
    KIND_CLARIFIER = 2, /* the FT-990's clarifier item */
    KIND_OFFERED = 3
};

enum {
    /* These are codes, not positions in the record: the frequency has code 9 but lies at byte 176.
       All fit the uint8_t code parameter of KOVQueryData and KOVSetData. */
    ITEM_FILTER = 4,
    ITEM_FREQUENCY = 9,
    ITEM_MODE = 10,
    ITEM_CLARIFIER_B = 18,
    ITEM_CLARIFIER_A = 19
};

/* ---- Record items ------------------------------------------------------- */

typedef struct ShortItem {
    /* The reserved byte puts Count at +2 and Value at +4, leaving no hidden padding in the 8
       bytes. */
    uint8_t Kind;
    uint8_t Reserved1;
    uint16_t Count;
    int32_t Value;
} ShortItem;

typedef struct RangeItem {
    uint8_t Kind;
    /* Spelled out so that the 32-bit fields start at +4 without compiler padding; Reserved22
       likewise fills the tail up to 24 bytes. */
    uint8_t Reserved1[3];
    int32_t Param;
    int32_t Low;
    int32_t High;
    int32_t Value;
    uint16_t Mark;
    uint8_t Reserved22[2];
} RangeItem;

/* Upper bound before lower bound, the reverse of RangeItem. */
typedef struct OffsetItem {
    uint8_t Kind;
    /* One byte here, where RangeItem has a 32-bit Param. That moves Value to +12 instead of +16,
       so the two item types can't stand in for each other. */
    uint8_t Param;
    uint8_t Reserved2[2];
    int32_t High;
    int32_t Low;
    int32_t Value;
    uint16_t Mark;
    uint8_t Reserved18[2];
    int32_t SwitchA;
    int32_t SwitchB;
} OffsetItem;

/* ---- Transceiver records (field names carry their byte offsets) ----------- */

/* kov_ft99, Yaesu FT-990: 348 bytes. */
typedef struct Ft990TransceiverRecord {
    /* The unused items hold the later fields at their offsets, so none may be removed or resized.
       Ten RangeItems, ten ShortItems and one OffsetItem make 240 + 80 + 28 = 348 bytes. */
    RangeItem Unused0;
    RangeItem Unused24;
    ShortItem Filter; /* 48 */
    RangeItem Unused56;
    RangeItem Unused80;
    RangeItem Unused104;
    RangeItem Unused128;
    RangeItem Unused152;
    RangeItem Frequency; /* 176 */
    ShortItem Mode;      /* 200 */
    ShortItem Unused208;
    ShortItem Unused216;
    ShortItem List224;
    ShortItem Vfo; /* 232 */
    RangeItem Unused240;
    ShortItem Plain264;
    /* Its value lies at 272 + 12 = 284 and its switches at 292 and 296. */
    OffsetItem Clarifier; /* 272 */
    RangeItem Unused300;
    ShortItem List324;
    ShortItem List332;
    ShortItem Unused340;
} Ft990TransceiverRecord;

/* kov_ft73, Yaesu FT-736R: 360 bytes; offsets 0..271 as in the FT-990 record. */
typedef struct Ft736TransceiverRecord {
    RangeItem Unused0;
    RangeItem Unused24;
    ShortItem Unused48;
    RangeItem Unused56;
    RangeItem Plain80;
    RangeItem Unused104;
    RangeItem Unused128;
    RangeItem Unused152;
    RangeItem Frequency; /* 176 */
    ShortItem Mode;      /* 200 */
    ShortItem Unused208;
    ShortItem Unused216;
    ShortItem Unused224;
    ShortItem Unused232;
    RangeItem Unused240;
    ShortItem Plain264;
    /* A 24-byte RangeItem stands where the FT-990 record has its 28-byte OffsetItem, so the next
       item starts at 296 here and at 300 there. */
    RangeItem Unused272;
    RangeItem Unused296;
    RangeItem Unused320;
    ShortItem Unused344;
    ShortItem Unused352;
} Ft736TransceiverRecord;

#define KOV_FT990_RECORD_SIZE 348u
#define KOV_FT736_RECORD_SIZE 360u

/* ---- Entry points ------------------------------------------------------- */

KOV_API const char *KOVGetDriverName(void);                                           /* 1 */
/* The record is untyped because its size depends on the module: 348 bytes for kov_ft99, 360 for
   kov_ft73. */
KOV_API uint32_t KOVOpen(uint32_t *handle, uint8_t port, void *record);               /* 2 */
KOV_API uint32_t KOVClose(uint32_t handle);                                           /* 3 */
KOV_API uint32_t KOVQueryStatus(uint32_t handle, uint8_t *vfo, void *record);         /* 4 */
KOV_API uint32_t KOVQueryData(uint32_t handle, uint8_t code, void *item);             /* 5 */
KOV_API uint32_t KOVSetData(uint32_t handle, uint8_t code, const void *item);         /* 6 */
KOV_API uint32_t KOVQueryTimer(void);                                                 /* 7 */
KOV_API uint32_t KOVSetTimer(void);                                                   /* 8 */
/* In kov_ft99 channels count from 0 to 89; a higher number returns 0 and leaves the record
   untouched. */
KOV_API uint32_t KOVQueryMemory(uint32_t handle, uint32_t channel, void *record);     /* 9 */
/* kov_ft99 returns 0 for a channel above 89 or a negative frequency. Otherwise it returns 1, even
   if sending the frame to the radio failed. */
KOV_API uint32_t KOVSetMemory(uint32_t handle, uint32_t channel, const void *record); /* 10 */
/* kov_ft99 scales one reply byte by 0.7843, so 255 gives about 200. A result of 0 can also mean
   that no reading arrived. */
KOV_API float KOVQuerySMeter(uint32_t handle);                                        /* 11 */
KOV_API uint32_t KOVGetLastError(void);                                               /* 12 */
KOV_API uint32_t KOVSetStatus(void);                                                  /* 13 */
/* kov_ft99 only: */
KOV_API uintptr_t KOVConfiguration(uintptr_t first);  /* 14 */
KOV_API uintptr_t KOVGetUserConfig(uintptr_t first);  /* 15 */
KOV_API uintptr_t KOVSaveUserConfig(uintptr_t first); /* 16 */

/* Function-pointer types for hosts that bind with dlsym. */
typedef const char *(*KOVGetDriverNameFn)(void);
/* These types must be kept in step with the declarations above by hand, since the compiler can't
   check a pointer obtained from dlsym. */
typedef uint32_t (*KOVOpenFn)(uint32_t *, uint8_t, void *);
typedef uint32_t (*KOVCloseFn)(uint32_t);
typedef uint32_t (*KOVQueryStatusFn)(uint32_t, uint8_t *, void *);
typedef uint32_t (*KOVQueryDataFn)(uint32_t, uint8_t, void *);
typedef uint32_t (*KOVSetDataFn)(uint32_t, uint8_t, const void *);
/* Fits KOVQueryTimer, KOVSetTimer and KOVSetStatus. */
typedef uint32_t (*KOVNoActionFn)(void);
typedef uint32_t (*KOVQueryMemoryFn)(uint32_t, uint32_t, void *);
typedef uint32_t (*KOVSetMemoryFn)(uint32_t, uint32_t, const void *);
typedef float (*KOVQuerySMeterFn)(uint32_t);
typedef uint32_t (*KOVGetLastErrorFn)(void);
/* Fits the three configuration hooks of kov_ft99. */
typedef uintptr_t (*KOVPassThroughFn)(uintptr_t);

/* ---- What the OS/2 loader would give a host from the module file ---------- */

enum { KOV_RESOURCE_STRING_TABLE = 5 };

struct KOVExport {
    uint16_t ordinal; /* 0 ends the list */
    const char *name;
    /* Cast to the matching Fn type before calling; the stored type says nothing about arguments or
       result. */
    void (*entry)(void);
};

struct KOVResource {
    uint16_t type; /* 0 ends the list */
    /* String id 60200 gives 60200 / 16 + 1 = 3763, the bundle that covers ids 60192 to 60207. */
    uint16_t id;   /* string tables: bundle number = string id / 16 + 1 */
    uint32_t size;
    /* The length byte counts the NUL: "LSB" is stored as 4, L, S, B, 0, and an id without text as
       1, 0. */
    const unsigned char *data; /* code page (u16), then 16 x (length, text, NUL) */
};

struct KOVModule {
    const char *name;
    const char *description;
    const struct KOVExport *exports;
    const struct KOVResource *resources;
    /* The platform's clock of the line (not an entry point of the driver):
     * the CLOCK_MONOTONIC nanoseconds at which every byte written so far on
     * the handle has left the wire, -1 for a handle that is not open. */
    int64_t (*wireIdleNs)(uint32_t handle);
};

/* C linkage keeps the name unmangled, so a host can look it up as "kov_module". */
KOV_API extern const struct KOVModule kov_module;

#ifdef __cplusplus
}
#endif

/* ---- Layout checks ------------------------------------------------------- */

#ifdef __cplusplus
#define KOV_STATIC_ASSERT static_assert
#else
/* C11 spells the keyword this way, so hosts written in C get the same checks. */
#define KOV_STATIC_ASSERT _Static_assert
#endif

KOV_STATIC_ASSERT(sizeof(ShortItem) == 8, "ShortItem is 8 bytes");
KOV_STATIC_ASSERT(sizeof(RangeItem) == 24, "RangeItem is 24 bytes");
KOV_STATIC_ASSERT(sizeof(OffsetItem) == 28, "OffsetItem is 28 bytes");
/* The FT-990 driver adds such item offsets to the record offsets below: 176 + 16 puts the
   frequency value at 192. */
KOV_STATIC_ASSERT(offsetof(RangeItem, Value) == 16, "RangeItem Value at +16");
KOV_STATIC_ASSERT(offsetof(OffsetItem, Value) == 12, "OffsetItem Value at +12");
KOV_STATIC_ASSERT(offsetof(OffsetItem, SwitchA) == 20, "SwitchA at +20");
KOV_STATIC_ASSERT(offsetof(OffsetItem, SwitchB) == 24, "SwitchB at +24");
KOV_STATIC_ASSERT(sizeof(Ft990TransceiverRecord) == KOV_FT990_RECORD_SIZE, "FT-990 record");
KOV_STATIC_ASSERT(sizeof(Ft736TransceiverRecord) == KOV_FT736_RECORD_SIZE, "FT-736R record");
KOV_STATIC_ASSERT(offsetof(Ft990TransceiverRecord, Filter) == 48, "Filter at 48");
KOV_STATIC_ASSERT(offsetof(Ft990TransceiverRecord, Frequency) == 176, "Frequency at 176");
KOV_STATIC_ASSERT(offsetof(Ft990TransceiverRecord, Mode) == 200, "Mode at 200");
KOV_STATIC_ASSERT(offsetof(Ft990TransceiverRecord, List224) == 224, "list at 224");
KOV_STATIC_ASSERT(offsetof(Ft990TransceiverRecord, Vfo) == 232, "Vfo at 232");
KOV_STATIC_ASSERT(offsetof(Ft990TransceiverRecord, Plain264) == 264, "item at 264");
KOV_STATIC_ASSERT(offsetof(Ft990TransceiverRecord, Clarifier) == 272, "Clarifier at 272");
KOV_STATIC_ASSERT(offsetof(Ft990TransceiverRecord, List324) == 324, "list at 324");
KOV_STATIC_ASSERT(offsetof(Ft990TransceiverRecord, List332) == 332, "list at 332");
KOV_STATIC_ASSERT(offsetof(Ft990TransceiverRecord, Unused340) == 340, "item at 340");
KOV_STATIC_ASSERT(offsetof(Ft736TransceiverRecord, Plain80) == 80, "item at 80");
KOV_STATIC_ASSERT(offsetof(Ft736TransceiverRecord, Frequency) == 176, "Frequency at 176");
KOV_STATIC_ASSERT(offsetof(Ft736TransceiverRecord, Mode) == 200, "Mode at 200");
KOV_STATIC_ASSERT(offsetof(Ft736TransceiverRecord, Plain264) == 264, "item at 264");
KOV_STATIC_ASSERT(offsetof(Ft736TransceiverRecord, Unused272) == 272, "item at 272");
KOV_STATIC_ASSERT(offsetof(Ft736TransceiverRecord, Unused352) == 352, "item at 352");

#endif /* KOV_DRIVER_H */
