#pragma once
// A converter's one-to-one fields as data: each row names the compatible member, the product
// member it maps and how the value crosses (the row's kind), and one read and one apply run the
// rows in order. Both directions come from the same rows, so they cannot drift apart, and the
// rows can be laid beside the kind's field table. The apply writes in row order, so which flags
// a product word shared by several rows ends with is the last row's. Fields with real logic
// (lists, trees, merges, secrets, presets, checks) stay code beside the rows.
//
//   constexpr FieldRows kRows{
//       ProfileEnabledRow{&Settings::enabled},
//       SwitchByteRow{&Settings::enableVirtualKeyboard, &Record::m_enableVirtualKeyboard},
//       CopyRow{&Settings::usbDeviceAuthorizationTimeout, &Record::m_usbTimeout},
//   };
//   ReadRows(kRows, ProfileFields(data, record), out);        // GetSettings
//   ApplyRows(kRows, in, ProfileFieldsToWrite(data, record));  // ApplySettings
//
// A row kind is a small literal type with Read(from, out) and Apply(in, to); the kinds every
// family shares are below, and a family may define its own beside its converter.
#include <cstddef>
#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "bridge/enum_conversion.h"
#include "bridge/tessel/records.h"
#include "converters/common/field_flags.h"
#include "converters/common/product_text.h"
#include "converters/common/product_words.h"
#include "converters/common/profile_data_fields.h"
#include "schema/schema_support.h"

namespace pex_settings_compatibility {

// ---- Where rows read from and write to -----------------------------------------------------

// The profile's data (for rows of the profile's own fields; null when the rows have none), the
// settings record whose bits the fields carry, and the part of it (the record itself, or a
// nested member) whose members the rows name.
template <class R, class P>
struct RowsSource {
    const cTmProfileData* data;
    const R& record;
    const P& part;

    // The value with the mandatory and locked bits of the field (of its first leaf for a pair).
    template <class F, class T>
    PolicyValue<T> Flagged(const F& field, T value) const {
        const ts_zul::FieldPolicyFlags flags = ts_zul::GetFieldFlags(record.object(), &field);
        return PolicyValue<T>{std::move(value), flags.mandatory, flags.locked};
    }
};

// The same for an apply. The flag writes of one apply share one descriptor-provider reference.
template <class R, class P>
class RowsTarget {
public:
    RowsTarget(cTmProfileData* data, R& record, P& part) : data(data), record(record), part(part), m_writer(record) {}
    RowsTarget(const RowsTarget&) = delete;
    RowsTarget& operator=(const RowsTarget&) = delete;

    // The value first, then the flags of the field's bytes.
    template <class F, class V, class T>
    void Write(F& field, const V& value, const PolicyValue<T>& flags) {
        m_writer.Write(field, static_cast<F>(value), flags);
    }
    // The flags of the field's bytes alone, for a field whose value is already written.
    template <class F, class T>
    void Flags(const F& field, const PolicyValue<T>& flags) {
        m_writer.Flags(field, flags);
    }

