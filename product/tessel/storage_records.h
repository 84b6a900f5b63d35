#pragma once
// Product settings records that the profile store's load and save hooks and the sensitive-data
// transforms handle: the proxy and syslog records with their protected passwords, the product
// settings record of the "Product" profile (only the members these hooks touch have names; the
// rest of its bytes are kept as a block until the application-settings records give them
// meaning), the base of the product settings records, the updater's one-mode and two-mode
// records and the cloud-reputation provider's settings.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "bridge/tessel/record_definition.h"
#include "product/tessel/tessel_descriptors.h"
#include "zul/types/vector.h"

namespace product::serid {
inline constexpr std::uint32_t ProductSettingsBase = 0x200;
inline constexpr std::uint32_t ProxySettings = 0x22bc00;
inline constexpr std::uint32_t ProductSyslogReportingSettings = 0x22c900;
inline constexpr std::uint32_t ProductSettings = 0x220100;
inline constexpr std::uint32_t UpdaterSource = 0x3044e9de;
inline constexpr std::uint32_t UpdaterSchedule = 0x517f70a1;
inline constexpr std::uint32_t UpdaterOptions = 0x6a9db19a;
inline constexpr std::uint32_t UpdaterRollback = 0x368ce444;
inline constexpr std::uint32_t UpdaterTaskSettings = 0xdd2121c6u;
inline constexpr std::uint32_t GroupUpdateTaskSettings = 0x35112efb;
inline constexpr std::uint32_t WimInfoProviderSettings = 0x76da4358;
}  // namespace product::serid

namespace product {
template <std::size_t N>
using bytes_t = std::array<std::uint8_t, N>;
}  // namespace product

// ProxySettings (0x22BC00, 184 bytes), based on cPolicySettingsBase. Members in record order;
// each takes one position in the lock and mandatory bitmaps.
#define TS_FIELDS_ProxySettings(F, P, B)                  \
    B(m_policy, cPolicySettingsBase, 0)                   \
    F(m_useProxy, std::uint32_t, 48, 0, 0)                \
    F(m_autoDetect, std::uint32_t, 52, 0, 0)              \
    F(m_bypassForLocalAddresses, std::uint32_t, 56, 0, 0) \
    P(m_pad60, 60, 4)                                     \
    F(m_serverAddress, cStringObj, 64, 0)                 \
    F(m_serverPort, std::uint16_t, 80, 0, 0)              \
    P(m_pad82, 82, 6)                                     \
    F(m_userAccount, cStringObj, 88, 0)                   \
    F(m_strProxyPassword, cStringObj, 104, 0)             \
    F(m_authenticationEnabled, std::uint32_t, 120, 0, 0)  \
    F(m_authenticationMode, std::uint32_t, 124, 0, 0)     \
    F(m_text128, cStringObj, 128, 0)                      \
    F(m_strUserDefinedProxyPassword, cStringObj, 144, 0)  \
    F(m_text160, cStringObj, 160, 0)                      \
    F(m_value176, std::uint16_t, 176, 0, 0)               \
    P(m_pad178, 178, 6)

// ProductSyslogReportingSettings (0x22C900, 240 bytes), based on cPolicySettingsBase.
#define TS_FIELDS_ProductSyslogReportingSettings(F, P, B) \
    B(m_policy, cPolicySettingsBase, 0)                   \
    F(m_enabled, std::uint32_t, 48, 0, 0)                 \
    F(m_removeLocalCopies, std::uint32_t, 52, 0, 0)       \
    F(m_protocol, std::uint32_t, 56, 0, 0)                \
    F(m_format, std::uint32_t, 60, 0, 0)                  \
    F(m_primaryServer, cStringObj, 64, 0)                 \
    F(m_primaryPort, std::uint16_t, 80, 0, 0)             \
    P(m_pad82, 82, 6)                                     \
    F(m_secondaryServer, cStringObj, 88, 0)               \
    F(m_secondaryPort, std::uint16_t, 104, 0, 0)          \
    P(m_pad106, 106, 2)                                   \
    F(m_useSecondary, std::uint32_t, 108, 0, 0)           \
    F(m_connectionLifetime, std::uint32_t, 112, 0, 0)     \
    F(m_reconnectDelay, std::uint32_t, 116, 0, 0)         \
    F(m_blob120, zul::blob_t, 120, 0)                     \
    F(clientPKSPasswordEncrypted, zul::blob_t, 152, 0)    \
    F(clientPKSPasswordTesvaOriginal, cStringObj, 184, 0) \
    F(m_blob200, zul::blob_t, 200, 0)                     \
    F(m_flag232, std::uint8_t, 232, 0, 0)                 \
    P(m_pad233, 233, 7)

