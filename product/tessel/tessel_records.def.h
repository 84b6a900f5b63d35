#pragma once
// The one definition of each record of the older framework's task manager that the library and
// the host exchange: from these lists come the C++ members with their defaults and asserted
// offsets (bridge/tessel/records.h), the generic field copy and the field descriptors that the
// host stand-in registers (product/tessel/tessel_descriptors.h).
//
// F(name, type, offset, extraFlags, default...)  a field
// P(name, offset, width)                         padding, never written
// B(name, type, offset)                          an embedded base record that shares the header
//
// extraFlags: kNoPosition marks fields that take no position in the lock and mandatory bitmaps
// (the bitmaps themselves); kOpaque marks a member of the newer framework that counts as one
// leaf (the embedded schedule structure).

// cPolicySettingsBase (0x600, 48 bytes), after the header.
#define TS_FIELDS_cPolicySettingsBase(F, P, B)          \
    F(m_locked, ::tessel::u32x4, 16, ::tessel::kNoPosition) \
    F(m_mandatory, ::tessel::u32x4, 32, ::tessel::kNoPosition)

// cTmSchedule (0xE2B80200, 152 bytes), after the header: a task's schedule. The enumerations
// are enScheduleMode, enScheduleType and enScheduleEvery (product/tessel/schedule_enums.h).
#define TS_FIELDS_cTmSchedule(F, P, B)                             \
    F(m_mode, std::uint32_t, 16, 0, 0)                              \
    F(m_type, std::uint32_t, 20, 0, 2)                              \
    F(m_every, std::uint32_t, 24, 0, 0)                             \
    F(m_minutes, std::uint16_t, 28, 0, 1)                           \
    F(m_hours, std::uint16_t, 30, 0, 1)                             \
    F(m_days, std::uint32_t, 32, 0, 1)                              \
    F(m_months, std::uint32_t, 36, 0, 1)                            \
    F(m_weekDays, ::tessel::u32x7, 40, 0, 0, 0, 0, 0, 0, 0, 0)      \
    F(m_useTime, std::uint32_t, 68, 0, 1)                           \
    F(m_firstRunTime, std::uint32_t, 72, 0, 0)                      \
    F(m_lastRunTime, std::uint32_t, 76, 0, 0)                       \
    F(m_raiseIfSkipped, std::uint32_t, 80, 0, 0)                    \
    F(m_startDelta, std::uint32_t, 84, 0, 0)                        \
    F(m_prepareStartDelta, std::uint32_t, 88, 0, 0)                 \
    F(m_workingTimeout, std::uint32_t, 92, 0, 0)                    \
    F(m_startDelay, std::uint32_t, 96, 0, 0)                        \
    F(m_needInternet, std::uint32_t, 100, 0, 0)                     \
    F(m_extScheduleFlags, std::uint32_t, 104, 0, 0)                 \
    F(m_value108, std::uint32_t, 108, 0, 3)                         \
    F(m_value112, std::uint32_t, 112, 0, 2)                         \
    F(m_value116, std::uint32_t, 116, 0, 2)                         \
    F(m_block120, ::tessel::block16, 120, 0)                        \
    F(m_userData, cVector<std::uint8_t>, 136, 0)

// cProfileBase (0x160C00, 120 bytes), after the header.
#define TS_FIELDS_cProfileBase(F, P, B)                \
    F(m_id, std::uint32_t, 16, 0, 0xffffffffu)          \
    P(m_pad20, 20, 4)                                   \
    F(m_type, cStringObj, 24, 0)                        \
    F(m_name, cStringObj, 40, 0)                        \
    F(m_text, cStringObj, 56, 0)                        \
    F(m_origin, std::uint32_t, 72, 0, 0xffffffffu)      \
    F(m_value76, std::uint32_t, 76, 0, 0)               \
    F(m_value80, std::uint32_t, 80, 0, 0)               \
    F(m_flags, std::uint32_t, 84, 0, 0)                 \
    F(m_value88, std::uint32_t, 88, 0, 0)               \
    F(m_value92, std::uint32_t, 92, 0, 0)               \
    F(m_values96, ::tessel::u32x5, 96, 0, 0, 0, 0, 0, 0) \
    P(m_pad116, 116, 4)

// Record 0x161A00 (48 bytes).
#define TS_FIELDS_cTmRecord161A00(F, P, B) \
    F(m_value16, std::uint32_t, 16, 0, 0)   \
    P(m_pad20, 20, 4)                       \
    F(m_text, cStringObj, 24, 0)            \
    F(m_value40, std::uint32_t, 40, 0, 0)   \
    P(m_pad44, 44, 4)

