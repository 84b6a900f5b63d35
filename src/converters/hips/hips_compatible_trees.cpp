// The HIPS trees of a settings record as compatible rows. Each tree is walked breadth-first, so
// a row's parent always has a lower index; the row order is what the compatible side sees and
// what the matching of the next apply meets.
#include <boost/numeric/conversion/cast.hpp>
#include <deque>
#include <type_traits>
#include <typeinfo>

#include "bridge/enum_conversion.h"
#include "converters/hips/hips_any_base.h"
#include "converters/hips/hips_interface.h"
#include "converters/hips/hips_row_maps.h"
#include "converters/hips/hips_sources.h"
#include "zul/exceptions.h"
#include "zul/object.h"
#include "schema/gen/schema/hips.h"

namespace pex_settings_compatibility::hips {
namespace {

namespace ph = product::hips;

inline constexpr std::int32_t kNoResourceEntryLine = 1786;
inline constexpr std::int32_t kNoPrivilegeEntryLine = 1796;
inline constexpr std::int32_t kNoGroupEntryLine = 1809;
inline constexpr std::int32_t kNotAGroupLine = 1811;
inline constexpr std::int32_t kNoExclusionEntryLine = 1827;
inline constexpr std::int32_t kPrivilegeDataLine = 1584;

ZUL_SHARED_GATE(NoResourceEntryGate)
ZUL_SHARED_GATE(NoPrivilegeEntryGate)
ZUL_SHARED_GATE(NoGroupEntryGate)
ZUL_SHARED_GATE(NotAGroupGate)
ZUL_SHARED_GATE(NoExclusionEntryGate)
ZUL_SHARED_GATE(PrivilegeDataGate)

// Resource nodes below the registry root with this flag are not shown on the compatible side.
inline constexpr std::uint32_t kHiddenRegistryResource = 0x40;

zul::string16_t Wide(const cStringObj& s) { return zul::string16_t(s.c_str(), s.c_str() + s.length()); }

// The failure ladder maps a too-large row index as a failed cast: it must stay one.
static_assert(std::is_base_of_v<std::bad_cast, boost::numeric::positive_overflow>);

// The next row index; an index past 32 bits fails as a numeric conversion (std::bad_cast).
template <class Vector>
std::uint32_t NextIndex(const Vector& rows) {
    return boost::numeric_cast<std::uint32_t>(rows.size());
}

bool IsResourceRoot(const CHipsResource& node) {
    return node.m_nID == ph::kResourceRootId && node.m_nParentID == ph::kResourceRootId;
}

// The ancestor of node directly below the resource root (node itself when it is there).
const CHipsResource* TopLevelAncestor(const CHipsResource* node) {
    while (node && node->m_pParent && !IsResourceRoot(*node->m_pParent)) node = node->m_pParent;
    return node;
}

struct ResourceEntry {
    const CHipsResource* node;
    std::uint32_t top;                       // id of the ancestor below the root
    std::optional<std::uint32_t> parentRow;  // none for the roots of the walk
};

// The locator's allocator for the rows of one tree, asked for when the first row is made.
class RowAllocator {
public:
    explicit RowAllocator(zul::IServiceLocator* serviceLocator) : m_serviceLocator(serviceLocator) {}
    zul::IAllocator* get() {
        if (!m_asked) {
            zul::GetInterface(m_serviceLocator, m_allocator);
            m_asked = true;
        }
        return m_allocator.raw();
    }

private:
    zul::IServiceLocator* m_serviceLocator;
    zul::interface_ptr_t<zul::IAllocator> m_allocator;
    bool m_asked = false;
};

void ConvertResources(HipsCompatibleTrees& out, zul::IServiceLocator* serviceLocator, CHipsResource& root) {
    RowAllocator allocator(serviceLocator);
    std::deque<ResourceEntry> queue;
    for (const std::uint32_t id : {ph::kFileResourcesId, ph::kRegistryResourcesId}) {
        const CHipsResource* node = FindNode(root, id);
        const CHipsResource* top = TopLevelAncestor(node);
        queue.push_back({node, top ? top->m_nID : 0u, std::nullopt});
    }
    while (!queue.empty()) {
        const ResourceEntry entry = queue.front();
        queue.pop_front();
        ZUL_CHECK_GATED(NoResourceEntryGate(), kConverterSource, kNoResourceEntryLine, entry.node != nullptr);
        const CHipsResource& node = *entry.node;
        const bool shown = entry.top == ph::kFileResourcesId ||
                           (entry.top == ph::kRegistryResourcesId && !(node.m_nFlags & kHiddenRegistryResource));
        if (!shown) continue;
        const std::uint32_t n = NextIndex(out.resources);
        out.resourceRows[node.m_nID] = n;
        zul::anydescrptr_t row = ConvertResourceNode(allocator.get(), node);
        const_cast<Hips::ResourceBase*>(AnyBaseCast<Hips::ResourceBase>(row))->parent = entry.parentRow.value_or(n);
        out.resources.push_back(std::move(row));
        for (const CHipsResource& child : node.m_vChilds) queue.push_back({&child, entry.top, n});
    }
}

std::uint32_t PrivilegeType(const CHipsResource& node) {
    const zul::SerializableObject* data = node.m_data.get();
    if (!data) return 0;
    const cPrivilegeResource* privilege = tessel::RecordCast<cPrivilegeResource>(data);
    ZUL_CHECK_GATED(PrivilegeDataGate(), kConverterSource, kPrivilegeDataLine, privilege != nullptr);
    return static_cast<std::uint32_t>(ConvertEnum(kPrivilegeTypeRules, std::uint32_t{privilege->m_privilege}));
}

void ConvertPrivileges(HipsCompatibleTrees& out, CHipsResource& root) {
    struct Entry {
        const CHipsResource* node;
        std::optional<std::uint32_t> parentRow;
    };
    std::deque<Entry> queue{{FindNode(root, ph::kPrivilegesRootId), std::nullopt}};
    while (!queue.empty()) {
        const Entry entry = queue.front();
        queue.pop_front();
        ZUL_CHECK_GATED(NoPrivilegeEntryGate(), kConverterSource, kNoPrivilegeEntryLine, entry.node != nullptr);
        const CHipsResource& node = *entry.node;
        const std::uint32_t n = NextIndex(out.privileges);
        out.privilegeRows[node.m_nID] = n;
        Hips::Privilege row;
        row.name = Wide(node.m_strName);
        row.parent = entry.parentRow.value_or(n);
        row.type = PrivilegeType(node);
        out.privileges.push_back(std::move(row));
        for (const CHipsResource& child : node.m_vChilds) queue.push_back({&child, n});
    }
}

template <class Row>
void FillApplicationBase(Row& row, zul::IServiceLocator* serviceLocator, CHipsSettings& record,
                         const HipsCompatibleTrees& trees, const CHipsApplication& node) {
    row.name = Wide(node.m_strName);
    ConvertResourceRules(node, record, trees.resourceRows, row.resources);
    ConvertPrivilegeRules(node, record, trees.privilegeRows, row.privileges);
    row.networkPacketRules = ConvertToPexNetworkPacketRules(serviceLocator, record, &node);
    row.networkAccessRules = ConvertToPexNetworkAccessRules(node, record);
}

void ConvertApplicationGroups(HipsCompatibleTrees& out, zul::IServiceLocator* serviceLocator, CHipsSettings& record) {
    CHipsApplication& root = record.m_applicationRoot;
    // The special-node test reads the parent pointers.
    SetParentPointers(root);
    std::deque<const CHipsApplication*> queue;
    for (const CHipsApplication& child : root.m_vChilds) queue.push_back(&child);
    while (!queue.empty()) {
        const CHipsApplication* entry = queue.front();
        queue.pop_front();
        ZUL_CHECK_GATED(NoGroupEntryGate(), kConverterSource, kNoGroupEntryLine, entry != nullptr);
        const CHipsApplication& node = *entry;
        ZUL_CHECK_GATED(NotAGroupGate(), kConverterSource, kNotAGroupLine, ph::IsGroupId(node.m_nID));
        if (IsSpecialApplicationNode(node)) continue;
        const std::uint32_t n = NextIndex(out.appGroups);
        out.groupRows[node.m_nID] = n;
        Hips::ApplicationGroup row;
        FillApplicationBase(row, serviceLocator, record, out, node);
        const CHipsApplication* parent = node.m_pParent;
        row.parent = parent == &root ? n : MapAt(out.groupRows, parent->m_nID);
        for (const CHipsApplication& child : node.m_vChilds) {
            if (ph::IsGroupId(child.m_nID)) {
                queue.push_back(&child);
                continue;
            }
            Hips::Application application;
            FillApplicationBase(application, serviceLocator, record, out, child);
            application.hash = static_cast<std::int64_t>(child.m_qwHash);
            application.info = Wide(child.m_strInfo);
            application.nativePath = Wide(child.m_strNativePath);
            row.applications.push_back(std::move(application));
        }
        out.appGroups.push_back(std::move(row));
    }
}

void ConvertExclusions(HipsCompatibleTrees& out, zul::IServiceLocator* serviceLocator, CHipsResource& root) {
    RowAllocator allocator(serviceLocator);
    const CHipsResource* exclusions = FindNode(root, ph::kExclusionsRootId);
    // Every child of the root is a row; deeper nodes, should there be any, grow the list further.
    if (exclusions) out.exclusions.reserve(out.exclusions.size() + exclusions->m_vChilds.size());
    std::deque<const CHipsResource*> queue{exclusions};
    bool first = true;
    while (!queue.empty()) {
        const CHipsResource* node = queue.front();
        queue.pop_front();
        ZUL_CHECK_GATED(NoExclusionEntryGate(), kConverterSource, kNoExclusionEntryLine, node != nullptr);
        // The exclusions root itself is no exclusion.
        if (!first) {
            out.exclusions.push_back(ConvertExclusionNode(allocator.get(), *node));
        }
        first = false;
        for (const CHipsResource& child : node->m_vChilds) queue.push_back(&child);
    }
}

}  // namespace

void BuildCompatibleHipsTrees(HipsCompatibleTrees& out, zul::IServiceLocator* serviceLocator, CHipsSettings& record) {
    // The ancestor tests read the parent pointers.
    SetParentPointers(record.m_resourceRoot);
    ConvertResources(out, serviceLocator, record.m_resourceRoot);
    ConvertPrivileges(out, record.m_resourceRoot);
    ConvertApplicationGroups(out, serviceLocator, record);
    ConvertExclusions(out, serviceLocator, record.m_resourceRoot);
}

}  // namespace pex_settings_compatibility::hips