    cTmProfileData* data;
    R& record;
    P& part;

private:
    ProductFieldWriter m_writer;
};

template <class R>
RowsSource<R, R> RecordFields(const R& record) {
    return {nullptr, record, record};
}
template <class R>
RowsSource<R, R> ProfileFields(const cTmProfileData& data, const R& record) {
    return {&data, record, record};
}
// For a kind whose settings record is not used: rows of the profile's own fields alone.
inline RowsSource<cTmProfileData, cTmProfileData> ProfileDataFields(const cTmProfileData& data) {
    return {&data, data, data};
}
template <class R>
RowsTarget<R, R> RecordFieldsToWrite(R& record) {
    return {nullptr, record, record};
}
template <class R>
RowsTarget<R, R> ProfileFieldsToWrite(cTmProfileData& data, R& record) {
    return {&data, record, record};
}
inline RowsTarget<cTmProfileData, cTmProfileData> ProfileDataFieldsToWrite(cTmProfileData& data) {
    return {&data, data, data};
}

// ---- The rows of one converter, and the two runs over them ---------------------------------

template <class... Rows>
struct FieldRows {
    constexpr explicit FieldRows(Rows... rows) : rows(rows...) {}
    std::tuple<Rows...> rows;
};

// Every row read into out, in order.
template <class Source, class C, class... Rows>
void ReadRows(const FieldRows<Rows...>& rows, const Source& from, C& out) {
    std::apply([&](const auto&... row) { (row.Read(from, out), ...); }, rows.rows);
}
// Every row written from in, in order.
template <class Target, class C, class... Rows>
void ApplyRows(const FieldRows<Rows...>& rows, const C& in, Target&& to) {
    std::apply([&](const auto&... row) { (row.Apply(in, to), ...); }, rows.rows);
}

namespace field_rows_detail {

template <class M>
struct Member;
template <class C, class T>
struct Member<T C::*> {
    using Class = C;
    using Type = T;
};

template <class T>
struct PolicyValueType {
    static constexpr bool kIs = false;
};
template <class T>
struct PolicyValueType<PolicyValue<T>> {
    static constexpr bool kIs = true;
    using Value = T;
};

// The value type of a compatible member, which must be a PolicyValue.
template <class CM>
using CompatValue = typename PolicyValueType<typename Member<CM>::Type>::Value;
template <class PM>
using ProductType = typename Member<PM>::Type;

template <class CM>
constexpr bool kIsPolicyValue = PolicyValueType<typename Member<CM>::Type>::kIs;

}  // namespace field_rows_detail

// ---- The row kinds every family shares -----------------------------------------------------

// The value copied as it is both ways: the product member has the compatible value's type. A
// text (or a list of texts) with a zero character is refused, naming the product member.
template <class CM, class PM>
struct CopyRow {
    static_assert(field_rows_detail::kIsPolicyValue<CM>, "a compatible member of a row is a PolicyValue");
    static_assert(std::is_same_v<field_rows_detail::CompatValue<CM>,
                                 SchemaValueOf<field_rows_detail::ProductType<PM>>>,
                  "a copied field has the compatible value's type; a number of another width is a NumberRow");
    CM compat;
    PM product;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& field = from.part.*product;
        out.*compat = from.Flagged(field, field);
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        auto& field = to.part.*product;
        using Value = std::remove_cvref_t<decltype(field)>;
        if constexpr (std::is_same_v<Value, zul::string16_t> || std::is_same_v<Value, zul::string8_t>) {
            RequireWholeText((in.*compat).value, TextField(to.record, &field));
        } else if constexpr (std::is_same_v<Value, zul::types::vector_t<zul::string16_t>> ||
                             std::is_same_v<Value, zul::types::vector_t<zul::string8_t>>) {
            RequireWholeTexts((in.*compat).value, TextField(to.record, &field));
        }
        to.Write(field, (in.*compat).value, in.*compat);
    }
};

// A number stored in a product member of another integer type, converted both ways.
template <class CM, class PM>
struct NumberRow {
    static_assert(field_rows_detail::kIsPolicyValue<CM>, "a compatible member of a row is a PolicyValue");
    static_assert(std::is_integral_v<field_rows_detail::CompatValue<CM>> &&
                      std::is_integral_v<field_rows_detail::ProductType<PM>>,
                  "a number row maps an integer to an integer");
    CM compat;
    PM product;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& field = from.part.*product;
        out.*compat = from.Flagged(field, static_cast<field_rows_detail::CompatValue<CM>>(field));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        to.Write(to.part.*product, (in.*compat).value, in.*compat);
    }
};

// A plain switch: a product byte or word read as on when not 0, written as 1 or 0.
template <class CM, class PM>
struct SwitchRow {
    static_assert(std::is_same_v<typename field_rows_detail::Member<CM>::Type, PolicyValue<bool_t>>,
                  "a switch row maps a compatible boolean");
    static_assert(std::is_same_v<field_rows_detail::ProductType<PM>, std::uint8_t> ||
                      std::is_same_v<field_rows_detail::ProductType<PM>, std::uint32_t>,
                  "a switch is stored in a product byte or word");
    CM compat;
    PM product;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& field = from.part.*product;
        out.*compat = from.Flagged(field, static_cast<bool_t>(field != 0));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        const bool on = static_cast<bool>((in.*compat).value);
        to.Write(to.part.*product, on ? 1u : 0u, in.*compat);
    }
};

