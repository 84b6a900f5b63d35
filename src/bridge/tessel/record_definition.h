#pragma once
// Turning a record definition list (see bridge/tessel/tessel_records.def.h) into a record
// type: its struct, table, field copy and asserted layout. Used for the product's own records;
// the catalogue (records.h, records.cpp) builds on the same pieces and spells out only the
// assignment and clearing rules that differ per type.
#include "bridge/tessel/records.h"

// A record without a base whose Assign copies every field and whose Clear does nothing.
#define TS_DEFINE_PLAIN_RECORD(T, SERID) \
    TS_DECLARE_PLAIN_RECORD(T, SERID)    \
    TS_DEFINE_RECORD_COPY(inline, T)     \
    TS_DEFINE_PLAIN_ASSIGN(inline, T)    \
    inline void T::ClearRecord(T&) {}    \
    inline const ::tessel::RecordTable T::kTable = ::tessel::MakeTable<T>();

// A record based on the settings base (serid 0x600): its first member is that base, so it has
// the lock and mandatory bitmaps; from another such record Assign takes only the bitmaps.
#define TS_DEFINE_SETTINGS_RECORD(T, SERID)                                                                \
    struct T : ::tessel::RecordApi<T> {                                                                    \
        TS_RECORD_COMMON(T, SERID)                                                                         \
        static bool IsBasedOnSerId(std::uint32_t id) { return id == ::tessel::serid::PolicySettingsBase; } \
        T() { object()->m_table = &kTable; }                                                               \
        TS_MEMBERS(T)                                                                                      \
    };                                                                                                     \
    TS_DEFINE_RECORD_COPY(inline, T)                                                                       \
    inline tERROR T::AssignRecord(T& self, const ::tessel::SO& src, bool strict, bool skipCopy) {          \
        return ::tessel::AssignWithBitmapFallback(self, src, strict, skipCopy, self.m_policy);             \
    }                                                                                                      \
    inline void T::ClearRecord(T&) {}                                                                      \
    inline const ::tessel::RecordTable T::kTable = ::tessel::MakeTable<T>();

// Offsets are asserted at the use site:
//   #define TS_RECORD T
//   TS_ASSERT_LAYOUT(T)
//   #undef TS_RECORD
