// Makes every record of one definition file (see bridge/tessel/record_definition.h). Define
// TS_RECORDS_FILE (the file, as an include path) and TS_RECORDS_GROUP (a name for its registry)
// and include this header at global scope; it reads the file once per product:
//   the structs; their field copies; their layout asserts; their tables; their descriptors in
//   tessel::descriptors (kFields_T, kDescriptor_T); and the group's registry
//   tessel::registry::k<Group>Types (every record) and tessel::descriptors::k<Group>Descriptors
//   (the described ones).
// No include guard: it is meant to be included once per definition file.
#include <cstddef>
#include <cstdint>

#include "bridge/tessel/record_definition.h"
#include "bridge/tessel/record_descriptors.h"

#if !defined(TS_RECORDS_FILE) || !defined(TS_RECORDS_GROUP)
#error "define TS_RECORDS_FILE and TS_RECORDS_GROUP before including define_records.h"
#endif

#define TS_DR_CAT3_(a, b, c) a##b##c
#define TS_DR_CAT3(a, b, c) TS_DR_CAT3_(a, b, c)

// The structs.
#define TS_RECORD(T, SERID, SIZE, DESCRIBED)   \
    struct T : ::tessel::RecordApi<T> {        \
        using BaseRecord = void;               \
        TS_RECORD_COMMON(T, SERID)             \
        T() : m_header(&kTable) {}             \
        zul::SerializableObject m_header;
#define TS_RECORD_ON(T, SERID, SIZE, DESCRIBED, BASE, MEMBER)   \
    struct T : ::tessel::RecordApi<T> {                         \
        using BaseRecord = BASE;                                \
        TS_RECORD_COMMON(T, SERID)                              \
        static BASE& BasePart(T& self) { return self.MEMBER; }  \
        T() { object()->m_table = &kTable; }                    \
        BASE MEMBER;
#define TS_FIELD(NAME, TYPE, OFFSET, FLAGS, ...) TYPE NAME{__VA_ARGS__};
#define TS_PAD(NAME, OFFSET, WIDTH) std::uint8_t NAME[WIDTH];
#define TS_EXTRA(...) __VA_ARGS__
#define TS_END(T) \
    }             \
    ;
#include TS_RECORDS_FILE
#include "bridge/tessel/undef_record_macros.h"

// Field copies: every member, the first failure is the result.
#define TS_RECORD(T, SERID, SIZE, DESCRIBED)                                              \
    inline tERROR T::CopyFields(T& self, const T& src) {                                  \
        return ::tessel::CopyRecord(self, src, [&](::tessel::FirstFailure& failure) {     \
            (void)failure;
#define TS_RECORD_ON(T, SERID, SIZE, DESCRIBED, BASE, MEMBER) \
    TS_RECORD(T, SERID, SIZE, DESCRIBED)                      \
    failure(BASE::CopyFields(self.MEMBER, src.MEMBER));
#define TS_FIELD(NAME, TYPE, OFFSET, FLAGS, ...) failure(::tessel::CopyField(self.NAME, src.NAME));
#define TS_PAD(NAME, OFFSET, WIDTH)
#define TS_EXTRA(...)
#define TS_END(T) \
    });           \
    }
#include TS_RECORDS_FILE
#include "bridge/tessel/undef_record_macros.h"

// Whether each record may move as its bytes (tessel::Relocatable): when its base and every
// member may, and it has no hand-written members (TS_EXTRA may hold a pointer into the record's
// own tree, such as a child's pointer to its parent, which a byte move would leave behind).
#define TS_RECORD(T, SERID, SIZE, DESCRIBED) \
    template <>                              \
    struct tessel::Relocatable<T> : std::bool_constant<(true
#define TS_RECORD_ON(T, SERID, SIZE, DESCRIBED, BASE, MEMBER) \
    template <>                                               \
    struct tessel::Relocatable<T> : std::bool_constant<(::tessel::kRelocatable<BASE>
#define TS_FIELD(NAME, TYPE, OFFSET, FLAGS, ...) &&::tessel::kRelocatable<TYPE>
#define TS_PAD(...)
#define TS_EXTRA(...) &&false
#define TS_END(T) \
    )> {};
#include TS_RECORDS_FILE
#include "bridge/tessel/undef_record_macros.h"

// Tables, fixed at compile time.
#define TS_RECORD(T, SERID, SIZE, DESCRIBED) inline constinit const ::tessel::RecordTable T::kTable = ::tessel::MakeTable<T>();
#define TS_RECORD_ON(T, SERID, SIZE, DESCRIBED, BASE, MEMBER) TS_RECORD(T, SERID, SIZE, DESCRIBED)
#define TS_FIELD(...)
#define TS_PAD(...)
#define TS_EXTRA(...)
#define TS_END(T)
#include TS_RECORDS_FILE
#include "bridge/tessel/undef_record_macros.h"

// Sizes and offsets, as the definition gives them.
namespace tessel::layout_checks {
#define TS_RECORD(T, SERID, SIZE, DESCRIBED) \
    struct T {                               \
        using R = ::T;                       \
        static_assert(sizeof(R) == (SIZE), "size of " #T);
#define TS_RECORD_ON(T, SERID, SIZE, DESCRIBED, BASE, MEMBER) \
    TS_RECORD(T, SERID, SIZE, DESCRIBED)                      \
    static_assert(offsetof(R, MEMBER) == 0, "base of " #T);
#define TS_FIELD(NAME, TYPE, OFFSET, FLAGS, ...) static_assert(offsetof(R, NAME) == (OFFSET), "offset of " #NAME);
#define TS_PAD(NAME, OFFSET, WIDTH) static_assert(offsetof(R, NAME) == (OFFSET), "offset of " #NAME);
#define TS_EXTRA(...)
#define TS_END(T) \
    }             \
    ;
#include TS_RECORDS_FILE
#include "bridge/tessel/undef_record_macros.h"
}  // namespace tessel::layout_checks

// Descriptors; the asserts above prove the offsets they carry.
namespace tessel::descriptors {
#define TS_RECORD(T, SERID, SIZE, DESCRIBED) inline constexpr zul::FieldDescriptor kFields_##T[] = {
#define TS_RECORD_ON(T, SERID, SIZE, DESCRIBED, BASE, MEMBER) \
    TS_RECORD(T, SERID, SIZE, DESCRIBED)::tessel::descriptors::BaseEntry<BASE>(0),
#define TS_FIELD(NAME, TYPE, OFFSET, FLAGS, ...) ::tessel::descriptors::Field<TYPE>(#NAME, (OFFSET), (FLAGS)),
#define TS_PAD(...)
#define TS_EXTRA(...)
#define TS_END(T)       \
    zul::kEndField}     \
    ;                   \
    inline constexpr zul::StructDescriptor kDescriptor_##T{::T::kSerId, #T, sizeof(::T), kFields_##T, nullptr};
#include TS_RECORDS_FILE
#include "bridge/tessel/undef_record_macros.h"

// The group's described records.
#define TS_DR_DESCRIBED_true(T) &kDescriptor_##T,
#define TS_DR_DESCRIBED_false(T)
inline constexpr const zul::StructDescriptor* TS_DR_CAT3(k, TS_RECORDS_GROUP, Descriptors)[] = {
#define TS_RECORD(T, SERID, SIZE, DESCRIBED) TS_DR_DESCRIBED_##DESCRIBED(T)
#define TS_RECORD_ON(T, SERID, SIZE, DESCRIBED, BASE, MEMBER) TS_DR_DESCRIBED_##DESCRIBED(T)
#define TS_FIELD(...)
#define TS_PAD(...)
#define TS_EXTRA(...)
#define TS_END(T)
#include TS_RECORDS_FILE
#include "bridge/tessel/undef_record_macros.h"
};
#undef TS_DR_DESCRIBED_true
#undef TS_DR_DESCRIBED_false
}  // namespace tessel::descriptors

// The group's record types, for a root object's registry.
namespace tessel::registry {
inline constexpr ::tessel::RecordType TS_DR_CAT3(k, TS_RECORDS_GROUP, Types)[] = {
#define TS_RECORD(T, SERID, SIZE, DESCRIBED) ::tessel::RecordOps<::T>::Type(),
#define TS_RECORD_ON(T, SERID, SIZE, DESCRIBED, BASE, MEMBER) TS_RECORD(T, SERID, SIZE, DESCRIBED)
#define TS_FIELD(...)
#define TS_PAD(...)
#define TS_EXTRA(...)
#define TS_END(T)
#include TS_RECORDS_FILE
#include "bridge/tessel/undef_record_macros.h"
};
}  // namespace tessel::registry

#undef TS_DR_CAT3
#undef TS_DR_CAT3_
#undef TS_RECORDS_FILE
#undef TS_RECORDS_GROUP