// A switch byte copied as stored both ways (a stored 2 reads as on and is written back as 2).
template <class CM, class PM>
struct StoredByteRow {
    static_assert(std::is_same_v<typename field_rows_detail::Member<CM>::Type, PolicyValue<bool_t>>,
                  "a stored byte row maps a compatible boolean");
    static_assert(std::is_same_v<field_rows_detail::ProductType<PM>, std::uint8_t>, "a stored byte is a byte");
    CM compat;
    PM product;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& field = from.part.*product;
        out.*compat = from.Flagged(field, bool_t::FromByte(field));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        to.Write(to.part.*product, (in.*compat).value.Byte(), in.*compat);
    }
};

// A compatible boolean that is a bit of a product flags word; the word's other bits are kept and
// the word takes the row's flags.
template <class CM, class PM>
struct BitRow {
    static_assert(std::is_same_v<typename field_rows_detail::Member<CM>::Type, PolicyValue<bool_t>>,
                  "a bit row maps a compatible boolean");
    static_assert(std::is_unsigned_v<field_rows_detail::ProductType<PM>>, "a bit lies in an unsigned word");
    CM compat;
    PM product;
    field_rows_detail::ProductType<PM> bit;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& word = from.part.*product;
        out.*compat = from.Flagged(word, static_cast<bool_t>((word & bit) != 0));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        auto& word = to.part.*product;
        const bool on = static_cast<bool>((in.*compat).value);
        to.Write(word, on ? (word | bit) : (word & ~bit), in.*compat);
    }
};

// An enumeration (or a product code) converted through a rule table, both ways. The table's
// first column is the product's side; a product member of another integer type than that column
// is converted to it.
template <class CM, class PM, class First, std::size_t N>
struct EnumRow {
    static_assert(field_rows_detail::kIsPolicyValue<CM>, "a compatible member of a row is a PolicyValue");
    CM compat;
    PM product;
    const ConversionRule<First, field_rows_detail::CompatValue<CM>> (&rules)[N];

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& field = from.part.*product;
        out.*compat = from.Flagged(field, ConvertEnum(rules, static_cast<First>(field)));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        to.Write(to.part.*product, ConvertEnum(rules, (in.*compat).value), in.*compat);
    }
};
template <class CC, class CT, class PC, class PT, class First, class Second, std::size_t N>
EnumRow(PolicyValue<CT> CC::*, PT PC::*, const ConversionRule<First, Second> (&)[N])
    -> EnumRow<PolicyValue<CT> CC::*, PT PC::*, First, N>;

// A product string and a compatible 16-bit text; a text the product string cannot hold whole
// fails the apply, naming the member.
template <class CM, class PM>
struct TextRow {
    static_assert(std::is_same_v<typename field_rows_detail::Member<CM>::Type, PolicyValue<zul::string16_t>>,
                  "a text row maps a compatible text");
    static_assert(std::is_same_v<field_rows_detail::ProductType<PM>, cStringObj>, "a text row maps a product string");
    CM compat;
    PM product;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& field = from.part.*product;
        out.*compat = from.Flagged(field, ToString16(field));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        auto& field = to.part.*product;
        AssignText(field, (in.*compat).value, to.record);
        to.Flags(field, in.*compat);
    }
};

// The profile's enabled state (the profile data's own field, with the bits the profile keeps).
template <class CM>
struct ProfileEnabledRow {
    static_assert(std::is_same_v<typename field_rows_detail::Member<CM>::Type, PolicyValue<bool_t>>,
                  "the enabled state is a compatible boolean");
    CM compat;

    // The rows' source and target must carry the profile's data (ProfileFields).
    template <class S, class C>
    void Read(const S& from, C& out) const {
        out.*compat = ReadProfileEnabled(*from.data);
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        const auto& v = in.*compat;
        WriteProfileEnabled(*to.data, v.value, v.mandatory, v.locked);
    }
};

