// The combined firewall-and-HIPS kind through the loaded module's facade: a filled profile set
// read, applied unchanged and with rows renamed, moved, added and removed, and what the product
// ids do meanwhile; the notify-only switch, the known networks and the product-wide copy.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../support/hips_sample_record.h"
#include "host/tessel/tessel_text.h"
#include "meta/zul_struct_to_json.h"
#include "facade_host_test.h"
#include "product/hips/hips_records.h"
#include "product/tessel/storage_records.h"
#include "schema/gen/schema/hips.h"

namespace {

namespace pex = pex_settings_compatibility;
using pex::ISettingsCompatibilityFacade;
using pex::SettingsType;

constexpr std::uint32_t kHipsAndFirewall = 0xcf9370d5u;

void Text(cStringObj& s, const char* text) { ASSERT_EQ(s.assign(text, tessel::cCP_ANSI), 0u); }

CHipsResource& AddResource(CHipsResource& parent, std::uint32_t id, const char* name, const char* path) {
    CHipsResource node;
    node.m_nID = id;
    node.m_nParentID = parent.m_nID;
    node.m_nFlags = 0x22;
    Text(node.m_strName, name);
    cFileResource file;
    Text(file.m_path, path);
    EXPECT_EQ(node.m_data.assign(*file.object()), 0u);
    EXPECT_EQ(parent.m_vChilds.push_back(node), 0u);
    return parent.m_vChilds[parent.m_vChilds.size() - 1];
}

CHipsResource* Find(CHipsResource& node, std::uint32_t id) {
    if (node.m_nID == id) return &node;
    for (CHipsResource& child : node.m_vChilds) {
        if (CHipsResource* found = Find(child, id)) return found;
    }
    return nullptr;
}

void CollectIds(const CHipsResource& node, std::vector<std::uint64_t>& out) {
    out.push_back(node.m_nID);
    for (const CHipsResource& child : node.m_vChilds) CollectIds(child, out);
}
void CollectIds(const CHipsApplication& node, std::vector<std::uint64_t>& out) {
    out.push_back(node.m_nID);
    for (const CHipsApplication& child : node.m_vChilds) CollectIds(child, out);
}

class HipsFirewallKindE2eTest : public e2e::FacadeHostTest {
protected:
    CHipsSettings record;
    cNetWatchSettings netWatch;

    HipsFirewallKindE2eTest() { hips_sample::FillRecord(record); }

