#pragma once
// A filled HIPS settings record as the product keeps it: the resource roots with files, registry
// keys, privileges and exclusions, the product groups with one application and its rules, and
// the options. Shared by the converter tests and the end-to-end tests.
#include <cstdint>

#include "product/hips/hips_records.h"

namespace hips_sample {

inline constexpr std::uint64_t kApplication = 0x40000001;
inline constexpr std::uint64_t kRestrictedLowGroup = 0x80000004;
inline constexpr std::uint64_t kTrustedGroup = 0x80000003;
inline constexpr std::uint32_t kFile = 0x30000001;
inline constexpr std::uint32_t kKey = 0x30000002;
inline constexpr std::uint32_t kPrivilege = 0x30000003;
inline constexpr std::uint32_t kExclusion = 0x30000004;

namespace detail {

inline void Text(cStringObj& s, const char* text) { static_cast<void>(s.assign(text, tessel::cCP_ANSI)); }

inline CHipsResource& Res(CHipsResource& parent, std::uint32_t id, const char* name, std::uint32_t flags = 0x20) {
    CHipsResource node;
    node.m_nID = id;
    node.m_nParentID = parent.m_nID;
    node.m_nFlags = flags;
    Text(node.m_strName, name);
    static_cast<void>(parent.m_vChilds.push_back(node));
    return parent.m_vChilds[parent.m_vChilds.size() - 1];
}

inline CHipsApplication& App(CHipsApplication& parent, std::uint64_t id, const char* name) {
    CHipsApplication node;
    node.m_nID = id;
    node.m_nParentID = parent.m_nID;
    Text(node.m_strName, name);
    static_cast<void>(parent.m_vChilds.push_back(node));
    return parent.m_vChilds[parent.m_vChilds.size() - 1];
}

inline void Rule(CHipsSettings& s, std::uint32_t id, std::uint64_t app, std::uint32_t res, std::uint32_t type,
                 std::uint32_t access, std::uint32_t flags = 1) {
    CHipsRuleItem item;
    item.m_nID = id;
    item.m_nFlags = flags;
    item.m_nType = type;
    item.m_nAppID = app;
    item.m_nResID = res;
    item.m_AccessFlag = access;
    static_cast<void>(s.m_vecRules.push_back(item));
}

}  // namespace detail

// Children are added before their siblings so that no node reference outlives a growth.
inline void FillRecord(CHipsSettings& s) {
    using namespace detail;
    s.m_resourceRoot.m_nID = s.m_resourceRoot.m_nParentID = 1;
    Text(s.m_resourceRoot.m_strName, "resources");
    s.m_applicationRoot.m_nID = s.m_applicationRoot.m_nParentID = 0x80000001u;
    Text(s.m_applicationRoot.m_strName, "applications");
    static_cast<void>(s.m_resourceRoot.m_vChilds.reserve(16));
    {
        CHipsResource& files = Res(s.m_resourceRoot, 2, "Files");
        CHipsResource& file = Res(files, kFile, "Documents");
        cFileResource data;
        Text(data.m_path, "C:\\Documents\\*");
        data.m_recursive = 1;
        static_cast<void>(file.m_data.assign(*data.object()));
    }
    {
        CHipsResource& keys = Res(s.m_resourceRoot, 3, "Registry");
        CHipsResource& key = Res(keys, kKey, "Run keys");
        cRegKeyResource data;
        Text(data.m_keyPath, "HKLM\\Software\\Run");
        Text(data.m_valueName, "*");
        static_cast<void>(key.m_data.assign(*data.object()));
    }
    {
        CHipsResource& privileges = Res(s.m_resourceRoot, 6, "Privileges");
        CHipsResource& privilege = Res(privileges, kPrivilege, "Debug");
        cPrivilegeResource data;
        data.m_privilege = 33;
        static_cast<void>(privilege.m_data.assign(*data.object()));
    }
    // Resources without children or data that the product keeps (flag 0x400).
    Res(s.m_resourceRoot, 7, "Services", 0x420);
    Res(s.m_resourceRoot, 8, "Addresses", 0x420);
    for (std::uint32_t id : {9u, 50u, 51u, 52u}) Res(s.m_resourceRoot, id, "Network", 0x420);
    {
        CHipsResource& exclusions = Res(s.m_resourceRoot, 5004, "Exclusions");
        CHipsResource& exclusion = Res(exclusions, kExclusion, "Temp");
        cFileResource data;
        Text(data.m_path, "C:\\Temp\\*");
        static_cast<void>(exclusion.m_data.assign(*data.object()));
    }

    static_cast<void>(s.m_applicationRoot.m_vChilds.reserve(8));
    App(s.m_applicationRoot, kTrustedGroup, "ZRAppTrusted");
    {
        CHipsApplication& low = App(s.m_applicationRoot, kRestrictedLowGroup, "ZRAppRestrictedLow");
        CHipsApplication& app = App(low, kApplication, "editor");
        app.m_qwHash = 0x1234abcd;
        Text(app.m_strNativePath, "C:\\Program Files\\editor.exe");
        Text(app.m_strInfo, "Text editor");
    }
    App(s.m_applicationRoot, 0x80000005, "ZRAppRestrictedHi");
    // The four named groups are the top level; the group 0x80000007 sits inside the last one.
    App(App(s.m_applicationRoot, 0x80000006, "ZRAppUntrusted"), 0x80000007, "Blocked");

    // The application may read the documents (and logs it), may not write the run keys, is
    // refused the debug privilege and may use the local network only.
    Rule(s, 0x20000001, kApplication, kFile, 3, 0x8884);
    Rule(s, 0x20000002, kApplication, kKey, 3, 0x8838);
    Rule(s, 0x40000003, kApplication, kPrivilege, 3, 0x8883, 1 | 2);
    Rule(s, 0x20000004, kApplication, 9, 5, 3);
    Rule(s, 0x20000005, kApplication, 50, 5, 0);

    s.m_qwFlags = 0x1000 | 0x20;
    s.m_nDeleteRulesAfterMinutes = 60;
    s.m_qwMoveAppGroupId = 0x80000005;
    s.m_qwDefaultAppGroupId = kRestrictedLowGroup;
    s.m_nModeA = 2;
    s.m_nModeB = 2;
}

}  // namespace hips_sample
