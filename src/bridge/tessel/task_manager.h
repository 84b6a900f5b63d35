#pragma once
// The host's Tessel task manager as the library calls it. Operations sit at the slots that the
// host's table gives them (GetProfileInfo 2, SetProfileInfo 3, removal by name 6, GetTaskInfo 16,
// FindTaskType 43, DeleteProfile2 45); the remaining calls fill free slots in between. Results
// are raw tERROR values: callers map them with ts_zul::TesselErrorToZulResult.
#include <cstdint>

#include "bridge/tessel/root.h"

namespace tessel {

// Request record handed to a profile configuration.
struct tConfigurationRequest {
    std::uint32_t kind;
    std::uint32_t reserved;
    std::uint64_t word1;
    std::uint64_t word2;
    const void* data;  // a byte vector's bytes
    std::uint32_t size;
    std::uint32_t reserved2;
};

class cProfileConfiguration : public cObject {
public:
    virtual tERROR UpdateConfiguration(const tConfigurationRequest* request, std::uint32_t kind, cObject* data,
                                       cObject** operation) = 0;

protected:
    ~cProfileConfiguration() = default;
};

class cProfileConfigurations : public cObject {
public:
    virtual tERROR GetProfileConfiguration(const char* profileName, cProfileConfiguration** out) = 0;

protected:
    ~cProfileConfigurations() = default;
};

class cTaskManager {
public:
    // 0
    virtual tERROR SendMsg(std::uint32_t msgClass, std::uint32_t msgId, cObject* context, void* data,
                           std::uint32_t size) = 0;
    // 1
    virtual tERROR FlushProfiles(const char* reserved) = 0;
    // 2: no name reads the root of the profile tree with its children.
    virtual tERROR GetProfileInfo(const char* profileName, zul::SerializableObject* record) = 0;
    // 3: no name writes the policy record.
    virtual tERROR SetProfileInfo(const char* profileName, const zul::SerializableObject* record,
                                  std::uint32_t reserved, std::uint32_t flags) = 0;
    // 4
    virtual tERROR CreateProfile(const char* reserved, zul::SerializableObject* profile, std::uint32_t reserved1,
                                 std::uint32_t reserved2) = 0;
    // 5
    virtual tERROR GetProfileStorage(const char* profileName, std::uint32_t reserved, cStorage** out,
                                     std::uint32_t reserved2) = 0;
    // 6: removal of a profile by name.
    virtual tERROR DeleteProfile(const char* profileName, std::uint32_t flags) = 0;
    // 7
    virtual tERROR SetProfileEnabled(const char* profileName, std::uint32_t enabled, void* reserved1,
                                     void* reserved2) = 0;
    // 8: state 1 enables, 4 disables.
    virtual tERROR RequestProfileState(const char* profileName, std::uint32_t state, std::uint32_t reserved1,
                                       std::uint32_t reserved2, std::uint32_t reserved3) = 0;
    // 9
    virtual tERROR GetSettingsByLevel(const char* profileName, std::uint32_t level, std::uint32_t reserved,
                                      zul::SerializableObject* profileData) = 0;
    // 10
    virtual tERROR GetProfileConfigurations(cProfileConfigurations** out) = 0;

    // 11: the scheduler's access for the scheduled tasks (an interface of the task converters),
    // one reference for the caller.
    virtual tERROR GetSchedulerAccess(void** out) {
        (void)out;
        return kNotCalled;
    }
    // 12 to 15: not called by the library.
    virtual tERROR Reserved12() { return kNotCalled; }
    virtual tERROR Reserved13() { return kNotCalled; }
    virtual tERROR Reserved14() { return kNotCalled; }
    virtual tERROR Reserved15() { return kNotCalled; }

    // 16
    virtual tERROR GetTaskInfo(std::uint32_t taskId, zul::SerializableObject* profile) = 0;

    // 17 to 42: not called by the library.
    virtual tERROR Reserved17() { return kNotCalled; }
    virtual tERROR Reserved18() { return kNotCalled; }
    virtual tERROR Reserved19() { return kNotCalled; }
    virtual tERROR Reserved20() { return kNotCalled; }
    virtual tERROR Reserved21() { return kNotCalled; }
    virtual tERROR Reserved22() { return kNotCalled; }
    virtual tERROR Reserved23() { return kNotCalled; }
    virtual tERROR Reserved24() { return kNotCalled; }
    virtual tERROR Reserved25() { return kNotCalled; }
    virtual tERROR Reserved26() { return kNotCalled; }
    virtual tERROR Reserved27() { return kNotCalled; }
    virtual tERROR Reserved28() { return kNotCalled; }
    virtual tERROR Reserved29() { return kNotCalled; }
    virtual tERROR Reserved30() { return kNotCalled; }
    virtual tERROR Reserved31() { return kNotCalled; }
    virtual tERROR Reserved32() { return kNotCalled; }
    virtual tERROR Reserved33() { return kNotCalled; }
    virtual tERROR Reserved34() { return kNotCalled; }
    virtual tERROR Reserved35() { return kNotCalled; }
    virtual tERROR Reserved36() { return kNotCalled; }
    virtual tERROR Reserved37() { return kNotCalled; }
    virtual tERROR Reserved38() { return kNotCalled; }
    virtual tERROR Reserved39() { return kNotCalled; }
    virtual tERROR Reserved40() { return kNotCalled; }
    virtual tERROR Reserved41() { return kNotCalled; }
    virtual tERROR Reserved42() { return kNotCalled; }

    // 43
    virtual tERROR FindTaskType(const char* typeName, std::uint64_t* out) = 0;
    // 44: not called by the library.
    virtual tERROR Reserved44() { return kNotCalled; }
    // 45
    virtual tERROR DeleteProfile2(const char* profileName, std::uint32_t flags) = 0;

protected:
    static constexpr tERROR kNotCalled = errNOT_IMPLEMENTED;
    ~cTaskManager() = default;
};

}  // namespace tessel
