/*
 * Keeps structure descriptors in a map by serid, behind one mutex, and answers lookups from it.
 * Registration fills the map, while FailFind and AnswerNull lay prepared answers over it that Find
 * consults first and Peek passes by. The two Register... methods of MetaInfoProvider only feed
 * whole lists through Register, so they should run before lookups rely on them. The registry
 * stores bare pointers and frees none, so a descriptor must live as long as it is registered.
 */
#include "host/meta/meta_info_provider.h"

#include "host/statistics/statistics_registration.h"
#include "host/tessel/hips_record_registration.h"
#include "product/control/device_control_records.h"
#include "product/control/encryption_records.h"
#include "product/tessel/integrity_monitor_records.h"
#include "product/tasks/agent_task_records.h"
#include "product/tessel/storage_records.h"
#include "product/detection/connector_records.h"
#include "product/detection/detection_switch_records.h"
#include "product/detection/edr_records.h"
#include "product/detection/log_inspector_records.h"
#include "product/detection/platform_link_records.h"
#include "product/detection/integrity_records.h"
#include "product/detection/plavo_records.h"
#include "product/threat/prevention_records.h"
#include "product/threat/sandbox_records.h"
#include "product/threat/protection_records.h"
#include "product/threat/scan_records.h"
#include "product/control/application_control_records.h"
#include "product/control/web_control_records.h"
#include "product/tasks/scan_update_task_records.h"
#include "product/tasks/response_task_records.h"
#include "schema/gen/schema.h"

namespace host {

// Null is ignored without a report, which lets the list loops below pass their entries on
// unchecked. When two descriptors share a serid, the later one wins.
void DescriptorRegistry::Register(const zul::StructDescriptor* descriptor) {
    if (descriptor == nullptr) return;
    std::lock_guard lock(m_mutex);
    m_descriptors[descriptor->Serid()] = descriptor;
}

// Removes the descriptor alone: an injected failure, a null answer and the lookup counts for this
// serid stay.
void DescriptorRegistry::Unregister(zul::types::serid_t serid) {
    std::lock_guard lock(m_mutex);
    m_descriptors.erase(serid);
}

void DescriptorRegistry::FailFind(zul::types::serid_t serid, zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    // 0 clears the entry instead of storing it, because Find returns whatever m_failures holds,
    // and a stored 0 would look like success with *out never set.
    if (rc == 0)
        m_failures.erase(serid);
    else
        m_failures[serid] = rc;
}

void DescriptorRegistry::AnswerNull(zul::types::serid_t serid, bool on) {
    std::lock_guard lock(m_mutex);
    if (on)
        m_nullAnswers[serid] = true;
    else
        m_nullAnswers.erase(serid);
}

// The order of the answers matters: an injected failure beats a null answer, and both beat the
// registered descriptor. *out is written only on success, so a caller must look at the result
// first.
zul::result_t DescriptorRegistry::Find(zul::types::serid_t serid, const zul::StructDescriptor** out) {
    if (out == nullptr) return zul::eInvalidArgument;
    std::lock_guard lock(m_mutex);
    // Counted before the answer is chosen, so failed and unknown lookups count too. A serid seen
    // for the first time starts from 0.
    ++m_finds[serid];
    ++m_totalFinds;
    if (auto failure = m_failures.find(serid); failure != m_failures.end()) return failure->second;
    if (m_nullAnswers.count(serid) != 0) {
        *out = nullptr;
        return zul::sOk;
    }
    auto found = m_descriptors.find(serid);
    if (found == m_descriptors.end()) return kUnknownSerid;
    *out = found->second;
    return zul::sOk;
}

// Looks at m_descriptors alone, so injected failures and null answers do not reach its callers,
// the serializer's reader of held structures among them. Null means that nothing is registered.
const zul::StructDescriptor* DescriptorRegistry::Peek(zul::types::serid_t serid) const {
    std::lock_guard lock(m_mutex);
    auto found = m_descriptors.find(serid);
    return found == m_descriptors.end() ? nullptr : found->second;
}

std::uint32_t DescriptorRegistry::FindCount(zul::types::serid_t serid) const {
    std::lock_guard lock(m_mutex);
    // Uses find rather than [], which would add an entry and could not be used in a const method.
    auto found = m_finds.find(serid);
    return found == m_finds.end() ? 0 : found->second;
}

std::uint32_t DescriptorRegistry::TotalFindCount() const {
    std::lock_guard lock(m_mutex);
    return m_totalFinds;
}

// Each Register takes the mutex by itself, so a lookup from another thread in the meantime can
// meet a half-filled registry.
void MetaInfoProvider::RegisterSchema() {
    for (const auto& list :
         {pex_settings_compatibility::SchemaDescriptors(), pex_settings_compatibility::SchemaHostRootDescriptors()}) {
        for (std::size_t i = 0; i < list.count; ++i) Register(list.items[i]);
    }
    // Hands over the registry itself, and that function does the registering.
    RegisterStatisticsLayerDescriptors(*this);
}

// The order of the lists would matter only where two of them carry the same serid: the later list
// then replaces the earlier entry.
void MetaInfoProvider::RegisterProductRecords() {
    for (const zul::StructDescriptor* d : tessel::descriptors::kCatalogueDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kIntegrityMonitorDescriptors) Register(d);
    RegisterStatisticsRecordDescriptors(*this);
    for (const zul::StructDescriptor* d : tessel::descriptors::kThreatScanDescriptors) Register(d);
    for (const zul::StructDescriptor* d : HipsRecordDescriptors()) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kStorageDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kSandboxDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kPreventionDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kThreatProtectionDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kDeviceControlDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kConnectorDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kEdrDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kPlatformLinkDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kLogInspectorDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kDetectionSwitchDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kAgentTaskDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kApplicationControlDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kWebControlDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kScanUpdateTaskDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kIntegrityDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kPlavoDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kEncryptionDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kApplicationSettingsDescriptors) Register(d);
    for (const zul::StructDescriptor* d : tessel::descriptors::kResponseTaskDescriptors) Register(d);
}

// Reports null as an error, where Register would pass over it in silence.
zul::result_t FallbackMetaInfoProvider::RegisterDescriptor(const zul::StructDescriptor* descriptor) {
    if (descriptor == nullptr) return zul::eInvalidArgument;
    Register(descriptor);
    return zul::sOk;
}

}  // namespace host