// ProductSettings (0x220100), based on cPolicySettingsBase: the e-mail notification password
// at 1040 and the proxy record at 1344.
#define TS_FIELDS_ProductSettings(F, P, B)                             \
    B(m_policy, cPolicySettingsBase, 0)                                \
    F(m_members48, ::product::bytes_t<992>, 48, ::tessel::kOpaque)     \
    F(m_strMailPassword, cStringObj, 1040, 0)                          \
    F(m_members1056, ::product::bytes_t<288>, 1056, ::tessel::kOpaque) \
    F(m_proxy, ProxySettings, 1344, 0)

// ProductSettingsBase (0x200, 64 bytes), based on cPolicySettingsBase.
#define TS_FIELDS_ProductSettingsBase(F, P, B) \
    B(m_policy, cPolicySettingsBase, 0)        \
    F(m_record, cSerObj, 48, 0)                \
    F(m_value56, std::uint32_t, 56, 0, 1)      \
    P(m_pad60, 60, 4)

// The four member records of the updater's one-mode record, each on ProductSettingsBase.
#define TS_FIELDS_UpdaterSource(F, P, B)       \
    B(m_base, ProductSettingsBase, 0)          \
    F(m_sources, cVector<std::uint8_t>, 64, 0) \
    F(m_value80, std::uint32_t, 80, 0, 0)      \
    P(m_pad84, 84, 4)                          \
    F(m_text88, cStringObj, 88, 0)             \
    F(m_value104, std::uint32_t, 104, 0, 1)    \
    F(m_value108, std::uint32_t, 108, 0, 0)    \
    F(m_value112, std::uint32_t, 112, 0, 640)  \
    P(m_pad116, 116, 4)

#define TS_FIELDS_UpdaterSchedule(F, P, B) \
    B(m_base, ProductSettingsBase, 0)      \
    F(m_value64, std::uint32_t, 64, 0, 0)  \
    F(m_value68, std::uint32_t, 68, 0, 0)  \
    F(m_timeStamp, cStringObj, 72, 0)      \
    F(m_value88, std::uint32_t, 88, 0, 2)  \
    P(m_pad92, 92, 4)

#define TS_FIELDS_UpdaterOptions(F, P, B) \
    B(m_base, ProductSettingsBase, 0)     \
    F(m_value64, std::uint32_t, 64, 0, 0) \
    F(m_value68, std::uint32_t, 68, 0, 1)

#define TS_FIELDS_UpdaterRollback(F, P, B) \
    B(m_base, ProductSettingsBase, 0)      \
    F(m_value64, std::uint32_t, 64, 0, 0)  \
    F(m_value68, std::uint32_t, 68, 0, 0)

// UpdaterTaskSettings (0xDD2121C6, 424 bytes).
#define TS_FIELDS_UpdaterTaskSettings(F, P, B) \
    B(m_base, ProductSettingsBase, 0)          \
    F(m_source, UpdaterSource, 64, 0)          \
    F(m_schedule, UpdaterSchedule, 184, 0)     \
    F(m_options, UpdaterOptions, 280, 0)       \
    F(m_rollback, UpdaterRollback, 352, 0)

// GroupUpdateTaskSettings (0x35112EFB, 912 bytes): the local and the mobile mode.
#define TS_FIELDS_GroupUpdateTaskSettings(F, P, B) \
    B(m_base, ProductSettingsBase, 0)              \
    F(m_local, UpdaterTaskSettings, 64, 0)         \
    F(m_mobile, UpdaterTaskSettings, 488, 0)

// cTsWimInfoProviderSettings (0x76DA4358, 288 bytes), based on cPolicySettingsBase: the two
// service flags at 208 and 280.
#define TS_FIELDS_cTsWimInfoProviderSettings(F, P, B)               \
    B(m_policy, cPolicySettingsBase, 0)                             \
    F(m_members48, ::product::bytes_t<160>, 48, ::tessel::kOpaque)  \
    F(m_serviceFlag208, std::uint32_t, 208, 0, 0)                   \
    F(m_members212, ::product::bytes_t<68>, 212, ::tessel::kOpaque) \
    F(m_serviceFlag280, std::uint32_t, 280, 0, 0)                   \
    P(m_pad284, 284, 4)

TS_DEFINE_SETTINGS_RECORD(ProxySettings, product::serid::ProxySettings)
TS_DEFINE_SETTINGS_RECORD(ProductSyslogReportingSettings, product::serid::ProductSyslogReportingSettings)
TS_DEFINE_SETTINGS_RECORD(ProductSettings, product::serid::ProductSettings)
TS_DEFINE_SETTINGS_RECORD(cTsWimInfoProviderSettings, product::serid::WimInfoProviderSettings)

