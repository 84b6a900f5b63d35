#pragma once
// Turning a record definition list (see product/tessel/tessel_records.def.h) into a record
// type: its struct, table, field copy and asserted layout. Used for the product's own records;
// the catalogue's types spell the same steps out in records.h and records.cpp because their
// assignment and clearing rules differ per type.
#include "bridge/tessel/records.h"

// A record without a base whose Assign copies every field and whose Clear does nothing.
#define TS_DEFINE_PLAIN_RECORD(T, SERID)                                                          \
    struct T : ::tessel::RecordApi<T> {                                                           \
        TS_RECORD_COMMON(T, SERID)                                                                \
        static bool IsBasedOnSerId(std::uint32_t) { return false; }                               \
        T() : m_header(&kTable) {}                                                                \
        zul::SerializableObject m_header;                                                         \
        TS_MEMBERS(T)                                                                             \
    };                                                                                            \
    inline tERROR T::CopyFields(T& self, const T& src) {                                          \
        ::tessel::FirstFailure failure;                                                           \
        TS_FIELDS_##T(TS_COPY_FIELD, TS_COPY_NOTHING, TS_COPY_BASE) return failure.result;        \
    }                                                                                             \
    inline tERROR T::AssignRecord(T& self, const ::tessel::SO& src, bool strict, bool skipCopy) { \
        return ::tessel::AssignByRules(self, src, strict, skipCopy,                               \
                                       [] { return ::tessel::errOBJECT_INCOMPATIBLE; });          \
    }                                                                                             \
    inline void T::ClearRecord(T&) {}                                                             \
    inline const ::tessel::RecordTable T::kTable = ::tessel::MakeTable<T>();

// A record based on the settings base (serid 0x600): its first member is that base, so it has
// the lock and mandatory bitmaps; from another such record Assign takes only the bitmaps.
#define TS_DEFINE_SETTINGS_RECORD(T, SERID)                                                       \
    struct T : ::tessel::RecordApi<T> {                                                           \
        TS_RECORD_COMMON(T, SERID)                                                                \
        static bool IsBasedOnSerId(std::uint32_t id) {                                            \
            return id == ::tessel::serid::PolicySettingsBase;                                     \
        }                                                                                         \
        T() { object()->m_table = &kTable; }                                                      \
        TS_MEMBERS(T)                                                                             \
    };                                                                                            \
    inline tERROR T::CopyFields(T& self, const T& src) {                                          \
        ::tessel::FirstFailure failure;                                                           \
        TS_FIELDS_##T(TS_COPY_FIELD, TS_COPY_NOTHING, TS_COPY_BASE) return failure.result;        \
    }                                                                                             \
    inline tERROR T::AssignRecord(T& self, const ::tessel::SO& src, bool strict, bool skipCopy) { \
        return ::tessel::AssignByRules(self, src, strict, skipCopy, [&]() -> tERROR {             \
            if (!src.isBasedOn(::tessel::serid::PolicySettingsBase))                              \
                return ::tessel::errOBJECT_INCOMPATIBLE;                                          \
            if (skipCopy) return ::tessel::errOK;                                                 \
            return cPolicySettingsBase::CopyFields(self.m_policy,                                 \
                                                   reinterpret_cast<const cPolicySettingsBase&>(src)); \
        });                                                                                       \
    }                                                                                             \
    inline void T::ClearRecord(T&) {}                                                             \
    inline const ::tessel::RecordTable T::kTable = ::tessel::MakeTable<T>();

// Offsets are asserted at the use site:
//   #define TS_RECORD T
//   TS_ASSERT_LAYOUT(T)
//   #undef TS_RECORD