    void AddNetwork(std::uint32_t number, const char* name, std::uint8_t lastOctet) {
        cNetWatchNetwork network;
        Text(network.m_name, name);
        network.m_number = number;
        network.m_type = 1;
        network.m_address.m_address.m_version = 4;
        network.m_address.m_address.m_ipV4 = 0xC0A80000u | lastOctet;
        network.m_address.m_prefixLength = 24;
        ASSERT_EQ(netWatch.m_networks.push_back(network), 0u);
    }
    // The profiles of the kind, from the record and the networks as they stand.
    void Store(bool productAndNetworks = true) {
        cTmProfileTree* task = tm.AddProfile("HipsTask", "hipstask");
        ASSERT_NE(task, nullptr);
        task->m_profile.m_data.m_enabled = 1;
        cTmProfileTree* firewall = tm.AddProfile("Firewall", "firewall");
        ASSERT_NE(firewall, nullptr);
        firewall->m_profile.m_data.m_enabled = 1;
        for (const char* name : {"Hips", "HipsProduct"}) {
            if (name[4] && !productAndNetworks) continue;
            ASSERT_NE(tm.AddProfile(name, name[4] ? "hipsProduct" : "hips"), nullptr);
            ASSERT_TRUE(tessel::Succeeded(tm.SetSettings(name, *record.object())));
        }
        if (!productAndNetworks) return;
        ASSERT_NE(tm.AddProfile("NetWatch", "netwatch"), nullptr);
        ASSERT_TRUE(tessel::Succeeded(tm.SetSettings("NetWatch", *netWatch.object())));
    }
    template <class R>
    R& Stored(const char* name) {
        cTmProfileTree* tree = tm.Find(name);
        R* out = tree ? tessel::RecordCast<R>(tree->m_profile.m_data.settings()) : nullptr;
        if (!out) throw std::runtime_error(std::string("no record in ") + name);
        return *out;
    }
    zul::anydescrptr_t Read() {
        zul::anydescrptr_t out;
        EXPECT_EQ(Facade().GetSettings(kHipsAndFirewall, out, SettingsType::WebApi), 0u);
        return out;
    }
    static pex::Hips::Settings& Of(zul::anydescrptr_t& settings) {
        return *static_cast<pex::Hips::Settings*>(settings.get());
    }
    void Apply(const zul::anydescrptr_t& settings) {
        ASSERT_EQ(Facade().ApplySettings(settings, SettingsType::WebApi), 0u);
    }
    std::vector<std::uint64_t> Ids(const char* name) {
        std::vector<std::uint64_t> out;
        CollectIds(Stored<CHipsSettings>(name).m_resourceRoot, out);
        CollectIds(Stored<CHipsSettings>(name).m_applicationRoot, out);
        return out;
    }
    std::string Path(std::uint32_t id) {
        CHipsResource* node = Find(Stored<CHipsSettings>("Hips").m_resourceRoot, id);
        if (!node) return "<none>";
        const cFileResource* file = tessel::RecordCast<cFileResource>(node->m_data.get());
        return file ? host::tessel_text::ToUtf8(file->m_path) : "<no file>";
    }
    std::string Name(std::uint32_t id) {
        CHipsResource* node = Find(Stored<CHipsSettings>("Hips").m_resourceRoot, id);
        return node ? host::tessel_text::ToUtf8(node->m_strName) : "<none>";
    }
    static pex::Hips::ResourceBase& Base(zul::anydescrptr_t& row) {
        return *static_cast<pex::Hips::ResourceBase*>(row.get());
    }
    std::size_t Traced(const std::string& text) {
        std::size_t count = 0;
        for (const std::string& line : tracer->Texts(700)) count += line.find(text) != std::string::npos;
        return count;
    }
    // The resource rows without the one at index.
    static void EraseRow(zul::types::vector_t<zul::anydescrptr_t>& rows, std::size_t index) {
        zul::types::vector_t<zul::anydescrptr_t> kept;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i != index) kept.push_back(std::move(rows[i]));
        }
        rows = std::move(kept);
    }
    static std::size_t RowOf(const zul::types::vector_t<zul::anydescrptr_t>& rows, const char16_t* name) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (std::u16string(static_cast<const pex::Hips::ResourceBase*>(rows[i].get())->name.c_str()) == name) {
                return i;
            }
        }
        return rows.size();
    }
    // Application resource rules are left out where rows are removed, so that no rule names a
    // row index that changed.
    static void DropResourceRules(pex::Hips::HipsSettings& hips) {
        for (auto& group : hips.appGroups.value) {
            group.resources = {};
            for (auto& application : group.applications) application.resources = {};
        }
    }
};

TEST_F(HipsFirewallKindE2eTest, AnUnchangedApplyKeepsEveryIdAndReadsBackTheSame) {
    AddNetwork(3, "Office", 1);
    Store();
    const std::vector<std::uint64_t> ids = Ids("Hips");
    tracer->AcceptLevels({700});
    zul::anydescrptr_t first = Read();
    EXPECT_EQ(Of(first).hips.resources.value.size(), 4u);
    EXPECT_TRUE(Of(first).firewall.enabled.value);
    ASSERT_EQ(Of(first).firewall.availableNetworks.value.size(), 1u);
    Apply(first);
    EXPECT_EQ(Ids("Hips"), ids);
    EXPECT_EQ(Ids("HipsProduct"), ids);
    // Identical trees: nothing appended, moved or removed.
    EXPECT_EQ(Traced("Dumping match results..."), 4u);
    EXPECT_EQ(Traced("Unmatched"), 0u);
    EXPECT_EQ(Traced(", parent = (0x"), 0u);
    EXPECT_EQ(Traced("Delete "), 0u);

    zul::anydescrptr_t second = Read();
    Apply(second);
    zul::anydescrptr_t third = Read();
    EXPECT_EQ(Json(third), Json(second));
    EXPECT_EQ(Ids("Hips"), ids);
}

