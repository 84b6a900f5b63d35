#pragma once
// The integrity monitor kinds over the host's task manager: helpers that fill the product's
// rule records, and the texts and SIDs the tests compare with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product/detection/integrity_records.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"

namespace threat_test {

inline void SetText(cStringObj& target, const char16_t* text) {
    EXPECT_EQ(target.assign(text, tessel::cCP_UNICODE), 0u);
}
inline std::u16string U(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }
inline std::u16string U(const zul::string16_t& text) { return std::u16string(text.data(), text.size()); }
inline zul::string16_t W(const char16_t* text) { return zul::string16_t(text); }

template <class T>
T& Append(cVector<T>& list) {
    EXPECT_EQ(list.emplace_back(), 0u);
    return list[list.size() - 1];
}
inline void AddPath(cVector<ProductFileMonitoringObject>& list, const char16_t* path) {
    SetText(Append(list).m_path, path);
}
inline void AddText(cVector<cStringObj>& list, const char16_t* text) { SetText(Append(list), text); }

inline std::vector<std::u16string> Texts(const cVector<cStringObj>& list) {
    std::vector<std::u16string> out;
    for (const cStringObj& text : list) out.push_back(U(text));
    return out;
}
inline std::vector<std::u16string> Paths(const cVector<ProductFileMonitoringObject>& list) {
    std::vector<std::u16string> out;
    for (const ProductFileMonitoringObject& object : list) out.push_back(U(object.m_path));
    return out;
}
template <class V>
std::vector<std::u16string> Texts16(const V& list) {
    std::vector<std::u16string> out;
    for (const zul::string16_t& text : list) out.push_back(U(text));
    return out;
}
inline std::vector<std::uint8_t> Bytes(const zul::blob_t& blob) { return std::vector<std::uint8_t>(blob.begin(), blob.end()); }

// The byte forms of the SIDs the tests use.
inline const std::vector<std::uint8_t> kNullSidBytes{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// S-1-5-32-544
inline const std::vector<std::uint8_t> kAdminsSidBytes{1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0};
inline zul::blob_t Blob(const std::vector<std::uint8_t>& bytes) {
    zul::blob_t out;
    for (const std::uint8_t b : bytes) out.push_back(b);
    return out;
}

// A rule as the system integrity monitor writes it: file and registry parts, a trusted SID and
// a trusted login in each scope, hash mode 2, the built masks and the deny flag.
inline void FillFullRule(ProductIntegrityMonitorRule& rule, const char16_t* id, std::uint32_t severity) {
    SetText(rule.m_id, id);
    SetText(rule.m_name, u"system files");
    rule.m_enabled = 1;
    rule.m_severity = severity;
    ProductFileMonitoringScope& file = rule.m_fileScope;
    AddPath(file.m_includes, u"C:\\Windows\\System32");
    AddPath(file.m_includes, u"C:\\Program Files");
    AddPath(file.m_excludes, u"C:\\Windows\\Temp");
    AddText(file.m_trustedSids, u"S-1-5-32-544");
    AddText(file.m_trustedLogins, u"DOMAIN\\admin");
    file.m_hashMode = 2;
    ProductRegistryMonitoringScope& registry = rule.m_registryScope;
    ProductRegistryMonitoringObject& key = Append(registry.m_includes);
    SetText(key.m_name, u"HKLM\\Software\\Run");
    SetText(key.m_mask, u"Shell");
    key.m_flags = 1;
    key.m_mode = 1;
    AddText(registry.m_trustedLogins, u"svc");
    rule.m_denyOperations = 1;
}

}  // namespace threat_test