// The base of the product settings records: from a record based on it every field, from one
// based only on the settings base the two bitmaps.
struct ProductSettingsBase : tessel::RecordApi<ProductSettingsBase> {
    TS_RECORD_COMMON(ProductSettingsBase, product::serid::ProductSettingsBase)
    static bool IsBasedOnSerId(std::uint32_t id) { return id == tessel::serid::PolicySettingsBase; }
    ProductSettingsBase() { object()->m_table = &kTable; }
    TS_MEMBERS(ProductSettingsBase)
};
inline tERROR ProductSettingsBase::CopyFields(ProductSettingsBase& self, const ProductSettingsBase& src) {
    tessel::FirstFailure failure;
    TS_FIELDS_ProductSettingsBase(TS_COPY_FIELD, TS_COPY_NOTHING, TS_COPY_BASE) return failure.result;
}
inline tERROR ProductSettingsBase::AssignRecord(ProductSettingsBase& self, const tessel::SO& src, bool strict,
                                                bool skipCopy) {
    return tessel::AssignByRules(self, src, strict, skipCopy, [&]() -> tERROR {
        if (!src.isBasedOn(tessel::serid::PolicySettingsBase)) return tessel::errOBJECT_INCOMPATIBLE;
        if (skipCopy) return tessel::errOK;
        return cPolicySettingsBase::CopyFields(self.m_policy, reinterpret_cast<const cPolicySettingsBase&>(src));
    });
}
inline void ProductSettingsBase::ClearRecord(ProductSettingsBase&) {}
inline const tessel::RecordTable ProductSettingsBase::kTable = tessel::MakeTable<ProductSettingsBase>();

// A record on ProductSettingsBase: from a record of its own type every field; otherwise, when
// not strict, the base's assignment decides.
#define STORAGE_DEFINE_PRODUCT_RECORD(T, SERID)                                                              \
    struct T : ::tessel::RecordApi<T> {                                                                      \
        TS_RECORD_COMMON(T, SERID)                                                                           \
        static bool IsBasedOnSerId(std::uint32_t id) {                                                       \
            return id == ::product::serid::ProductSettingsBase || id == ::tessel::serid::PolicySettingsBase; \
        }                                                                                                    \
        T() { object()->m_table = &kTable; }                                                                 \
        TS_MEMBERS(T)                                                                                        \
    };                                                                                                       \
    inline tERROR T::CopyFields(T& self, const T& src) {                                                     \
        ::tessel::FirstFailure failure;                                                                      \
        TS_FIELDS_##T(TS_COPY_FIELD, TS_COPY_NOTHING, TS_COPY_BASE) return failure.result;                   \
    }                                                                                                        \
    inline tERROR T::AssignRecord(T& self, const ::tessel::SO& src, bool strict, bool skipCopy) {            \
        return ::tessel::AssignByRules(self, src, strict, skipCopy, [&]() -> tERROR {                        \
            return ProductSettingsBase::AssignRecord(self.m_base, src, false, skipCopy);                     \
        });                                                                                                  \
    }                                                                                                        \
    inline void T::ClearRecord(T&) {}                                                                        \
    inline const ::tessel::RecordTable T::kTable = ::tessel::MakeTable<T>();

STORAGE_DEFINE_PRODUCT_RECORD(UpdaterSource, product::serid::UpdaterSource)
STORAGE_DEFINE_PRODUCT_RECORD(UpdaterSchedule, product::serid::UpdaterSchedule)
STORAGE_DEFINE_PRODUCT_RECORD(UpdaterOptions, product::serid::UpdaterOptions)
STORAGE_DEFINE_PRODUCT_RECORD(UpdaterRollback, product::serid::UpdaterRollback)
STORAGE_DEFINE_PRODUCT_RECORD(UpdaterTaskSettings, product::serid::UpdaterTaskSettings)
STORAGE_DEFINE_PRODUCT_RECORD(GroupUpdateTaskSettings, product::serid::GroupUpdateTaskSettings)

static_assert(sizeof(ProxySettings) == 184);
static_assert(sizeof(ProductSyslogReportingSettings) == 240);
static_assert(sizeof(ProductSettings) == 1528);
static_assert(sizeof(ProductSettingsBase) == 64);
static_assert(sizeof(UpdaterSource) == 120);
static_assert(sizeof(UpdaterSchedule) == 96);
static_assert(sizeof(UpdaterOptions) == 72);
static_assert(sizeof(UpdaterRollback) == 72);
static_assert(sizeof(UpdaterTaskSettings) == 424);
static_assert(sizeof(GroupUpdateTaskSettings) == 912);
static_assert(sizeof(cTsWimInfoProviderSettings) == 288);
static_assert(offsetof(ProductSettings, m_proxy) + offsetof(ProxySettings, m_strProxyPassword) == 1448);

