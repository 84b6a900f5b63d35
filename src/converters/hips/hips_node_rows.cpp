/*
 * Builds schema rows from resource nodes and puts firewall records on resource nodes. The type of
 * a node's data record picks the row type: FillBase copies what the node itself holds, the
 * record's fields follow, and MakeAny wraps the finished row. The two Attach functions share
 * AttachData, which finds, appends or takes over a node before it copies the record.
 * CollectApplications stands apart and walks the application tree by ids.
 */
#include "converters/hips/hips_node_rows.h"

#include <deque>

#include "bridge/tessel_result.h"
#include "converters/hips/hips_consistency.h"
#include "converters/hips/hips_sources.h"
#include "converters/hips/hips_tree.h"
#include "zul/exceptions.h"
#include "zul/object.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility::hips {
namespace {

namespace ph = product::hips;

inline constexpr std::int32_t kNoExclusionDataLine = 1474;
inline constexpr std::int32_t kOtherDataLine = 1510;
inline constexpr std::int32_t kNoRootLine = 239;
inline constexpr std::int32_t kCopyLine = 248;
inline constexpr std::int32_t kMissingApplicationLine = 0;

ZUL_SHARED_GATE(NodeDataGate)
ZUL_SHARED_GATE(NoRootGate)
ZUL_SHARED_GATE(CopyGate)
ZUL_SHARED_GATE(MissingApplicationGate)

zul::string16_t Wide(const cStringObj& s) { return zul::string16_t(s.c_str(), s.c_str() + s.length()); }

// Fills what the row types have in common, from the node alone. A node with flags 0x21 and id
// 0x40000005 gives enabled and createdByUser both true; the parent stays unset.
template <class Base>
void FillBase(Base& row, const CHipsResource& node) {
    row.name = Wide(node.m_strName);
    row.enabled = (node.m_nFlags & ph::kResourceEnabled) != 0;
    row.createdByUser = (node.m_nID & ph::kUserResourcePrefix) != 0;
}

zul::interface_ptr_t<zul::IAllocator> Allocator(zul::IServiceLocator* serviceLocator) {
    zul::interface_ptr_t<zul::IAllocator> allocator;
    zul::GetInterface(serviceLocator, allocator);
    return allocator;
}

// The descriptor decides which type is created, so the type named in as must be the same one. A
// row passed as an rvalue is moved in, not copied.
template <class Row>
zul::anydescrptr_t MakeAny(zul::IAllocator* allocator, Row&& row) {
    zul::anydescrptr_t any(&SchemaTraits<std::remove_cvref_t<Row>>::descriptor, allocator);
    any.as<std::remove_cvref_t<Row>>() = std::forward<Row>(row);
    return any;
}

// Either fills the prepared node or works on a direct child of root. The two flag values matter
// for a node without a record of this type: appendFlags is what a new node enters the tree with,
// newFlags what it has once the record is attached.
template <class Data>
CHipsResource* AttachData(std::uint32_t id, const Data& data, CHipsResource* root, CHipsResource* prepared,
                          std::uint32_t newFlags, std::uint32_t appendFlags) {
    if (!root) throw zul::detail::CheckFailed(NoRootGate(), kConverterSource, kNoRootLine);
    CHipsResource* node = prepared;
    if (node) {
        // The prepared node is labelled as a child of root but not put into the tree; that is left
        // to the caller.
        node->m_nID = id;
        node->m_nParentID = root->m_nID;
    } else {
        // Looks at direct children alone, and the first one with the id wins; a node deeper down
        // is not found and leads to an append.
        for (CHipsResource& child : root->m_vChilds) {
            if (child.m_nID == id) {
                node = &child;
                break;
            }
        }
        if (!node) {
            CHipsResource fresh;
            fresh.m_nFlags = appendFlags;
            node = AddResourceWithId(id, fresh, *root);
            if (!node) throw zul::detail::CheckResultFailed(CopyGate(), kConverterSource, kCopyLine, zul::eOutOfMemory);
        }
    }
    // A node that holds data of this type is updated in place: no second node, no orphan.
    if (Data* held = tessel::RecordCast<Data>(node->m_data.get())) {
        ZUL_CHECK_RESULT_GATED(CopyGate(), kConverterSource, kCopyLine,
                               ts_zul::TesselErrorToZulResult(held->Assign(data)));
        return node;
    }
    ZUL_CHECK_RESULT_GATED(CopyGate(), kConverterSource, kCopyLine,
                           ts_zul::TesselErrorToZulResult(node->m_data.assign(*data.object())));
    // Written after the copy succeeded, so a failed copy leaves the flags as they were.
    node->m_nFlags = newFlags;
    return node;
}

}  // namespace

Hips::ResourceBase MakeResourceBase(const CHipsResource& node) {
    Hips::ResourceBase row;
    FillBase(row, node);
    return row;
}

Hips::File MakeFile(const CHipsResource& node) {
    Hips::File row;
    FillBase(row, node);
    return row;
}

Hips::RegKey MakeRegKey(const CHipsResource& node) {
    Hips::RegKey row;
    FillBase(row, node);
    return row;
}

Hips::FileExclusion MakeFileExclusion(const CHipsResource& node) {
    Hips::FileExclusion row;
    FillBase(row, node);
    return row;
}

Hips::RegKeyExclusion MakeRegKeyExclusion(const CHipsResource& node) {
    Hips::RegKeyExclusion row;
    FillBase(row, node);
    return row;
}

