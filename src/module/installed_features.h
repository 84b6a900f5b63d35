#pragma once
// What the machine really has of a settings kind: the standalone mode, the light-agent mode,
// installed operating-system features, the host's profile availability, and the filter that
// marks each dependent profile of a kind as available or not. Failures leave as exceptions with
// result codes; the facade turns them into its results.
//
//   MarkAvailableProfiles({serviceLocator, tracer, tm}, tree, entry.dependentProfiles, type);
//   if (IsSupported(entry.dependentProfiles)) ...
#include <cstdint>
#include <span>
#include <string_view>

#include "bridge/dependent_profile.h"
#include "bridge/tessel/records.h"
#include "bridge/tessel/task_manager.h"
#include "host_contract/host_service_interfaces.h"
#include "host_contract/settings_storage.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility {

// The services one availability check reads; the tracer may be null.
struct AvailabilityContext {
    zul::IServiceLocator* serviceLocator;
    zul::ITracer* tracer;
    tessel::cTaskManager* taskManager;
};

// 0 when the product is not standalone. A missing service throws zul::GetInterfaceException, a
// failing call zul::CheckResultFailedException.
std::uint32_t ReadStandaloneMode(zul::IServiceLocator* serviceLocator);

// A missing service or a failing call throws zul::CheckResultFailedException.
bool IsLightAgentMode(zul::IServiceLocator* serviceLocator);

// A missing service or a failing call throws zul::CheckResultFailedException.
bool IsFeatureInstalled(zul::IServiceLocator* serviceLocator, const char* featureName);

// A missing service throws zul::CheckResultFailedException. A failing call counts as "not
// available" and is traced at the failure level: an availability the host could not tell must
// not let a kind of an uninstalled component through.
bool IsProfileAvailable(zul::IServiceLocator* serviceLocator, zul::ITracer* tracer, const DependentProfile& profile);

// How the availability filter finds profiles in the product's tree: by name as
// cTmProfileTree::FindProfile(name, 1) finds one, and by exact type. The tree answers by walking
// itself; ProfileTreeIndex (supported_settings_profile_index.h) by hash, for whole lists.
class ProfileLookup {
public:
    virtual bool HasName(const char* name) const = 0;
    virtual bool HasType(std::string_view type) const = 0;

protected:
    ~ProfileLookup() = default;
};

// Sets the available flag of every profile, in order, for a request of the settings type over the
// product's profile tree. A settings type beyond Console throws zul::CheckFailedException; a
// task type that is not UTF-8 throws std::bad_cast.
void MarkAvailableProfiles(const AvailabilityContext& context, const ProfileLookup& tree,
                           std::span<DependentProfile> profiles, SettingsType type);
// The same over the tree itself, walked for every profile (one kind; lists use the index).
void MarkAvailableProfiles(const AvailabilityContext& context, cTmProfileTree& tree,
                           std::span<DependentProfile> profiles, SettingsType type);

// Whether the kind's profiles are those of the local update task (a profile named "Updater"),
// which a light agent does not offer.
bool IsLocalUpdaterKind(std::span<const DependentProfile> profiles);

}  // namespace pex_settings_compatibility
