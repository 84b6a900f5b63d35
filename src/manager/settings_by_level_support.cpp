/*
 * Supplies the lookups and number conversions that the level search and the by-level store rely
 * on. Levels are translated between the request's, the presets' and the task manager's numbering.
 * Profile names come from the facade's supported list, and the task manager from its provider,
 * with each step checked. A field's position is found by walking the host's record descriptors
 * depth first, so that it can index the mandatory bits.
 */
#include "manager/settings_by_level_support.h"

#include <string_view>

#include "bridge/tessel/root.h"
#include "meta/descriptors.h"
#include "zul/checks.h"
#include "zul/exceptions.h"

namespace compatibility_layer {

namespace pex = pex_settings_compatibility;

namespace {

constexpr char kSharedUtilsSource[] = "compatibility_layer/sources/lib/SharedUitls";
constexpr char kSettingsHelperSource[] = "include/components/compatibility_layer/settings_helper";
constexpr std::uint32_t kNoPositionFlag = 0x800;

// Shared by all unknown stored levels, whichever number turns up.
ZUL_SHARED_GATE(StoredLevelGate)

// The task manager's records are described by the host: its root first, then the meta-info
// provider of the root's service locator.
const zul::StructDescriptor* RecordDescriptor(std::uint32_t serid) {
    // Each source that cannot answer leads to the next one or to null, never to an exception;
    // FindLeafFieldIndex takes null as field not found.
    if (!g_root) return nullptr;
    const tessel::tSerDescriptor* found = nullptr;
    if (!tessel::Failed(g_root->FindSerDescriptor(&found, serid)) && found && found->structure)
        return found->structure;
    auto* locator = static_cast<zul::IServiceLocator*>(g_root->GetPropertyPtr(tessel::kPropertyServiceLocator));
    if (!locator) return nullptr;
    zul::interface_ptr_t<zul::IMetaInfoProvider> provider;
    if (zul::Failed(locator->GetInterface(zul::iid::IMetaInfoProvider, 0, provider.put())) || provider.empty())
        return nullptr;
    const zul::StructDescriptor* descriptor = nullptr;
    return zul::Succeeded(provider->FindDescriptor(serid, &descriptor)) ? descriptor : nullptr;
}

bool IsEmbeddedStructure(const zul::FieldDescriptor& field) {
    return field.type > zul::field_type::FirstStructure && (field.flags & zul::field_flags::BaseMarker);
}

}  // namespace

// Level 6 gives 1, while 4 and 8 come back unchanged: values outside 5 to 7 are not checked here.
std::uint32_t RequestedPresetLevel(std::uint32_t level) { return level >= 5 && level <= 7 ? level - 5 : level; }

bool ForcesProfilesEnabled(std::uint32_t level) { return !(level >= 5 && level <= 7); }

// The numbering is not monotonic: stored 1 is compatible level 3, and stored 3 is level 2. Never
// compare the two scales directly.
std::uint32_t CompatibleLevelOf(std::uint32_t taskManagerLevel) {
    switch (taskManagerLevel) {
        case 0:
            return 0;
        case 2:
            return 1;
        case 3:
            return 2;
        case 1:
            return 3;
        case 0xfffffffeu:
            return 4;
        default:
            ZUL_ASSERT_SHARED(StoredLevelGate(), false, "false");
            return kNoMatchingLevel;
    }
}

pex::AllowedProfiles BuildProfileSet(const zul::types::vector_t<pex::SupportedSettingsEntry>& supported) {
    pex::AllowedProfiles profiles;
    for (const pex::SupportedSettingsEntry& entry : supported)
        for (const pex::DependentProfile& profile : entry.dependentProfiles) profiles.emplace(profile.name, profile);
    return profiles;
}

TaskManagerHolder AcquireTaskManager(zul::IServiceLocator* serviceLocator) {
    TaskManagerHolder holder;
    zul::GetInterface(serviceLocator, holder.provider);
    // A provider handed out as found but null has no task manager to give.
    ZUL_CHECK_AT(kSharedUtilsSource, 20, !holder.provider.empty());
    ZUL_CHECK_RESULT_AT(kSharedUtilsSource, 21, holder.provider->GetTaskManager(&holder.tm));
    // A successful call may still leave the pointer null, so this is checked separately and
    // callers can use tm without a test.
    ZUL_CHECK_AT(kSharedUtilsSource, 22, holder.tm != nullptr);
    return holder;
}

// Names keep the order of the supported list, which matters because the policy lookup uses the
// first one. An id that is not listed gives an empty vector, not an error.
std::vector<zul::string8_t> GetDependentProfileNames(pex::ISettingsCompatibilityFacade& facade, std::uint32_t serid,
                                                     pex::SettingsType type) {
    zul::types::vector_t<pex::SupportedSettingsEntry> supported;
    ZUL_CHECK_RESULT_AT(kSettingsHelperSource, 71, facade.GetSupportedSettings(supported, type));
    std::vector<zul::string8_t> names;
    for (const pex::SupportedSettingsEntry& entry : supported) {
        if (entry.id != serid) continue;
        names.reserve(entry.dependentProfiles.size());
        for (const pex::DependentProfile& profile : entry.dependentProfiles) names.push_back(profile.name);
        break;
    }
    return names;
}

// The counter runs on through nested structures: after an embedded structure with two counted
// leaves, the next leaf has index 2. It is a valid position only when the result is true; after
// false it holds just the number of fields passed.
bool FindLeafFieldIndex(std::uint32_t serid, const char* name, std::uint32_t& counter) {
    const zul::StructDescriptor* descriptor = RecordDescriptor(serid);
    if (!descriptor || !descriptor->fields || !name) return false;
    const std::string_view wanted(name);
    for (const zul::FieldDescriptor* field = descriptor->fields; !field->IsEnd(); ++field) {
        if (IsEmbeddedStructure(*field)) {
            // For an embedded structure the field's type is also the id of its descriptor. The
            // structure itself takes no position; only its leaves do.
            if (FindLeafFieldIndex(field->type, name, counter)) return true;
            continue;
        }
        if (field->name && wanted == field->name) return true;
        // Fields with this flag have no position, so counting them would shift the index of every
        // later field.
        if (!(field->flags & kNoPositionFlag)) ++counter;
    }
    return false;
}

}  // namespace compatibility_layer