zul::anydescrptr_t ConvertResourceNode(zul::IServiceLocator* serviceLocator, const CHipsResource& node) {
    // The smart pointer stays in scope for the whole conversion, while the overload works with the
    // raw pointer.
    const zul::interface_ptr_t<zul::IAllocator> allocator = Allocator(serviceLocator);
    return ConvertResourceNode(allocator.raw(), node);
}

// The missing record is handled before the casts, as it is a valid case here, unlike in
// ConvertExclusionNode. The file type is tried first, then the registry type.
zul::anydescrptr_t ConvertResourceNode(zul::IAllocator* allocator, const CHipsResource& node) {
    const zul::SerializableObject* data = node.m_data.get();
    if (!data) return MakeAny(allocator, MakeResourceBase(node));
    if (const cFileResource* file = tessel::RecordCast<cFileResource>(data)) {
        Hips::File row = MakeFile(node);
        row.path = Wide(file->m_path);
        row.recursive = file->m_recursive != 0;
        return MakeAny(allocator, std::move(row));
    }
    if (const cRegKeyResource* reg = tessel::RecordCast<cRegKeyResource>(data)) {
        Hips::RegKey row = MakeRegKey(node);
        row.keyPath = Wide(reg->m_keyPath);
        row.keyValue = Wide(reg->m_valueName);
        row.recursive = reg->m_recursive != 0;
        return MakeAny(allocator, std::move(row));
    }
    // Reached by a node with any other record, for example an IP range or a web service.
    throw zul::detail::CheckFailed(NodeDataGate(), kConverterSource, kOtherDataLine);
}

zul::anydescrptr_t ConvertExclusionNode(zul::IServiceLocator* serviceLocator, const CHipsResource& node) {
    // Checked before the locator is asked for an allocator; the overload checks again for callers
    // that come to it directly.
    if (!node.m_data) throw zul::detail::CheckFailed(NodeDataGate(), kConverterSource, kNoExclusionDataLine);
    const zul::interface_ptr_t<zul::IAllocator> allocator = Allocator(serviceLocator);
    return ConvertExclusionNode(allocator.raw(), node);
}

zul::anydescrptr_t ConvertExclusionNode(zul::IAllocator* allocator, const CHipsResource& node) {
    const zul::SerializableObject* data = node.m_data.get();
    if (!data) throw zul::detail::CheckFailed(NodeDataGate(), kConverterSource, kNoExclusionDataLine);
    if (const cFileResource* file = tessel::RecordCast<cFileResource>(data)) {
        Hips::FileExclusion row = MakeFileExclusion(node);
        row.path = Wide(file->m_path);
        row.recursive = file->m_recursive != 0;
        return MakeAny(allocator, std::move(row));
    }
    if (const cRegKeyResource* reg = tessel::RecordCast<cRegKeyResource>(data)) {
        Hips::RegKeyExclusion row = MakeRegKeyExclusion(node);
        row.keyPath = Wide(reg->m_keyPath);
        row.keyValue = Wide(reg->m_valueName);
        row.recursive = reg->m_recursive != 0;
        return MakeAny(allocator, std::move(row));
    }
    throw zul::detail::CheckFailed(NodeDataGate(), kConverterSource, kOtherDataLine);
}

CHipsResource* AttachIpRangeData(std::uint32_t id, const cIpRange& data, CHipsResource* root, CHipsResource* prepared) {
    return AttachData(id, data, root, prepared, ph::kIpRangeNodeFlags, ph::kIpRangeNodeFlags);
}

// A new node starts with the enabled flag alone and takes the web service flags together with its
// record.
CHipsResource* AttachWebServiceData(std::uint32_t id, const cWebService& data, CHipsResource* root,
                                    CHipsResource* prepared) {
    return AttachData(id, data, root, prepared, ph::kWebServiceNodeFlags, ph::kResourceEnabled);
}

// Nodes are looked up by id, one lookup for each queue entry. The visited set is filled but not
// consulted, so an id reached twice is walked twice and the sets keep it once. The rows must not
// contain the root's own id, which would queue the root again without end.
void CollectApplications(std::set<std::uint64_t>& leaves, std::uint64_t start, CHipsApplication& root,
                         const std::map<std::uint64_t, std::uint32_t>& groupRows, std::set<std::uint64_t>& visited) {
    SetParentPointers(root);
    std::deque<std::uint64_t> queue{start};
    while (!queue.empty()) {
        const std::uint64_t id = queue.front();
        queue.pop_front();
        visited.insert(id);
        const CHipsApplication* node = FindNode(root, id);
        if (!node) throw zul::detail::CheckFailed(MissingApplicationGate(), kConverterSource, kMissingApplicationLine);
        if (node == &root) {
            // Groups come from the rows and not from the root's children, so a group without a row
            // is left out. The root itself does not become a leaf, even when there are no rows.
            for (const auto& [group, row] : groupRows) queue.push_back(group);
            continue;
        }
        bool hasChildren = false;
        for (const CHipsApplication& child : node->m_vChilds) {
            if (IsSpecialApplicationNode(child)) continue;
            queue.push_back(child.m_nID);
            hasChildren = true;
        }
        // Special children do not count: a group whose children are all special is a leaf itself,
        // while one with a single ordinary child passes that role down to the child.
        if (!hasChildren) leaves.insert(id);
    }
}

}  // namespace pex_settings_compatibility::hips
