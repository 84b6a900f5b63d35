#pragma once
// A Tessel root bound as g_root with the HIPS records registered, a report recorder, and small
// builders of resource and application trees and rule items.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "bridge/tessel/records.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_text.h"
#include "host/tracer.h"
#include "product/hips/hips_records.h"

namespace hips_test {

class HipsTest : public ::testing::Test {
protected:
    host::ReportRecorder reports;
    host::ScopedGRoot bind{&root};
    host::TesselRoot root;

    static std::string Text(const cStringObj& s) { return host::tessel_text::ToUtf8(s); }
    static void Set(cStringObj& s, const char* text) { ASSERT_EQ(s.assign(text, tessel::cCP_ANSI), 0u); }

    // A resource node with an id, a parent id, a name and optionally a file data record.
    static CHipsResource* AddRes(CHipsResource& parent, std::uint32_t id, const char* name = "r",
                                 std::uint32_t flags = 0x20) {
        CHipsResource node;
        node.m_nID = id;
        node.m_nParentID = parent.m_nID;
        node.m_nFlags = flags;
        Set(node.m_strName, name);
        EXPECT_EQ(parent.m_vChilds.push_back(node), 0u);
        CHipsResource* child = &parent.m_vChilds[parent.m_vChilds.size() - 1];
        child->m_pParent = &parent;
        return child;
    }
    static void GiveFile(CHipsResource& node, const char* path) {
        cFileResource file;
        Set(file.m_path, path);
        ASSERT_EQ(node.m_data.assign(*file.object()), 0u);
    }
    static CHipsApplication* AddApp(CHipsApplication& parent, std::uint64_t id, const char* name = "a",
                                    std::uint64_t flags = 0) {
        CHipsApplication node;
        node.m_nID = id;
        node.m_nParentID = parent.m_nID;
        node.m_qwFlags = flags;
        Set(node.m_strName, name);
        EXPECT_EQ(parent.m_vChilds.push_back(node), 0u);
        CHipsApplication* child = &parent.m_vChilds[parent.m_vChilds.size() - 1];
        child->m_pParent = &parent;
        return child;
    }
    static void AddRule(cVector<CHipsRuleItem>& rules, std::uint32_t id, std::uint64_t app, std::uint32_t res,
                        std::uint32_t access, std::uint32_t flags = 1, std::uint32_t type = 0, std::uint32_t res2 = 0) {
        CHipsRuleItem item;
        item.m_nID = id;
        item.m_nFlags = flags;
        item.m_nType = type;
        item.m_nAppID = app;
        item.m_nResID = res;
        item.m_nResID2 = res2;
        item.m_AccessFlag = access;
        ASSERT_EQ(rules.push_back(item), 0u);
    }
    // A record with the resource root 1, the application root 0x80000001 and the groups 6 and 7.
    static void InitRoots(CHipsSettings& s) {
        s.m_resourceRoot.m_nID = s.m_resourceRoot.m_nParentID = 1;
        s.m_applicationRoot.m_nID = s.m_applicationRoot.m_nParentID = 0x80000001u;
    }
};

}  // namespace hips_test