// A product limit pair {switch word, value word} as two compatible members, the switch and the
// limit; both read with the pair's flags, and the pair, one field, takes the switch's flags.
template <class CS, class CV, class PM>
struct LimitRow {
    static_assert(std::is_same_v<typename field_rows_detail::Member<CS>::Type, PolicyValue<bool_t>>,
                  "a limit's switch is a compatible boolean");
    static_assert(std::is_integral_v<field_rows_detail::CompatValue<CV>>, "a limit's value is a number");
    static_assert(std::is_same_v<field_rows_detail::ProductType<PM>, std::array<std::uint32_t, 2>>,
                  "a limit is stored as a pair of words");
    CS enabled;
    CV limit;
    PM product;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& pair = from.part.*product;
        out.*enabled = from.Flagged(pair, static_cast<bool_t>(pair[0] != 0));
        out.*limit = from.Flagged(pair, static_cast<field_rows_detail::CompatValue<CV>>(pair[1]));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        auto& pair = to.part.*product;
        pair = {ToWord(static_cast<bool>((in.*enabled).value)), static_cast<std::uint32_t>((in.*limit).value)};
        to.Flags(pair, in.*enabled);
    }
};
template <class CC, class CS, class CV, class PC, class PT>
LimitRow(CS CC::*, CV CC::*, PT PC::*) -> LimitRow<CS CC::*, CV CC::*, PT PC::*>;

// Rows of a nested compatible structure (a member of the structure the outer rows map).
template <class CM, class Rows>
struct CompatPartRows {
    CM member;
    Rows rows;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        ReadRows(rows, from, out.*member);
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        ApplyRows(rows, in.*member, to);
    }
};
template <class CC, class CT, class... Rows>
CompatPartRows(CT CC::*, FieldRows<Rows...>) -> CompatPartRows<CT CC::*, FieldRows<Rows...>>;

// Rows of a product record embedded in the part the outer rows map, with flag bitmaps of its
// own: the inner rows read and write the embedded record's bits, not the outer record's. The
// embedded record's writes share one descriptor-provider reference.
template <class PM, class Rows>
struct EmbeddedRecordRows {
    using Record = field_rows_detail::ProductType<PM>;
    static_assert(
        requires(const Record& record) { record.object(); },
        "an embedded record row maps a product record with bitmaps of its own");
    PM member;
    Rows rows;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const Record& record = from.part.*member;
        ReadRows(rows, RowsSource<Record, Record>{from.data, record, record}, out);
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        Record& record = to.part.*member;
        ApplyRows(rows, in, RowsTarget<Record, Record>(to.data, record, record));
    }
};
template <class PC, class PT, class... Rows>
EmbeddedRecordRows(PT PC::*, FieldRows<Rows...>) -> EmbeddedRecordRows<PT PC::*, FieldRows<Rows...>>;

// The rows of a product member record without bitmaps of its own inside one that has them: to its
// holder it is one leaf. Every row reads the flags of that whole leaf; the apply writes the values
// alone, then flagLeaf(in, to, leaf) gives the leaf its flags (LeafFlagsFrom: those of one
// compatible member of the structure the rows map).
template <class PM, class Rows, class FlagLeaf>
struct LeafRows {
    static_assert(std::is_class_v<field_rows_detail::ProductType<PM>>, "a leaf of rows is a product record");
    PM member;
    Rows rows;
    FlagLeaf flagLeaf;

    template <class R, class P>
    struct LeafSource {
        const cTmProfileData* data;
        const R& record;
        const P& part;

        template <class F, class T>
        PolicyValue<T> Flagged(const F&, T value) const {
            const ts_zul::FieldPolicyFlags flags = ts_zul::GetFieldFlags(record.object(), &part);
            return PolicyValue<T>{std::move(value), flags.mandatory, flags.locked};
        }
    };
    template <class R, class P>
    struct LeafValues {
        cTmProfileData* data;
        R& record;
        P& part;

        template <class F, class V, class T>
        void Write(F& field, const V& value, const PolicyValue<T>&) {
            field = static_cast<F>(value);
        }
        template <class F, class T>
        void Flags(const F&, const PolicyValue<T>&) {}
    };

    template <class S, class C>
    void Read(const S& from, C& out) const {
        using R = std::remove_cvref_t<decltype(from.record)>;
        using P = std::remove_cvref_t<decltype(from.part.*member)>;
        ReadRows(rows, LeafSource<R, P>{from.data, from.record, from.part.*member}, out);
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        using R = std::remove_cvref_t<decltype(to.record)>;
        using P = std::remove_cvref_t<decltype(to.part.*member)>;
        auto& part = to.part.*member;
        ApplyRows(rows, in, LeafValues<R, P>{to.data, to.record, part});
        flagLeaf(in, to, part);
    }
};
template <class PC, class PT, class... Rows, class FlagLeaf>
LeafRows(PT PC::*, FieldRows<Rows...>, FlagLeaf) -> LeafRows<PT PC::*, FieldRows<Rows...>, FlagLeaf>;

