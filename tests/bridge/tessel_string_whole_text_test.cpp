// Texts written whole into product strings: a text is imported by its length, and one with a
// zero character (where a product string ends) is refused with a message, the string unchanged;
// the message names the product field by the record's descriptor, nested records included.
#include <gtest/gtest.h>

#include <string>

#include "bridge/tessel/records.h"
#include "bridge/tessel/string.h"
#include "product/tessel/storage_records.h"
#include "tessel_fixture.h"
#include "zul/exceptions.h"

namespace {

using tessel_test::TesselTest;

class WholeTextTest : public TesselTest {
protected:
    // The refusal's text, or empty when f did not refuse.
    template <class F>
    static std::string Refusal(F&& f) {
        try {
            f();
        } catch (const zul::RuntimeError& e) {
            const zul::string16_t text = zul::FormatExceptionText(e);
            return std::string(text.data(), text.data() + text.size());
        }
        return {};
    }
};

TEST_F(WholeTextTest, TextsWithoutAZeroAreStoredWhole) {
    cStringObj s;
    Set(s, "old");
    const std::u16string wide = u"gr\u00fc\u00df \U0001F600";
    ASSERT_EQ(tessel::AssignWhole(s, wide.data(), wide.size()), 0u);
    EXPECT_EQ(std::u16string(s.c_str(), s.length()), wide);
    // Only the given length counts: the characters after it are not read.
    ASSERT_EQ(tessel::AssignWhole(s, u"abcdef", 3), 0u);
    EXPECT_EQ(Text(s), "abc");
    ASSERT_EQ(tessel::AssignWhole(s, zul::string8_t("narrow"), tessel::cCP_EXPORT8), 0u);
    EXPECT_EQ(Text(s), "narrow");
    ASSERT_EQ(tessel::AssignWhole(s, zul::string16_t()), 0u);
    EXPECT_TRUE(s.empty());
}

TEST_F(WholeTextTest, ATextWithAZeroIsRefusedAndTheStringKept) {
    struct Case {
        std::u16string text;
        std::size_t position;
    };
    const Case cases[] = {
        {std::u16string(u"proxy\0evil.example", 18), 5},
        {std::u16string(u"\0x", 2), 0},
        {std::u16string(u"x\0", 2), 1},
        {std::u16string(u"a\0b\0", 4), 1},
    };
    for (const Case& c : cases) {
        cStringObj s;
        Set(s, "kept");
        const std::string message =
            Refusal([&] { (void)tessel::AssignWhole(s, c.text.data(), c.text.size(), "proxy.serverAddress"); });
        EXPECT_NE(message.find("The text for proxy.serverAddress holds a zero character (U+0000) at position " +
                               std::to_string(c.position) + ", where a product string ends"),
                  std::string::npos)
            << message;
        EXPECT_EQ(Text(s), "kept");
    }
    cStringObj s;
    Set(s, "kept");
    const std::string narrow("a\0b", 3);
    EXPECT_NE(Refusal([&] { (void)tessel::AssignWhole(s, narrow.data(), narrow.size(), tessel::cCP_ANSI); })
                  .find("A text holds a zero character (U+0000) at position 1"),
              std::string::npos);
    EXPECT_EQ(Text(s), "kept");
}

TEST_F(WholeTextTest, AProductFieldIsNamedByItsRecordsDescriptor) {
    ProxySettings proxy;
    EXPECT_EQ(tessel::ProductFieldName(proxy.object(), &proxy.m_serverAddress), "ProxySettings.m_serverAddress");
    EXPECT_EQ(tessel::ProductFieldName(proxy.object(), &proxy.m_userAccount), "ProxySettings.m_userAccount");
    // Inside a member, or without a record: no name.
    EXPECT_EQ(tessel::ProductFieldName(proxy.object(), reinterpret_cast<const char*>(&proxy.m_serverAddress) + 1), "");
    EXPECT_EQ(tessel::ProductFieldName(nullptr, &proxy.m_serverAddress), "");
}

TEST_F(WholeTextTest, AFieldInANestedRecordIsNamedWithThePathToIt) {
    cTmProfile profile(0);
    const cTmRecord161400& account = profile.m_data.m_record161400;
    EXPECT_EQ(tessel::ProductFieldName(profile.object(), &account.m_text104),
              "cTmProfile.m_data.m_record161400.m_text104");
    EXPECT_EQ(tessel::ProductFieldName(profile.object(), &profile.m_data), "cTmProfile.m_data");
    // A base part's members are the record's own.
    EXPECT_EQ(tessel::ProductFieldName(profile.object(), &profile.m_base.m_text), "cTmProfile.m_text");
    // Inside a member that is no record (a string), there is still no name.
    EXPECT_EQ(tessel::ProductFieldName(profile.object(), reinterpret_cast<const char*>(&account.m_text104) + 4), "");
}

}  // namespace