// Record 0x161800 (40 bytes).
#define TS_FIELDS_cTmRecord161800(F, P, B) \
    F(m_value16, std::uint32_t, 16, 0, 0)   \
    P(m_pad20, 20, 4)                       \
    F(m_text, cStringObj, 24, 0)

// Record 0x161900 (32 bytes).
#define TS_FIELDS_cTmRecord161900(F, P, B) F(m_entries, cVector<cTmRecord161800>, 16, 0)

// Record 0x161700 (80 bytes), based on cPolicySettingsBase.
#define TS_FIELDS_cTmRecord161700(F, P, B)               \
    B(m_policy, cPolicySettingsBase, 0)                   \
    F(m_values48, ::tessel::u32x4, 48, 0, 0, 0, 0, 0)     \
    F(m_entries, cVector<cTmRecord161A00>, 64, 0)

// Record 0x161400 (120 bytes).
#define TS_FIELDS_cTmRecord161400(F, P, B) \
    F(m_blob16, zul::blob_t, 16, 0)         \
    F(m_blob48, zul::blob_t, 48, 0)         \
    F(m_flag80, std::uint32_t, 80, 0, 0)    \
    P(m_pad84, 84, 4)                       \
    F(m_text88, cStringObj, 88, 0)          \
    F(m_text104, cStringObj, 104, 0)

// Record 0x160600 (88 bytes).
#define TS_FIELDS_cTmRecord160600(F, P, B)  \
    F(m_text16, cStringObj, 16, 0)           \
    F(m_text32, cStringObj, 32, 0)           \
    F(m_text48, cStringObj, 48, 0)           \
    F(m_value64, std::uint32_t, 64, 0, 0)    \
    P(m_pad68, 68, 4)                        \
    F(m_values, cVector<std::uint32_t>, 72, 0)

// The zul schedule wrapper (0x6444D279, 240 bytes).
#define TS_FIELDS_cTmZulScheduleWrapper(F, P, B) F(m_schedule, ::tessel::ZulTaskSchedule, 16, ::tessel::kOpaque)

// cTmProfileData (0x160A00, 704 bytes), based on cPolicySettingsBase.
#define TS_FIELDS_cTmProfileData(F, P, B)                 \
    B(m_policy, cPolicySettingsBase, 0)                    \
    F(m_mask, std::uint32_t, 48, 0, 0)                     \
    F(m_enabled, std::uint32_t, 52, 0, 0)                  \
    F(m_value56, std::uint32_t, 56, 0, 0)                  \
    F(m_value60, std::uint32_t, 60, 0, 0)                  \
    F(m_value64, std::uint32_t, 64, 0, 1)                  \
    P(m_pad68, 68, 4)                                      \
    F(m_settings, cSerObj, 72, 0)                          \
    F(m_schedule, cTmSchedule, 80, 0)                      \
    F(m_record161400, cTmRecord161400, 232, 0)             \
    F(m_record161700, cTmRecord161700, 352, 0)             \
    F(m_record161900, cTmRecord161900, 432, 0)             \
    F(m_zulSchedule, cTmZulScheduleWrapper, 464, 0)

// cTmRecordNode (0x160B00, 752 bytes), based on cTmProfileData.
#define TS_FIELDS_cTmRecordNode(F, P, B)              \
    B(m_data, cTmProfileData, 0)                       \
    F(m_type, cStringObj, 704, 0)                      \
    F(m_name, cStringObj, 720, 0)                      \
    F(m_children, cVector<cTmRecordNode>, 736, 0)

// cTmProfile (0x160D00, 904 bytes), based on cProfileBase.
#define TS_FIELDS_cTmProfile(F, P, B)                              \
    B(m_base, cProfileBase, 0)                                      \
    F(m_requestFlags, std::uint32_t, 120, 0, 0)                     \
    P(m_pad124, 124, 4)                                             \
    F(m_data, cTmProfileData, 128, 0)                               \
    F(m_extra, cSerObj, 832, 0)                                     \
    F(m_text840, cStringObj, 840, 0)                                \
    F(m_values856, ::tessel::u32x7, 856, 0, 0, 0, 1, 0, 0, 0, 0)    \
    P(m_pad884, 884, 4)                                             \
    F(m_text888, cStringObj, 888, 0)

// cTmChildProfiles (0x161000, 32 bytes).
#define TS_FIELDS_cTmChildProfiles(F, P, B) F(m_children, cVector<cSerObj>, 16, 0)

// cTmProfileTree (0x160E00, 952 bytes), based on cTmProfile.
#define TS_FIELDS_cTmProfileTree(F, P, B)                 \
    B(m_profile, cTmProfile, 0)                            \
    F(m_childProfiles, cTmChildProfiles, 904, 0)           \
    F(m_entries, cVector<cTmRecord160600>, 936, 0)
