#pragma once
// The lock and mandatory bits of product fields, read beside a field's value and written after it:
// the one way every converter moves a field together with its two policy bits.
//
//   WriteField(settings, settings.m_bUseZenvik, ToWord(in.useZenvik.value), in.useZenvik);
//   out.useZenvik = ReadFlagged(settings, settings.m_bUseZenvik, settings.m_bUseZenvik != 0);
#include <cstddef>
#include <utility>

#include "bridge/tessel/records.h"
#include "bridge/ts_zul_conversion.h"
#include "schema/schema_support.h"

namespace pex_settings_compatibility {

// Sets the mandatory and then the locked bit of every leaf field of record that lies inside the
// size bytes at field, walking the record by its own type. A record not based on the settings
// base, or a field without a position, keeps its bits. The form with a provider slot shares one
// descriptor-provider reference over many fields.
void SetProductFieldFlags(zul::SerializableObject* record, const void* field, std::size_t size, bool mandatory,
                          bool locked);
void SetProductFieldFlags(zul::SerializableObject* record, const void* field, std::size_t size, bool mandatory,
                          bool locked, ts_zul::MetaInfoProviderSlot& provider);

// The mandatory and locked bits of the field (of its first leaf for a pair or a nested record).
template <class T>
PolicyValue<SchemaValueOf<T>> ReadFlagged(const zul::SerializableObject* record, const void* field, T value) {
    const ts_zul::FieldPolicyFlags flags = ts_zul::GetFieldFlags(record, field);
    return PolicyValue<SchemaValueOf<T>>{std::move(value), flags.mandatory, flags.locked};
}
template <class R, class F, class T>
PolicyValue<SchemaValueOf<T>> ReadFlagged(const tessel::RecordApi<R>& record, const F& field, T value) {
    return ReadFlagged(record.object(), &field, std::move(value));
}

// The flags of the field given to a policy value whose value is already set.
template <class R, class F, class T>
void TakeFlags(PolicyValue<T>& target, const tessel::RecordApi<R>& record, const F& field) {
    const ts_zul::FieldPolicyFlags flags = ts_zul::GetFieldFlags(record.object(), &field);
    target.mandatory = flags.mandatory;
    target.locked = flags.locked;
}

// Sets the flags of the field's bytes from a policy value (its value is not read).
template <class R, class F, class T>
void SetFlags(tessel::RecordApi<R>& record, const F& field, const PolicyValue<T>& flagsFrom) {
    SetProductFieldFlags(record.object(), &field, sizeof(F), flagsFrom.mandatory, flagsFrom.locked);
}

// The value first, then the flags of the field's bytes.
template <class R, class F, class V, class T>
void WriteField(tessel::RecordApi<R>& record, F& field, V value, const PolicyValue<T>& flagsFrom) {
    field = static_cast<F>(value);
    SetFlags(record, field, flagsFrom);
}

// Writes fields of one record like WriteField, the leaf lookups of all of them sharing one
// descriptor-provider reference, taken on first need and released with the writer.
class ProductFieldWriter {
public:
    template <class R>
    explicit ProductFieldWriter(tessel::RecordApi<R>& record) : m_record(record.object()) {}
    ProductFieldWriter(const ProductFieldWriter&) = delete;
    ProductFieldWriter& operator=(const ProductFieldWriter&) = delete;

    template <class F, class V, class T>
    void Write(F& field, V&& value, const PolicyValue<T>& flags) {
        field = std::forward<V>(value);
        SetProductFieldFlags(m_record, &field, sizeof(F), flags.mandatory, flags.locked, m_provider);
    }
    // The flags alone, for a field whose value is already written.
    template <class F, class T>
    void Flags(const F& field, const PolicyValue<T>& flags) {
        SetProductFieldFlags(m_record, &field, sizeof(F), flags.mandatory, flags.locked, m_provider);
    }

private:
    zul::SerializableObject* m_record;
    ts_zul::MetaInfoProviderSlot m_provider;
};

}  // namespace pex_settings_compatibility
