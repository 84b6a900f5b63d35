/*
 * Converts the prevention settings between the record cPreventionSettings of profile
 * "PreventionTask" and the compatible Prevention::Settings. The switch and the work mode go
 * through a row table; the rules are converted one by one by ToPreventionRule and its counterpart
 * ToBlockedObject, which ConvertList runs over the whole list. When applying, the texts of all
 * rules are examined first, then a new list is built aside, and only then does it replace the
 * record's list.
 */
#include "converters/threat/prevention_settings_converter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "bridge/enum_conversion.h"
#include "bridge/hash_helpers.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "schema/gen/schema/network_protection.h"
#include "zul/exceptions.h"

// The product's enumerations of the prevention record: plain value sets, checked by the tables.
namespace product::prevention {
// No enumerators are declared. The fixed underlying type lets any 32-bit number be held, so a
// stored value can be wrapped first and looked up in the rule tables afterwards.
enum ObjectType : std::uint32_t {};
enum Options : std::uint32_t {};
}  // namespace product::prevention

// These texts are written by hand and do not follow the C++ names: the two product types are
// spelled with app_ctrl here, so searching the code for the full text will not lead to the
// enumeration itself.
ZUL_ENUM_TYPE_NAME(product::prevention::ObjectType, "app_ctrl::prevention::ObjectType");
ZUL_ENUM_TYPE_NAME(product::prevention::Options, "app_ctrl::prevention::Options");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Prevention::ObjectType,
                   "pex_settings_compatibility::Prevention::ObjectType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::Prevention::WorkMode,
                   "pex_settings_compatibility::Prevention::WorkMode");

namespace pex_settings_compatibility {

namespace {

using product::prevention::BlockedObject;

constexpr char kSourceFile[] = "prevention_settings_converter";
constexpr char kProfileName[] = "PreventionTask";
constexpr std::int32_t kReadCheckLine = 72;
constexpr std::int32_t kApplyCheckLine = 97;
// Shared by both directions, because a null from the cast does not tell a missing record from one
// of another type.
constexpr char kNoSettings[] = "no settings or wrong settings type";

// The numbers agree on both sides, so the table mainly restricts them: only 1, 2, 4 and 7 have a
// counterpart, and 3, for example, has none.
constexpr ConversionRule<product::prevention::ObjectType, Prevention::ObjectType> kObjectTypeRules[] = {
    {product::prevention::ObjectType{7}, Prevention::ObjectType{7}},
    {product::prevention::ObjectType{4}, Prevention::ObjectType{4}},
    {product::prevention::ObjectType{1}, Prevention::ObjectType{1}},
    {product::prevention::ObjectType{2}, Prevention::ObjectType{2}},
};

constexpr ConversionRule<product::prevention::Options, Prevention::WorkMode> kWorkModeRules[] = {
    {product::prevention::Options{0}, Prevention::WorkMode{0}},
    {product::prevention::Options{1}, Prevention::WorkMode{1}},
};

using S = Prevention::Settings;

// The rule list, converted element by element, follows these as code.
constexpr FieldRows kRows{
    ProfileEnabledRow{&S::enabled},
    EnumRow{&S::workMode, &cPreventionSettings::m_workMode, kWorkModeRules},
};

// A hash as a byte vector; all zero bytes mean no hash.
template <std::size_t N>
zul::blob_t HashToVector(const std::array<std::uint8_t, N>& hash) {
    zul::blob_t out;
    // All N bytes are tested, not just the first. A hash with a single nonzero byte is copied
    // whole with its zeros, giving 16 bytes for MD5 and 32 for SHA-256.
    if (std::all_of(hash.begin(), hash.end(), [](std::uint8_t b) { return b == 0; })) return out;
    out.reserve(N);
    out.append(hash.data(), hash.data() + N);
    return out;
}

// Every element through convert, in order, appended to a list reserved once.
template <class From, class To, class List>
void ConvertList(const List& from, zul::types::vector_t<To>& to, const std::function<To(const From&)>& convert) {
    // Appends without clearing, so the target must be empty beforehand if the result is to replace
    // its content. The To type is deduced from convert as well, which is why callers wrap the
    // function in std::function: a bare function pointer would not deduce.
    to.reserve(from.size());
    for (const From& element : from) to.push_back(convert(element));
}

}  // namespace

Prevention::PreventionRule ToPreventionRule(const BlockedObject& object) {
    Prevention::PreventionRule rule{};
    rule.ruleName = object.name;
    // The rule keeps its type as a plain number. It is wrapped in the enumeration just for the
    // lookup, and the result is turned back into a number.
    rule.objectType =
        static_cast<std::uint32_t>(ConvertEnum(kObjectTypeRules, product::prevention::ObjectType{object.objectType}));
    rule.md5 = HashToVector(object.md5);
    rule.sha256 = HashToVector(object.sha256);
    rule.pathMask = object.pathMask;
    // Any nonzero byte reads as enabled.
    rule.enabled = object.enabled != 0;
    return rule;
}

// Undoes ToPreventionRule field by field with the same rule table. The argument's type picks the
// direction of ConvertEnum: a compatible ObjectType goes in and the product's comes out. A member
// added to one function needs its line in the other, or it is lost when settings are read and
// applied again.
BlockedObject ToBlockedObject(const Prevention::PreventionRule& rule) {
    BlockedObject object;
    object.md5 = ts_zul::BlobToMd5Hash(rule.md5);
    object.sha256 = ts_zul::BlobToSha256Hash(rule.sha256);
    object.objectType =
        static_cast<std::uint32_t>(ConvertEnum(kObjectTypeRules, Prevention::ObjectType{rule.objectType}));
    object.name = rule.ruleName;
    object.pathMask = rule.pathMask;
    object.enabled = ToByte(rule.enabled);
    return object;
}

Prevention::Settings PreventionSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfileName)].m_data;
    const cPreventionSettings* found =
        tessel::RecordCast<cPreventionSettings>(static_cast<const zul::SerializableObject*>(data.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadCheckLine, found != nullptr) << kNoSettings;
    const cPreventionSettings& settings = *found;

    Settings out{};
    ReadRows(kRows, ProfileFields(data, settings), out);
    // ConvertList only appends, so anything a fresh Settings holds has to go first.
    out.rules.value.clear();
    ConvertList<BlockedObject>(settings.m_blockedObjects, out.rules.value,
                               std::function<Prevention::PreventionRule(const BlockedObject&)>(&ToPreventionRule));
    // The flags belong to the list as a whole; a single rule has none.
    TakeFlags(out.rules, settings, settings.m_blockedObjects);
    return out;
}

