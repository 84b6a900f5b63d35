// The product records of the profile store's hooks: their defaults, their assignment rules and
// the flag positions of their members.
#include <gtest/gtest.h>

#include <set>

#include "../support/record_group_checks.h"
#include "bridge/ts_zul_conversion.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

// The base fixture's constructor registers the record types, and SetUp adds the descriptors,
// through which lock and mandatory flags find a member's bit. The registry test at the end uses no
// fixture, as it compares the static lists themselves.
class StorageRecordsTest : public StorageTest {
protected:
    void SetUp() override {
        for (const zul::StructDescriptor* d : tessel::descriptors::kStorageDescriptors)
            root.RegisterDescriptor(d);
        root.RegisterDescriptor(&tessel::descriptors::kDescriptor_cPolicySettingsBase);
    }
};

TEST_F(StorageRecordsTest, UpdaterRecordsStartWithTheirDefaults) {
    UpdaterTaskSettings u;
    EXPECT_EQ(u.GetSize(), 424u);
    EXPECT_EQ(u.m_base.m_value56, 1u);
    EXPECT_EQ(u.m_base.m_record.get(), nullptr);
    EXPECT_EQ(u.m_source.m_value104, 1u);
    EXPECT_EQ(u.m_source.m_value112, 640u);
    EXPECT_EQ(u.m_schedule.m_value88, 2u);
    EXPECT_EQ(u.m_options.m_value68, 1u);
    EXPECT_EQ(u.m_rollback.m_value68, 0u);
    // Several ids answer true, 0xffffffff among them, so a true isBasedOn does not prove the exact
    // type; GetSerId does that.
    for (std::uint32_t serid : {0xdd2121c6u, 0x200u, 0x600u, 0xffffffffu}) EXPECT_TRUE(u.isBasedOn(serid)) << serid;
    EXPECT_FALSE(u.isBasedOn(GroupUpdateTaskSettings::kSerId));
    GroupUpdateTaskSettings g;
    EXPECT_EQ(g.GetSize(), 912u);
    EXPECT_EQ(g.GetSerId(), GroupUpdateTaskSettings::kSerId);
}

TEST_F(StorageRecordsTest, AssignmentRules) {
    // Each source carries values of its own (9 and 0x11 here, 0x22 in the next, 5 and "stamp" in
    // the full record), so the target shows which parts were copied.
    UpdaterSource source;  // based on the product settings base, another type
    source.m_base.m_value56 = 9;
    source.m_base.m_policy.m_locked[0] = 0x11;
    ProxySettings bitmapsOnly;  // based on the settings base only
    bitmapsOnly.m_policy.m_mandatory[1] = 0x22;
    bitmapsOnly.m_useProxy = 1;
    cTmSchedule unrelated;
    UpdaterTaskSettings full;
    Set(full.m_schedule.m_timeStamp, "stamp");
    full.m_base.m_value56 = 5;

    struct Case {
        const char* name;
        const zul::SerializableObject* source;
        bool strict;
        tERROR result;
        std::uint32_t value56;
        std::uint32_t locked0;
        std::uint32_t mandatory1;
        const char* stamp;
    };
    // How much is copied depends on the nearest shared base. The same type brings everything,
    // "stamp" included. The product base brings only m_base: 9 and 0x11, with the stamp left
    // empty. The settings base brings only the policy bitmaps: 0x22 arrives and m_value56 keeps
    // its default 1. A strict call refuses the product base, and an unrelated type is refused even
    // without strict; both leave the target at its defaults.
    const Case cases[] = {
        {"same type", full.object(), true, 0, 5, 0, 0, "stamp"},
        {"product base", source.object(), false, 0, 9, 0x11, 0, ""},
        {"product base, strict", source.object(), true, 0x800000C0u, 1, 0, 0, ""},
        {"settings base", bitmapsOnly.object(), false, 0, 1, 0, 0x22, ""},
        {"unrelated", unrelated.object(), false, 0x8000005Du, 1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh target for each case, as leftovers of the previous one would hide what this
        // assignment did not write.
        UpdaterTaskSettings target;
        EXPECT_EQ(target.Assign(*c.source, c.strict, false), c.result);
        EXPECT_EQ(target.m_base.m_value56, c.value56);
        EXPECT_EQ(target.m_base.m_policy.m_locked[0], c.locked0);
        EXPECT_EQ(target.m_base.m_policy.m_mandatory[1], c.mandatory1);
        EXPECT_EQ(Text(target.m_schedule.m_timeStamp), c.stamp);
        // A type test writes nothing and answers the same.
        UpdaterTaskSettings probe;
        EXPECT_EQ(probe.Assign(*c.source, c.strict, true), c.result);
        // The first two sources hold 5 and 9, so a default of 1 here means that nothing was
        // copied.
        EXPECT_EQ(probe.m_base.m_value56, 1u);
    }
}

TEST_F(StorageRecordsTest, MembersHaveTheirOwnFlagPositions) {
    ProxySettings proxy;
    // The member is identified by its address, so it must be the one inside this very record, not
    // a copy.
    ts_zul::SetFieldLocked(proxy, &proxy.m_serverPort, true);
    ts_zul::SetFieldMandatory(proxy, &proxy.m_strUserDefinedProxyPassword, true);
    EXPECT_EQ(proxy.m_policy.m_locked[0], 1u << 4);
    EXPECT_EQ(proxy.m_policy.m_mandatory[0], 1u << 10);
    EXPECT_TRUE(ts_zul::IsFieldLocked(proxy, &proxy.m_serverPort));
    EXPECT_FALSE(ts_zul::IsFieldLocked(proxy, &proxy.m_serverAddress));

    ProductSyslogReportingSettings syslog;
    ts_zul::SetFieldLocked(syslog, &syslog.m_reconnectDelay, true);
    ts_zul::SetFieldLocked(syslog, &syslog.clientPKSPasswordTesvaOriginal, true);
    // The second lock adds its bit and keeps the first: 0x400 | 0x2000 = 0x2400.
    EXPECT_EQ(syslog.m_policy.m_locked[0], (1u << 10) | (1u << 13));
}

// Every record of the group is registered as a type; every one whose layout is known has a
// coherent descriptor.
TEST(StorageRecordRegistry, ListsEveryTypeAndDescribesTheKnownLayouts) {
    // The set is compared exactly, so the test fails when a new type lacks a descriptor and also
    // when the listed record gains one; the expected set must then change with it.
    const std::set<std::uint32_t> undescribed =
        test_support::CheckRecordGroup(tessel::registry::kStorageTypes, tessel::descriptors::kStorageDescriptors);
    // Records still kept as blocks are types without a descriptor.
    EXPECT_EQ(undescribed, (std::set<std::uint32_t>{cTsWimInfoProviderSettings::kSerId}));
}

}  // namespace
}  // namespace storage_test
