#pragma once
// Resource nodes as compatible rows, firewall data attached to resource nodes, and the
// collection of application subtrees. Rows leave `parent` 0 for the caller to set.
#include <cstdint>
#include <map>
#include <set>

#include "meta/any_ptr.h"
#include "product/hips/hips_records.h"
#include "schema/gen/schema/hips.h"
#include "zul/host_interfaces.h"

namespace pex_settings_compatibility::hips {

// name = the node's name, enabled = flag 0x20, createdByUser = id bit 30.
Hips::ResourceBase MakeResourceBase(const CHipsResource& node);
Hips::File MakeFile(const CHipsResource& node);
Hips::RegKey MakeRegKey(const CHipsResource& node);
Hips::FileExclusion MakeFileExclusion(const CHipsResource& node);
Hips::RegKeyExclusion MakeRegKeyExclusion(const CHipsResource& node);

// A file node gives a Hips::File, a registry node a Hips::RegKey, a node without data record a
// plain Hips::ResourceBase (the roots of the well-known resources are such nodes); any other
// data record fails with zul::CheckFailedException. Rows are made with the locator's allocator.
zul::anydescrptr_t ConvertResourceNode(zul::IServiceLocator* serviceLocator, const CHipsResource& node);
// The same with Hips::FileExclusion and Hips::RegKeyExclusion; an exclusion has no row without
// a data record, which fails as another record does.
zul::anydescrptr_t ConvertExclusionNode(zul::IServiceLocator* serviceLocator, const CHipsResource& node);
// The same two with the allocator, for a caller that converts a whole tree: the locator is
// asked once, not once per node.
zul::anydescrptr_t ConvertResourceNode(zul::IAllocator* allocator, const CHipsResource& node);
zul::anydescrptr_t ConvertExclusionNode(zul::IAllocator* allocator, const CHipsResource& node);

// Gives the node of the id below root (or the prepared node, which takes the id and the root's
// id as parent id) the data record. A node that already holds a record of that type is updated
// in place and keeps its flags; otherwise the record is attached and the flags become 7 (IP
// range) or 6 (web service). No root fails with zul::CheckFailedException; a failed copy with
// zul::CheckResultFailedException "Expression failed". Node pointers taken before may move.
CHipsResource* AttachIpRangeData(std::uint32_t id, const cIpRange& data, CHipsResource* root,
                                 CHipsResource* prepared = nullptr);
CHipsResource* AttachWebServiceData(std::uint32_t id, const cWebService& data, CHipsResource* root,
                                    CHipsResource* prepared = nullptr);

// Breadth-first from start: every visited id into visited, every node without a child that is
// not special into leaves. The tree root stands for the groups of groupRows. An id that names no
// node fails with zul::CheckFailedException.
void CollectApplications(std::set<std::uint64_t>& leaves, std::uint64_t start, CHipsApplication& root,
                         const std::map<std::uint64_t, std::uint32_t>& groupRows, std::set<std::uint64_t>& visited);

}  // namespace pex_settings_compatibility::hips
