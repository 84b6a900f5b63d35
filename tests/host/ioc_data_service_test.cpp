// The host stand-in's IOC data service: the data of a task profile kept as given with one
// indicator text a line, and no entry for a profile without data, so that putting back what a
// read gave leaves the service as it was.
#include "host/module_services/ioc_data_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::module_services::IocDataService;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

zul::result_t Put(IocDataService& service, const char16_t* name, const std::string& data,
                  std::vector<std::u16string>* texts = nullptr) {
    zul::types::vector_t<zul::string16_t> out;
    const zul::result_t rc = service.PutIocData(name, zul::blob_t(Bytes(data)), out);
    if (texts)
        for (const zul::string16_t& t : out) texts->emplace_back(t.data(), t.size());
    return rc;
}

std::vector<std::uint8_t> Get(IocDataService& service, const char16_t* name) {
    zul::blob_t data;
    EXPECT_EQ(service.GetIocData(name, data), 0u);
    return {data.begin(), data.end()};
}

TEST(IocDataServiceTest, KeepsTheDataAndAnswersOneTextANonEmptyLine) {
    host::Ref<IocDataService> service = host::MakeRef<IocDataService>();
    std::vector<std::u16string> texts;
    ASSERT_EQ(Put(*service, u"Task", "md5:00\n\nsha1:ff\n", &texts), 0u);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"md5:00", u"sha1:ff"}));
    EXPECT_EQ(Get(*service, u"Task"), Bytes("md5:00\n\nsha1:ff\n"));
    EXPECT_TRUE(Get(*service, u"Other").empty());
}

// Empty data, however it comes, leaves the profile without an entry: a read of a profile never
// given data and of one given empty data answer alike, and so does the service afterwards.
TEST(IocDataServiceTest, EmptyDataLeavesNoEntry) {
    host::Ref<IocDataService> service = host::MakeRef<IocDataService>();
    ASSERT_EQ(Put(*service, u"Task", "a\n"), 0u);
    ASSERT_EQ(Put(*service, u"Task", ""), 0u);
    EXPECT_TRUE(service->All().empty());
    EXPECT_TRUE(Get(*service, u"Task").empty());

    service->SetData("Task", Bytes("b"));
    service->SetData("Task", {});
    EXPECT_TRUE(service->All().empty());

    service->Replace({{u"Kept", Bytes("c")}, {u"Empty", {}}});
    ASSERT_EQ(service->All().size(), 1u);
    EXPECT_EQ(service->Data("Kept"), Bytes("c"));
}

TEST(IocDataServiceTest, OnlyTheKthPutFails) {
    host::Ref<IocDataService> service = host::MakeRef<IocDataService>();
    service->FailPutNumber(2, 0x80000040u);
    EXPECT_EQ(Put(*service, u"Task", "a\n"), 0u);
    EXPECT_EQ(Put(*service, u"Task", "b\n"), 0x80000040u);
    EXPECT_EQ(service->Data("Task"), Bytes("a\n"));  // the failed put changed nothing
    EXPECT_EQ(Put(*service, u"Task", "c\n"), 0u);
    EXPECT_EQ(service->Data("Task"), Bytes("c\n"));
    EXPECT_EQ(service->PutCount(), 3u);
}

}  // namespace
