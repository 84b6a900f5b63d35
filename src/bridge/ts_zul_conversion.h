#pragma once
// Lock and mandatory flags of the product's records and the leaf walker that finds every leaf
// field under a member. A record based on the settings base (serid 0x600) holds a locked set
// and a mandatory set of 128 bits; a field's bit is its position in the record's flattened
// field list. Descriptors of the records come from the host: first the Tessel root object,
// then the newer framework's meta-info provider that the root's service locator gives.
#include <cstdint>
#include <vector>

#include "bridge/tessel/record.h"
#include "zul/host_interfaces.h"

namespace ts_zul {

// Serids at which the leaf walk stops: the settings base, which holds the bitmaps, and 0x9bbb2d86.
inline constexpr std::uint32_t kSettingsBaseSerId = 0x600;
inline constexpr std::uint32_t kLeafWalkStopSerId = 0x9bbb2d86u;
inline constexpr std::uint32_t kProfileDataSerId = 0x160a00;
// Positions that have a bit; a field at 128 or beyond has none.
inline constexpr std::uint32_t kFlagBits = 128;

// The reference a caller builds to a field of a profile's data record. The provider slot
// belongs to the caller: empty at first, filled by the leaf walker on its first need and reused
// by every later call with the same slot; the caller releases what it holds (see
// MetaInfoProviderSlot).
struct ProfileFieldRef {
    zul::SerializableObject* record = nullptr;
    std::int32_t offset = 0;
    zul::IMetaInfoProvider** provider = nullptr;
};

// Holds the provider reference of a ProfileFieldRef and releases it.
class MetaInfoProviderSlot {
public:
    MetaInfoProviderSlot() = default;
    MetaInfoProviderSlot(const MetaInfoProviderSlot&) = delete;
    MetaInfoProviderSlot& operator=(const MetaInfoProviderSlot&) = delete;
    ~MetaInfoProviderSlot() {
        if (m_provider) m_provider->Release();
    }
    zul::IMetaInfoProvider** slot() { return &m_provider; }
    zul::IMetaInfoProvider* get() const { return m_provider; }

private:
    zul::IMetaInfoProvider* m_provider = nullptr;
};

// Byte offsets of the leaf fields of the structure serid that lie wholly inside [start, end),
// in walking order, nested structures expanded in place. Throws zul::CheckResultFailedException
// when a descriptor is needed and cannot be found.
std::vector<std::uint32_t> GetLeafFields(const ProfileFieldRef& context, std::uint32_t serid, std::uint64_t start,
                                         std::uint64_t end);
// The flat form for records without nested structures: every field record is a candidate.
std::vector<std::uint32_t> GetFlatLeafFields(const ProfileFieldRef& context, std::uint32_t serid,
                                             std::uint64_t start, std::uint64_t end);

// The position walk: true when a field record of serid (at base offset inside record) starts at
// field; counter then holds its position.
bool GetPolicyFieldIndex(const zul::SerializableObject* record, std::uint32_t serid, const void* field,
                         std::uint32_t& counter, std::uint64_t baseOffset);

// A field that is not found, sits at position 128 or beyond, or belongs to a record that is not
// based on the settings base reads false and is never written.
bool IsFieldLocked(const zul::SerializableObject* record, const void* field);
bool IsFieldMandatory(const zul::SerializableObject* record, const void* field);
void SetFieldLocked(zul::SerializableObject* record, const void* field, bool value);
void SetFieldMandatory(zul::SerializableObject* record, const void* field, bool value);

// Both bits of one field, its position looked up once: what IsFieldMandatory and IsFieldLocked
// read, and what SetFieldMandatory and then SetFieldLocked write.
struct FieldPolicyFlags {
    bool mandatory;
    bool locked;
};
FieldPolicyFlags GetFieldFlags(const zul::SerializableObject* record, const void* field);
void SetFieldFlags(zul::SerializableObject* record, const void* field, bool mandatory, bool locked);

template <class T>
bool IsFieldLocked(const tessel::RecordApi<T>& record, const void* field) {
    return IsFieldLocked(record.object(), field);
}
template <class T>
bool IsFieldMandatory(const tessel::RecordApi<T>& record, const void* field) {
    return IsFieldMandatory(record.object(), field);
}
template <class T>
void SetFieldLocked(tessel::RecordApi<T>& record, const void* field, bool value) {
    SetFieldLocked(record.object(), field, value);
}
template <class T>
void SetFieldMandatory(tessel::RecordApi<T>& record, const void* field, bool value) {
    SetFieldMandatory(record.object(), field, value);
}

// Both bits of every leaf field in the four bytes at the reference's offset of the profile's
// data record (serid 0x160a00): mandatory first, then locked.
void SetProfileFieldPolicyFlags(const ProfileFieldRef& field, bool mandatory, bool locked);

}  // namespace ts_zul