TEST_F(HipsFirewallKindE2eTest, RenamedMovedAddedAndRemovedRowsReuseIdsByTheRules) {
    CHipsResource& files = *Find(record.m_resourceRoot, 2);
    CHipsResource& folder = AddResource(files, 0x40000010, "Folder", "C:\\Folder");
    AddResource(folder, 0x40000011, "Inside", "C:\\Folder\\Inside");
    AddResource(*Find(record.m_resourceRoot, 2), 0x40000012, "Loose", "C:\\Loose");
    AddResource(*Find(record.m_resourceRoot, 2), 0x40000013, "Gone", "C:\\Gone");
    Store();
    zul::anydescrptr_t settings = Read();
    auto& hips = Of(settings).hips;
    DropResourceRules(hips);
    auto& rows = hips.resources.value;
    Base(rows[RowOf(rows, u"Documents")]).name = u"Papers";                       // renamed leaf
    Base(rows[RowOf(rows, u"Loose")]).parent = static_cast<std::uint32_t>(RowOf(rows, u"Folder"));  // moved
    EraseRow(rows, RowOf(rows, u"Gone"));                                          // removed
    Apply(settings);

    EXPECT_EQ(Name(hips_sample::kFile), "Papers");
    EXPECT_EQ(Find(Stored<CHipsSettings>("Hips").m_resourceRoot, 0x40000012)->m_nParentID, 0x40000010u);
    EXPECT_EQ(Name(0x40000013), "<none>");
    EXPECT_EQ(Name(0x40000011), "Inside");

    // A row added: a new id of the created kind below its parent's node.
    zul::anydescrptr_t again = Read();
    auto& more = Of(again).hips.resources.value;
    zul::anydescrptr_t added(&pex::SchemaTraits<pex::Hips::File>::descriptor, allocator.get());
    auto& file = added.as<pex::Hips::File>();
    file.parent = static_cast<std::uint32_t>(RowOf(more, u"Folder"));
    file.name = u"New";
    file.enabled = true;
    file.createdByUser = true;
    file.path = u"C:\\Folder\\New";
    more.push_back(std::move(added));
    Apply(again);
    // The id is the next one of the created kind: one above the largest still in the tree.
    const CHipsResource* node = Find(Stored<CHipsSettings>("Hips").m_resourceRoot, 0x40000013);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(Name(0x40000013), "New");
    EXPECT_EQ(node->m_nParentID, 0x40000010u);
    EXPECT_EQ(Path(0x40000013), "C:\\Folder\\New");
}

TEST_F(HipsFirewallKindE2eTest, EqualNamesPairInKeyOrder) {
    // The vector holds the larger id first; the rows follow the vector.
    AddResource(*Find(record.m_resourceRoot, 2), 0x40000021, "dup", "C:\\first");
    AddResource(*Find(record.m_resourceRoot, 2), 0x40000020, "dup", "C:\\second");
    Store();
    zul::anydescrptr_t settings = Read();
    Apply(settings);
    // The lower row (the first path) goes to the lower id.
    EXPECT_EQ(Path(0x40000020), "C:\\first");
    EXPECT_EQ(Path(0x40000021), "C:\\second");
}

