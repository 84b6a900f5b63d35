#pragma once
// The network isolation, server binding, wipe and modify installation records, made from their
// definitions in agent_task_records.def: the structs, their layout asserts, field copies and
// tables, tessel::descriptors::kAgentTaskDescriptors and tessel::registry::kAgentTaskTypes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bridge/address.h"
#include "bridge/tessel/records.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace product::response {

// Ports from start to end; a list of them with its own switch.
struct PortRange {
    std::uint16_t start = 0;
    std::uint16_t end = 0;
};
struct PortRanges {
    zul::types::vector_t<PortRange> ranges;
    bool enabled = false;
};

// What an isolated host may still reach: a plain structure held in a framework vector, without
// a record header.
struct NetworkExclusionRule {
    // Only names the element type in the record's descriptor; this stand-in's id.
    static constexpr std::uint32_t kSerId = 0x561173eeu;

    zul::string16_t name;
    zul::types::IpAddressVariant remoteAddress;
    bool hasRemoteAddress = false;
    std::uint8_t protocol = 0;
    bool hasProtocol = false;
    PortRanges localPorts;
    PortRanges remotePorts;
    std::uint32_t dataSource = 0;
    bool hasDataSource = false;
    zul::types::vector_t<zul::string16_t> applications;
    bool hasApplications = false;
};

static_assert(offsetof(NetworkExclusionRule, remoteAddress) == 48);
static_assert(offsetof(NetworkExclusionRule, hasRemoteAddress) == 72);
static_assert(offsetof(NetworkExclusionRule, protocol) == 73);
static_assert(offsetof(NetworkExclusionRule, hasProtocol) == 74);
static_assert(offsetof(NetworkExclusionRule, localPorts) == 80);
static_assert(offsetof(NetworkExclusionRule, remotePorts) == 120);
static_assert(offsetof(NetworkExclusionRule, dataSource) == 160);
static_assert(offsetof(NetworkExclusionRule, hasDataSource) == 164);
static_assert(offsetof(NetworkExclusionRule, applications) == 168);
static_assert(offsetof(NetworkExclusionRule, hasApplications) == 200);
static_assert(sizeof(NetworkExclusionRule) == 208);

}  // namespace product::response

#define TS_RECORDS_FILE "product/tasks/agent_task_records.def"
#define TS_RECORDS_GROUP AgentTask
#include "bridge/tessel/define_records.h"

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> AgentTaskRecordTypes() { return tessel::registry::kAgentTaskTypes; }

}  // namespace product
