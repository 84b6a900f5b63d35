#pragma once
// The catalogue of the task manager's record types that the library defines, laid out byte for
// byte as the host exchanges them. Members come from bridge/tessel/tessel_records.def.h; the
// assignment and clearing rules of each type are here.
#include <cstddef>
#include <cstdint>

#include "bridge/tessel/record.h"
#include "bridge/tessel/zul_schedule.h"

namespace tessel {
// Field flags the record descriptions use.
inline constexpr std::uint32_t kNoPosition = 0x800;
inline constexpr std::uint32_t kOpaque = 0x4000;

// Serids of the catalogue.
namespace serid {
inline constexpr std::uint32_t PolicySettingsBase = 0x600;
inline constexpr std::uint32_t TmProfileData = 0x160a00;
inline constexpr std::uint32_t TmRecordNode = 0x160b00;
inline constexpr std::uint32_t ProfileBase = 0x160c00;
inline constexpr std::uint32_t TmProfile = 0x160d00;
inline constexpr std::uint32_t TmProfileTree = 0x160e00;
inline constexpr std::uint32_t TmSchedule = 0xe2b80200u;
inline constexpr std::uint32_t Record161400 = 0x161400;
inline constexpr std::uint32_t Record161700 = 0x161700;
inline constexpr std::uint32_t Record161800 = 0x161800;
inline constexpr std::uint32_t Record161900 = 0x161900;
inline constexpr std::uint32_t Record161A00 = 0x161a00;
inline constexpr std::uint32_t TmChildProfiles = 0x161000;
inline constexpr std::uint32_t Record160600 = 0x160600;
inline constexpr std::uint32_t ZulScheduleWrapper = 0x6444d279u;
}  // namespace serid
}  // namespace tessel

#include "bridge/tessel/tessel_records.def.h"

// Declares the parts every catalogue type has.
#define TS_RECORD_COMMON(T, SERID)                                                              \
    static constexpr std::uint32_t kSerId = (SERID);                                            \
    static const ::tessel::RecordTable kTable;                                                  \
    static tERROR CopyFields(T& self, const T& src);                                            \
    static tERROR AssignRecord(T& self, const ::tessel::SO& src, bool strict, bool skipCopy);   \
    static void ClearRecord(T& self);                                                           \
    /* Copies the fields as Assign does; the new record has reference count 1. A copy that */   \
    /* cannot be completed is left partial: use Assign where the result matters. */             \
    T(const T& other) : T() { CopyFields(*this, other); }                                       \
    T& operator=(const T&) = delete;

#define TS_MEMBERS(T) TS_FIELDS_##T(TS_DECLARE_FIELD, TS_DECLARE_PAD, TS_DECLARE_BASE)

// A record type without a base: its own header, then the members of its definition list.
#define TS_DECLARE_PLAIN_RECORD(T, SERID)                           \
    struct T : ::tessel::RecordApi<T> {                             \
        TS_RECORD_COMMON(T, SERID)                                  \
        static bool IsBasedOnSerId(std::uint32_t) { return false; } \
        T() : m_header(&kTable) {}                                  \
                                                                    \
        zul::SerializableObject m_header;                           \
        TS_MEMBERS(T)                                               \
    };

// Assign of a type without a base: a source of the type is copied, any other is refused.
#define TS_DEFINE_PLAIN_ASSIGN(SPECIFIER, T)                                                         \
    SPECIFIER tERROR T::AssignRecord(T& self, const ::tessel::SO& src, bool strict, bool skipCopy) { \
        return ::tessel::AssignByRules(self, src, strict, skipCopy,                                  \
                                       []() -> tERROR { return ::tessel::errOBJECT_INCOMPATIBLE; }); \
    }

// The field copy of T from its definition list (SPECIFIER: inline in headers, empty in sources);
// every member is copied, the first failure is the result.
#define TS_DEFINE_RECORD_COPY(SPECIFIER, T)                                                \
    SPECIFIER tERROR T::CopyFields(T& self, const T& src) {                                \
        ::tessel::FirstFailure failure;                                                    \
        TS_FIELDS_##T(TS_COPY_FIELD, TS_COPY_NOTHING, TS_COPY_BASE) return failure.result; \
    }