// The switch and the work mode are written before the rules are looked at. If a rule then fails,
// those two are already changed in the loaded record while the old list of blocked objects is
// still in place.
void PreventionSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    cTmProfileData& data = storage[zul::string8_t(kProfileName)].m_data;
    cPreventionSettings* found = tessel::RecordCast<cPreventionSettings>(data.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyCheckLine, found != nullptr) << kNoSettings;
    cPreventionSettings& settings = *found;

    ApplyRows(kRows, in, ProfileFieldsToWrite(data, settings));

    // The blocked objects are plain structures: their texts are named by the record's list.
    const TextField objects(settings, &settings.m_blockedObjects);
    // A separate pass over all rules, made before any is converted. The index goes into the
    // field's name, so a problem in the second rule is reported against element 1 and its "name"
    // or "pathMask".
    for (std::size_t i = 0; i < in.rules.value.size(); ++i) {
        RequireWholeText(in.rules.value[i].ruleName, objects.Element(i).Part("name"));
        RequireWholeText(in.rules.value[i].pathMask, objects.Element(i).Part("pathMask"));
    }
    // A local list, so that a failure while converting a later rule leaves m_blockedObjects as it
    // was.
    zul::types::vector_t<BlockedObject> built;
    ConvertList<Prevention::PreventionRule>(
        in.rules.value, built, std::function<BlockedObject(const Prevention::PreventionRule&)>(&ToBlockedObject));
    // The record's list takes the new elements over; the old ones go with the moved-from list.
    settings.m_blockedObjects = std::move(built);
    // Moving the list in brings only the values. The flags are set separately on the record's
    // member, the same one GetSettings takes them from.
    SetFlags(settings, settings.m_blockedObjects, in.rules);
}

}  // namespace pex_settings_compatibility