// A leaf's flags: those of one compatible member of the structure the leaf's rows map.
template <class FM>
struct LeafFlagsFrom {
    static_assert(field_rows_detail::kIsPolicyValue<FM>, "a leaf's flags come from a compatible PolicyValue");
    FM flagsFrom;

    template <class C, class T, class L>
    void operator()(const C& in, T& to, const L& leaf) const {
        to.Flags(leaf, in.*flagsFrom);
    }
};
template <class CC, class CT>
LeafFlagsFrom(CT CC::*) -> LeafFlagsFrom<CT CC::*>;

// A value the product keeps in two words of the same type: read from one; the apply writes the
// other first, then the one read, each with the value's flags.
template <class CM, class PM>
struct TwinCopyRow {
    static_assert(field_rows_detail::kIsPolicyValue<CM>, "a compatible member of a row is a PolicyValue");
    static_assert(std::is_same_v<field_rows_detail::CompatValue<CM>,
                                 SchemaValueOf<field_rows_detail::ProductType<PM>>>,
                  "a twin field has the compatible value's type");
    CM compat;
    PM read;
    PM alsoWritten;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& field = from.part.*read;
        out.*compat = from.Flagged(field, field);
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        to.Write(to.part.*alsoWritten, (in.*compat).value, in.*compat);
        to.Write(to.part.*read, (in.*compat).value, in.*compat);
    }
};
template <class CC, class CT, class PC, class PT>
TwinCopyRow(CT CC::*, PT PC::*, PT PC::*) -> TwinCopyRow<CT CC::*, PT PC::*>;

// A switch the product keeps in two words: read from the first as on when not 0; the apply
// writes 1 or 0 into the first, then into the second, each with the switch's flags.
template <class CM, class PM>
struct TwinSwitchRow {
    static_assert(std::is_same_v<typename field_rows_detail::Member<CM>::Type, PolicyValue<bool_t>>,
                  "a twin switch row maps a compatible boolean");
    static_assert(std::is_same_v<field_rows_detail::ProductType<PM>, std::uint32_t>, "a twin switch is two words");
    CM compat;
    PM read;
    PM alsoWritten;

    template <class S, class C>
    void Read(const S& from, C& out) const {
        const auto& field = from.part.*read;
        out.*compat = from.Flagged(field, static_cast<bool_t>(field != 0));
    }
    template <class C, class T>
    void Apply(const C& in, T& to) const {
        const std::uint32_t word = ToWord(static_cast<bool>((in.*compat).value));
        to.Write(to.part.*read, word, in.*compat);
        to.Write(to.part.*alsoWritten, word, in.*compat);
    }
};
template <class CC, class CT, class PC, class PT>
TwinSwitchRow(CT CC::*, PT PC::*, PT PC::*) -> TwinSwitchRow<CT CC::*, PT PC::*>;

// Class template argument deduction for the two-member kinds.
template <class CC, class CT, class PC, class PT>
CopyRow(CT CC::*, PT PC::*) -> CopyRow<CT CC::*, PT PC::*>;
template <class CC, class CT, class PC, class PT>
NumberRow(CT CC::*, PT PC::*) -> NumberRow<CT CC::*, PT PC::*>;
template <class CC, class CT, class PC, class PT>
SwitchRow(CT CC::*, PT PC::*) -> SwitchRow<CT CC::*, PT PC::*>;
template <class CC, class CT, class PC, class PT>
StoredByteRow(CT CC::*, PT PC::*) -> StoredByteRow<CT CC::*, PT PC::*>;
template <class CC, class CT, class PC, class PT, class B>
BitRow(CT CC::*, PT PC::*, B) -> BitRow<CT CC::*, PT PC::*>;
template <class CC, class CT, class PC, class PT>
TextRow(CT CC::*, PT PC::*) -> TextRow<CT CC::*, PT PC::*>;
template <class CC, class CT>
ProfileEnabledRow(CT CC::*) -> ProfileEnabledRow<CT CC::*>;

}  // namespace pex_settings_compatibility