TS_DECLARE_PLAIN_RECORD(cPolicySettingsBase, tessel::serid::PolicySettingsBase)

TS_DECLARE_PLAIN_RECORD(cTmSchedule, tessel::serid::TmSchedule)

TS_DECLARE_PLAIN_RECORD(cProfileBase, tessel::serid::ProfileBase)

TS_DECLARE_PLAIN_RECORD(cTmRecord161A00, tessel::serid::Record161A00)

TS_DECLARE_PLAIN_RECORD(cTmRecord161800, tessel::serid::Record161800)

TS_DECLARE_PLAIN_RECORD(cTmRecord161900, tessel::serid::Record161900)

struct cTmRecord161700 : tessel::RecordApi<cTmRecord161700> {
    TS_RECORD_COMMON(cTmRecord161700, tessel::serid::Record161700)
    static bool IsBasedOnSerId(std::uint32_t id) { return id == tessel::serid::PolicySettingsBase; }
    cTmRecord161700() { object()->m_table = &kTable; }

    TS_MEMBERS(cTmRecord161700)
};

TS_DECLARE_PLAIN_RECORD(cTmRecord161400, tessel::serid::Record161400)

TS_DECLARE_PLAIN_RECORD(cTmRecord160600, tessel::serid::Record160600)

TS_DECLARE_PLAIN_RECORD(cTmZulScheduleWrapper, tessel::serid::ZulScheduleWrapper)

struct cTmProfileData : tessel::RecordApi<cTmProfileData> {
    TS_RECORD_COMMON(cTmProfileData, tessel::serid::TmProfileData)
    static bool IsBasedOnSerId(std::uint32_t id) { return id == tessel::serid::PolicySettingsBase; }
    cTmProfileData() : cTmProfileData(0) {}
    explicit cTmProfileData(std::uint32_t flags) {
        object()->m_table = &kTable;
        m_mask = flags;
    }

    // The profile's settings record, of whatever type the profile holds.
    zul::SerializableObject* settings() const { return m_settings.get(); }

    TS_MEMBERS(cTmProfileData)
};

struct cTmRecordNode : tessel::RecordApi<cTmRecordNode> {
    TS_RECORD_COMMON(cTmRecordNode, tessel::serid::TmRecordNode)
    static bool IsBasedOnSerId(std::uint32_t id) {
        return id == tessel::serid::TmProfileData || id == tessel::serid::PolicySettingsBase;
    }
    cTmRecordNode() { object()->m_table = &kTable; }

    TS_MEMBERS(cTmRecordNode)
};

struct cTmProfile : tessel::RecordApi<cTmProfile> {
    TS_RECORD_COMMON(cTmProfile, tessel::serid::TmProfile)
    static bool IsBasedOnSerId(std::uint32_t id) { return id == tessel::serid::ProfileBase; }
    cTmProfile() : cTmProfile(0) {}
    explicit cTmProfile(std::uint32_t flags);

    TS_MEMBERS(cTmProfile)
};

TS_DECLARE_PLAIN_RECORD(cTmChildProfiles, tessel::serid::TmChildProfiles)

struct cTmProfileTree : tessel::RecordApi<cTmProfileTree> {
    TS_RECORD_COMMON(cTmProfileTree, tessel::serid::TmProfileTree)
    static bool IsBasedOnSerId(std::uint32_t id) {
        return id == tessel::serid::TmProfile || id == tessel::serid::ProfileBase;
    }
    cTmProfileTree() : cTmProfileTree(0) {}
    explicit cTmProfileTree(std::uint32_t flags) : m_profile(flags) { object()->m_table = &kTable; }

    // Options bit 0: the tree itself is a candidate. Its direct children come before any
    // grandchild. A null or empty name matches every profile.
    cTmProfileTree* FindProfile(const char* name, std::uint32_t options);
    // The direct children as trees; a child that is not a tree is skipped by the callers.
    std::uint32_t ChildCount() const { return m_childProfiles.m_children.size(); }
    cTmProfileTree* Child(std::uint32_t index) const;
    // Appends an empty child tree (a record made by the root object); null when that fails.
    cTmProfileTree* AddChild();