#define TS_RECORD ProxySettings
TS_ASSERT_LAYOUT(ProxySettings)
#undef TS_RECORD
#define TS_RECORD ProductSyslogReportingSettings
TS_ASSERT_LAYOUT(ProductSyslogReportingSettings)
#undef TS_RECORD
#define TS_RECORD ProductSettings
TS_ASSERT_LAYOUT(ProductSettings)
#undef TS_RECORD
#define TS_RECORD ProductSettingsBase
TS_ASSERT_LAYOUT(ProductSettingsBase)
#undef TS_RECORD
#define TS_RECORD UpdaterSource
TS_ASSERT_LAYOUT(UpdaterSource)
#undef TS_RECORD
#define TS_RECORD UpdaterSchedule
TS_ASSERT_LAYOUT(UpdaterSchedule)
#undef TS_RECORD
#define TS_RECORD UpdaterOptions
TS_ASSERT_LAYOUT(UpdaterOptions)
#undef TS_RECORD
#define TS_RECORD UpdaterRollback
TS_ASSERT_LAYOUT(UpdaterRollback)
#undef TS_RECORD
#define TS_RECORD UpdaterTaskSettings
TS_ASSERT_LAYOUT(UpdaterTaskSettings)
#undef TS_RECORD
#define TS_RECORD GroupUpdateTaskSettings
TS_ASSERT_LAYOUT(GroupUpdateTaskSettings)
#undef TS_RECORD
#define TS_RECORD cTsWimInfoProviderSettings
TS_ASSERT_LAYOUT(cTsWimInfoProviderSettings)
#undef TS_RECORD

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> StorageRecordTypes() {
    static const tessel::RecordType types[] = {
        tessel::RecordOps<ProxySettings>::Type(),
        tessel::RecordOps<ProductSyslogReportingSettings>::Type(),
        tessel::RecordOps<ProductSettings>::Type(),
        tessel::RecordOps<ProductSettingsBase>::Type(),
        tessel::RecordOps<UpdaterSource>::Type(),
        tessel::RecordOps<UpdaterSchedule>::Type(),
        tessel::RecordOps<UpdaterOptions>::Type(),
        tessel::RecordOps<UpdaterRollback>::Type(),
        tessel::RecordOps<UpdaterTaskSettings>::Type(),
        tessel::RecordOps<GroupUpdateTaskSettings>::Type(),
        tessel::RecordOps<cTsWimInfoProviderSettings>::Type(),
    };
    return types;
}

}  // namespace product

// Descriptors of the records whose whole layout is known (the product settings record and the
// cloud-reputation provider's settings are not described: most of their members are still one
// block here). The host stand-in registers them with its root object.
namespace product::tessel_descriptors {
#define TS_RECORD ProxySettings
TS_DESCRIBE_RECORD(ProxySettings, "ProxySettings")
#undef TS_RECORD
#define TS_RECORD ProductSyslogReportingSettings
TS_DESCRIBE_RECORD(ProductSyslogReportingSettings, "ProductSyslogReportingSettings")
#undef TS_RECORD
#define TS_RECORD ProductSettingsBase
TS_DESCRIBE_RECORD(ProductSettingsBase, "ProductSettingsBase")
#undef TS_RECORD
#define TS_RECORD UpdaterSource
TS_DESCRIBE_RECORD(UpdaterSource, "UpdaterSource")
#undef TS_RECORD
#define TS_RECORD UpdaterSchedule
TS_DESCRIBE_RECORD(UpdaterSchedule, "UpdaterSchedule")
#undef TS_RECORD
#define TS_RECORD UpdaterOptions
TS_DESCRIBE_RECORD(UpdaterOptions, "UpdaterOptions")
#undef TS_RECORD
#define TS_RECORD UpdaterRollback
TS_DESCRIBE_RECORD(UpdaterRollback, "UpdaterRollback")
#undef TS_RECORD
#define TS_RECORD UpdaterTaskSettings
TS_DESCRIBE_RECORD(UpdaterTaskSettings, "UpdaterTaskSettings")
#undef TS_RECORD
#define TS_RECORD GroupUpdateTaskSettings
TS_DESCRIBE_RECORD(GroupUpdateTaskSettings, "GroupUpdateTaskSettings")
#undef TS_RECORD

inline constexpr const zul::StructDescriptor* kStorageDescriptors[] = {
    &kDescriptor_ProxySettings,           &kDescriptor_ProductSyslogReportingSettings,
    &kDescriptor_ProductSettingsBase,     &kDescriptor_UpdaterSource,
    &kDescriptor_UpdaterSchedule,         &kDescriptor_UpdaterOptions,
    &kDescriptor_UpdaterRollback,         &kDescriptor_UpdaterTaskSettings,
    &kDescriptor_GroupUpdateTaskSettings,
};
}  // namespace product::tessel_descriptors