// A renamed branch whose two rows "x" both find the branch's one node "x": each node still gets
// one row, and every row comes back on the next read.
TEST_F(HipsFirewallKindE2eTest, APairingStaysOneToOne) {
    CHipsResource& a = AddResource(*Find(record.m_resourceRoot, 2), 0x40000030, "A", "C:\\A");
    AddResource(a, 0x40000031, "x", "C:\\A\\x");
    AddResource(*Find(record.m_resourceRoot, 0x40000030), 0x40000032, "y", "C:\\A\\y");
    CHipsResource& b = AddResource(*Find(record.m_resourceRoot, 2), 0x40000033, "B", "C:\\B");
    AddResource(b, 0x40000034, "x", "C:\\B\\x");
    Store();
    zul::anydescrptr_t settings = Read();
    auto& rows = Of(settings).hips.resources.value;
    const std::uint32_t aRow = static_cast<std::uint32_t>(RowOf(rows, u"A"));
    Base(rows[aRow]).name = u"A2";
    zul::anydescrptr_t added(&pex::SchemaTraits<pex::Hips::File>::descriptor, allocator.get());
    auto& file = added.as<pex::Hips::File>();
    file.parent = aRow;
    file.name = u"x";
    file.enabled = true;
    file.createdByUser = true;
    file.path = u"C:\\A\\x2";
    rows.push_back(std::move(added));
    const std::size_t applied = rows.size();
    Apply(settings);

    zul::anydescrptr_t back = Read();
    EXPECT_EQ(Of(back).hips.resources.value.size(), applied);
    CHipsResource& stored = *Find(Stored<CHipsSettings>("Hips").m_resourceRoot, 0x40000030);
    EXPECT_EQ(host::tessel_text::ToUtf8(stored.m_strName), "A2");
    EXPECT_EQ(stored.m_vChilds.size(), 3u);
    ASSERT_NE(Find(Stored<CHipsSettings>("Hips").m_resourceRoot, 0x40000034), nullptr);
}

TEST_F(HipsFirewallKindE2eTest, AThirdResourceRootIsIgnored) {
    Store();
    const std::vector<std::uint64_t> ids = Ids("Hips");
    zul::anydescrptr_t settings = Read();
    auto& rows = Of(settings).hips.resources.value;
    const std::uint32_t third = static_cast<std::uint32_t>(rows.size());
    for (std::uint32_t parent : {third, third}) {
        zul::anydescrptr_t row(&pex::SchemaTraits<pex::Hips::File>::descriptor, allocator.get());
        auto& file = row.as<pex::Hips::File>();
        file.parent = parent;
        file.name = u"third";
        file.path = u"C:\\third";
        rows.push_back(std::move(row));
    }
    Apply(settings);
    EXPECT_EQ(Ids("Hips"), ids);
}

TEST_F(HipsFirewallKindE2eTest, NotifyOnlyClearsAndSetsTheTwoBitsOnly) {
    record.m_firewallOptions.m_notifyBits = 7;
    Store();
    zul::anydescrptr_t settings = Read();
    EXPECT_FALSE(Of(settings).firewall.notifyOnly.value);
    Of(settings).firewall.notifyOnly = {true, true, false};
    Apply(settings);
    EXPECT_EQ(Stored<CHipsSettings>("Hips").m_firewallOptions.m_notifyBits, 4u);
    zul::anydescrptr_t back = Read();
    EXPECT_TRUE(Of(back).firewall.notifyOnly.value);
    EXPECT_TRUE(Of(back).firewall.notifyOnly.mandatory);
    Of(back).firewall.notifyOnly.value = false;
    Apply(back);
    EXPECT_EQ(Stored<CHipsSettings>("Hips").m_firewallOptions.m_notifyBits, 7u);

    Stored<CHipsSettings>("HipsProduct").m_firewallOptions.m_notifyBits = 5;
    zul::anydescrptr_t five = Read();
    EXPECT_FALSE(Of(five).firewall.notifyOnly.value);
}

TEST_F(HipsFirewallKindE2eTest, NewNetworksAreNumberedAboveEveryNumberGiven) {
    AddNetwork(3, "Office", 1);
    AddNetwork(9, "Home", 2);
    netWatch.m_nextNetworkNumber = 5;
    Store();
    zul::anydescrptr_t settings = Read();
    auto& networks = Of(settings).firewall.availableNetworks.value;
    ASSERT_EQ(networks.size(), 2u);
    // Reordered, with one network added at the end.
    std::swap(networks[0], networks[1]);
    pex::Hips::AvailableNetwork added = networks[0];
    added.name = u"Cafe";
    networks.push_back(added);
    Apply(settings);
    const cNetWatchSettings& stored = Stored<cNetWatchSettings>("NetWatch");
    ASSERT_EQ(stored.m_networks.size(), 3u);
    EXPECT_EQ(host::tessel_text::ToUtf8(stored.m_networks[0].m_name), "Home");
    EXPECT_EQ(stored.m_networks[0].m_number, 9u);
    EXPECT_EQ(stored.m_networks[1].m_number, 3u);
    EXPECT_EQ(stored.m_networks[2].m_number, 10u);
    EXPECT_EQ(stored.m_nextNetworkNumber, 11u);
}