    TS_MEMBERS(cTmProfileTree)
};

namespace tessel {

// Every record type of the catalogue, for the root object's registry.
const RecordType* CatalogueRecordTypes(std::size_t& count);

// Assign of a record based on the settings base: a source of the type copies every field;
// another source based on the settings base gives only the two bitmaps.
template <class T>
tERROR AssignWithBitmapFallback(T& self, const SO& src, bool strict, bool skipCopy, cPolicySettingsBase& ownPolicy) {
    return AssignByRules(self, src, strict, skipCopy, [&]() -> tERROR {
        if (!src.isBasedOn(serid::PolicySettingsBase)) return errOBJECT_INCOMPATIBLE;
        if (skipCopy) return errOK;
        return cPolicySettingsBase::CopyFields(ownPolicy, reinterpret_cast<const cPolicySettingsBase&>(src));
    });
}

}  // namespace tessel

// Sizes and offsets fixed by the exchange with the host.
static_assert(sizeof(cPolicySettingsBase) == 48);
static_assert(sizeof(cTmSchedule) == 152);
static_assert(sizeof(cProfileBase) == 120);
static_assert(sizeof(cTmRecord161A00) == 48);
static_assert(sizeof(cTmRecord161800) == 40);
static_assert(sizeof(cTmRecord161900) == 32);
static_assert(sizeof(cTmRecord161700) == 80);
static_assert(sizeof(cTmRecord161400) == 120);
static_assert(sizeof(cTmRecord160600) == 88);
static_assert(sizeof(cTmZulScheduleWrapper) == 240);
static_assert(sizeof(cTmProfileData) == 704);
static_assert(sizeof(cTmRecordNode) == 752);
static_assert(sizeof(cTmProfile) == 904);
static_assert(sizeof(cTmChildProfiles) == 32);
static_assert(sizeof(cTmProfileTree) == 952);

#define TS_ASSERT_LAYOUT(T) TS_FIELDS_##T(TS_ASSERT_FIELD, TS_ASSERT_PAD, TS_ASSERT_BASE)
#define TS_RECORD cPolicySettingsBase
TS_ASSERT_LAYOUT(cPolicySettingsBase)
#undef TS_RECORD
#define TS_RECORD cTmSchedule
TS_ASSERT_LAYOUT(cTmSchedule)
#undef TS_RECORD
#define TS_RECORD cProfileBase
TS_ASSERT_LAYOUT(cProfileBase)
#undef TS_RECORD
#define TS_RECORD cTmRecord161A00
TS_ASSERT_LAYOUT(cTmRecord161A00)
#undef TS_RECORD
#define TS_RECORD cTmRecord161800
TS_ASSERT_LAYOUT(cTmRecord161800)
#undef TS_RECORD
#define TS_RECORD cTmRecord161900
TS_ASSERT_LAYOUT(cTmRecord161900)
#undef TS_RECORD
#define TS_RECORD cTmRecord161700
TS_ASSERT_LAYOUT(cTmRecord161700)
#undef TS_RECORD
#define TS_RECORD cTmRecord161400
TS_ASSERT_LAYOUT(cTmRecord161400)
#undef TS_RECORD
#define TS_RECORD cTmRecord160600
TS_ASSERT_LAYOUT(cTmRecord160600)
#undef TS_RECORD
#define TS_RECORD cTmZulScheduleWrapper
TS_ASSERT_LAYOUT(cTmZulScheduleWrapper)
#undef TS_RECORD
#define TS_RECORD cTmProfileData
TS_ASSERT_LAYOUT(cTmProfileData)
#undef TS_RECORD
#define TS_RECORD cTmRecordNode
TS_ASSERT_LAYOUT(cTmRecordNode)
#undef TS_RECORD
#define TS_RECORD cTmProfile
TS_ASSERT_LAYOUT(cTmProfile)
#undef TS_RECORD
#define TS_RECORD cTmChildProfiles
TS_ASSERT_LAYOUT(cTmChildProfiles)
#undef TS_RECORD
#define TS_RECORD cTmProfileTree
TS_ASSERT_LAYOUT(cTmProfileTree)
#undef TS_RECORD
