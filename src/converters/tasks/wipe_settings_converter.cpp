/*
 * Carries the wipe task's settings between the product's profile record and the compatible
 * structure. The plain fields go through one row table used in both directions. The scope's masks,
 * paths and well-known objects are lists, so each is converted element by element and then paired
 * with the flags that the scope record, not the outer record, holds for it. Applying changes the
 * storage's record step by step.
 */
#include "converters/tasks/wipe_settings_converter.h"

#include <cstdint>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "product/tasks/agent_task_records.h"
#include "schema/gen/schema/tasks.h"
#include "zul/exceptions.h"

namespace product::task::wipe {
// Neither enumeration names its values. They give the product's plain numbers types of their own,
// so a rule table cannot mix up the two sides, and values are written as ProductAlgorithm{1}.
enum class WipeAlgorithm : std::uint32_t {};
enum class WellKnownObject : std::uint32_t {};
}  // namespace product::task::wipe

ZUL_ENUM_TYPE_NAME(product::task::wipe::WipeAlgorithm, "product::task::wipe::WipeAlgorithm");
ZUL_ENUM_TYPE_NAME(product::task::wipe::WellKnownObject, "product::task::wipe::WellKnownObject");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::WipeData::WipeAlgorithm,
                   "pex_settings_compatibility::WipeData::WipeAlgorithm");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::WipeData::WellKnownObject,
                   "pex_settings_compatibility::WipeData::WellKnownObject");

namespace pex_settings_compatibility {

namespace {

using ProductAlgorithm = product::task::wipe::WipeAlgorithm;
using ProductWellKnown = product::task::wipe::WellKnownObject;

constexpr char kSourceFile[] = "wipe_settings_converter";
constexpr char kProfile[] = "Wipe";
// A fixed number handed to the record check together with kSourceFile; it does not follow the code
// when lines move.
constexpr std::int32_t kReadLine = 52;
constexpr std::int32_t kApplyLine = 83;

constexpr ConversionRule<ProductAlgorithm, WipeData::WipeAlgorithm> kAlgorithmRules[] = {
    {ProductAlgorithm{0}, WipeData::WipeAlgorithm{0}},
    {ProductAlgorithm{1}, WipeData::WipeAlgorithm{1}},
};

// Objects 0 to 8 are the same numbers on both sides.
constexpr ConversionRule<ProductWellKnown, WipeData::WellKnownObject> kWellKnownRules[] = {
    {ProductWellKnown{0}, WipeData::WellKnownObject{0}}, {ProductWellKnown{1}, WipeData::WellKnownObject{1}},
    {ProductWellKnown{2}, WipeData::WellKnownObject{2}}, {ProductWellKnown{3}, WipeData::WellKnownObject{3}},
    {ProductWellKnown{4}, WipeData::WellKnownObject{4}}, {ProductWellKnown{5}, WipeData::WellKnownObject{5}},
    {ProductWellKnown{6}, WipeData::WellKnownObject{6}}, {ProductWellKnown{7}, WipeData::WellKnownObject{7}},
    {ProductWellKnown{8}, WipeData::WellKnownObject{8}},
};

// The scope's three lists are code below the rows: lists of texts and of converted objects.
constexpr FieldRows kRows{
    EnumRow{&WipeData::Settings::wipeAlgorithm, &ProductWipeSettings::m_wipeAlgorithm, kAlgorithmRules},
    SwitchRow{&WipeData::Settings::allowAutoWipe, &ProductWipeSettings::m_allowAutoWipe},
    CopyRow{&WipeData::Settings::autoWipeAfterNoConnection, &ProductWipeSettings::m_autoWipeAfterNoConnection},
};

// Order and duplicates are kept, and an empty list gives an empty vector.
zul::types::vector_t<zul::string16_t> ReadTexts(const cVector<cStringObj>& list) {
    zul::types::vector_t<zul::string16_t> out;
    out.reserve(list.size());
    for (const cStringObj& text : list) out.push_back(ToString16(text));
    return out;
}

// Replaces the whole list instead of merging into it. The texts are gathered in a separate list
// first, so one that cannot be assigned leaves the field and its flags as they were.
void WriteTexts(ProductWipeScope& scope, cVector<cStringObj>& field,
                const PolicyValue<zul::types::vector_t<zul::string16_t>>& in) {
    cVector<cStringObj> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(in.value.size())));
    const TextField named(scope, &field);
    for (std::size_t i = 0; i < in.value.size(); ++i) {
        cStringObj element;
        // Element(i) ties the text to its position in the list, so AssignText is told which
        // element it handles and not just which field.
        AssignText(element, in.value[i], named.Element(i));
        PushBack(built, element);
    }
    AssignList(field, built);
    SetFlags(scope, field, in);
}

}  // namespace

WipeData::Settings WipeSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const auto& s =
        ReadProfileRecord<ProductWipeSettings>(reader, kProfile, PEX_RECORD_CHECK_HERE(kSourceFile, kReadLine));

    Settings out{};
    ReadRows(kRows, RecordFields(s), out);
    const ProductWipeScope& scope = s.m_scope;
    out.wipeScope.masks = ReadFlagged(scope, scope.m_masks, ReadTexts(scope.m_masks));
    out.wipeScope.paths = ReadFlagged(scope, scope.m_paths, ReadTexts(scope.m_paths));
    zul::types::vector_t<WipeData::WellKnownObject> objects;
    objects.reserve(scope.m_wellKnowns.size());
    for (const std::uint32_t object : scope.m_wellKnowns) {
        // The record keeps bare 32-bit numbers. Going through the rules rather than a cast means
        // that only 0 to 8 have a counterpart; 9, for example, matches no rule.
        objects.push_back(ConvertEnum(kWellKnownRules, ProductWellKnown{object}));
    }
    out.wipeScope.wellKnowns = ReadFlagged(scope, scope.m_wellKnowns, std::move(objects));
    return out;
}

void WipeSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& s =
        ModifyProfileRecord<ProductWipeSettings>(storage, kProfile, PEX_RECORD_CHECK_HERE(kSourceFile, kApplyLine));

    // The steps write one after another into the same record: if a mask fails to convert, the
    // algorithm and the automatic wipe fields have already been changed.
    ApplyRows(kRows, in, RecordFieldsToWrite(s));
    ProductWipeScope& scope = s.m_scope;
    WriteTexts(scope, scope.m_masks, in.wipeScope.masks);
    WriteTexts(scope, scope.m_paths, in.wipeScope.paths);
    // Converted in full before the assignment, as in WriteTexts, so an object without a rule does
    // not leave a half-filled list in the scope.
    cVector<std::uint32_t> objects;
    ThrowIfFailed(objects.reserve(static_cast<std::uint32_t>(in.wipeScope.wellKnowns.value.size())));
    for (const WipeData::WellKnownObject object : in.wipeScope.wellKnowns.value) {
        PushBack(objects, static_cast<std::uint32_t>(ConvertEnum(kWellKnownRules, object)));
    }
    AssignList(scope.m_wellKnowns, objects);
    SetFlags(scope, scope.m_wellKnowns, in.wipeScope.wellKnowns);
}

}  // namespace pex_settings_compatibility