TEST_F(HipsFirewallKindE2eTest, AStoredNextNumberAboveEveryNetworkStays) {
    AddNetwork(3, "Office", 1);
    netWatch.m_nextNetworkNumber = 12;
    Store();
    zul::anydescrptr_t settings = Read();
    Apply(settings);
    EXPECT_EQ(Stored<cNetWatchSettings>("NetWatch").m_nextNetworkNumber, 12u);
    EXPECT_EQ(Stored<cNetWatchSettings>("NetWatch").m_networks[0].m_number, 3u);
}

TEST_F(HipsFirewallKindE2eTest, WithoutTheProductWideAndNetworkProfilesTheirFieldsStayEmpty) {
    Store(false);
    zul::anydescrptr_t settings = Read();
    const pex::Hips::FirewallSettings& firewall = Of(settings).firewall;
    EXPECT_TRUE(firewall.enabled.value);
    EXPECT_TRUE(firewall.networkPacketRules.value.empty());
    EXPECT_TRUE(firewall.availableNetworks.value.empty());
    EXPECT_FALSE(firewall.notifyOnly.value);
    EXPECT_FALSE(firewall.notifyOnly.mandatory || firewall.notifyOnly.locked);
    EXPECT_TRUE(Of(settings).hips.resources.value.empty());
}

TEST_F(HipsFirewallKindE2eTest, AfterAnApplyTheProductWideRecordEqualsTheHipsRecord) {
    AddResource(*Find(record.m_resourceRoot, 2), 0x40000040, "Mine", "C:\\Mine");
    record.m_firewallOptions.m_notifyBits = 3;
    Store();
    zul::anydescrptr_t settings = Read();
    auto& rows = Of(settings).hips.resources.value;
    Base(rows[RowOf(rows, u"Mine")]).name = u"Renamed";
    Of(settings).hips.notifyOnly.value = true;
    Of(settings).firewall.notifyOnly = {true, true, false};
    Apply(settings);
    CHipsSettings& hips = Stored<CHipsSettings>("Hips");
    CHipsSettings& product = Stored<CHipsSettings>("HipsProduct");
    EXPECT_EQ(Ids("HipsProduct"), Ids("Hips"));
    // Everything the kind reads from "HipsProduct" (trees, rules, options and their flags) is
    // what a fresh copy of "Hips" gives.
    const std::string read = Json(Read());
    ASSERT_EQ(product.Assign(hips), 0u);
    EXPECT_EQ(Json(Read()), read);
    EXPECT_EQ(host::tessel_text::ToUtf8(Find(product.m_resourceRoot, 0x40000040)->m_strName), "Renamed");
    // What the firewall part wrote after the HIPS part is in the copy too.
    EXPECT_EQ(product.m_firewallOptions.m_notifyBits, 0u);
    EXPECT_EQ(product.m_nModeA, 0u);
}

TEST_F(HipsFirewallKindE2eTest, ProfilesWithoutTheirRecordTypeFailTheRead) {
    Store();
    for (const char* name : {"HipsProduct", "NetWatch"}) {
        cTmProfileTree* tree = tm.Find(name);
        ASSERT_NE(tree, nullptr);
        cUpdateSourceRecord other;  // any record of another type
        ASSERT_TRUE(tessel::Succeeded(tm.SetSettings(name, *other.object())));
        zul::anydescrptr_t out;
        EXPECT_NE(Facade().GetSettings(kHipsAndFirewall, out, SettingsType::WebApi), 0u) << name;
        CHipsSettings fresh;
        hips_sample::FillRecord(fresh);
        ASSERT_TRUE(tessel::Succeeded(tm.SetSettings(name, name[0] == 'H' ? *fresh.object() : *netWatch.object())));
    }
}

}  // namespace
