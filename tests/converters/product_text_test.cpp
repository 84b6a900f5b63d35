// Compatible texts written into product fields: a text with a zero character is refused naming
// the product field it was meant for (never the text), and the field keeps what it held; the
// same text without its zero is stored whole. Both the toolkit's writes and its rows are covered.
#include "converters/common/product_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "converters/common/field_list_rows.h"
#include "converters/common/field_rows.h"
#include "product/detection/platform_link_records.h"
#include "product/tasks/agent_task_records.h"
#include "product/tasks/response_task_records.h"
#include "product/tessel/storage_records.h"
#include "threat_scan_fixture.h"
#include "zul/exceptions.h"

namespace threat_test {
namespace {

using pex::PolicyValue;
using pex::TextField;

// Each test hands a writer a text of eight characters whose fourth is zero, catches the exception
// and looks in its message for the field name. Targets that can be read back first get an old
// value or start empty, so a write that stored part of the text before refusing would show. The
// first test calls the assigning and checking functions directly and the last goes through row
// tables. The one between them writes the text without its zero, which shows that the refusal
// depends on that character alone.
const char16_t kZeroText16[] = u"Zq7\0tail";
const char kZeroText8[] = "Zq7\0tail";
// The explicit end pointer keeps the zero and the tail. A string measured from the bare pointer
// would end after three characters, and there would be nothing left to refuse.
zul::string16_t ZeroText16() { return zul::string16_t(kZeroText16, kZeroText16 + 8); }
zul::string8_t ZeroText8() { return zul::string8_t(kZeroText8, kZeroText8 + 8); }

// The refusal's text, or empty when write did not refuse.
std::string Refusal(const std::function<void()>& write) {
    // Only a RuntimeError counts as a refusal; another exception passes through and fails the
    // test. A write that is wrongly accepted gives an empty result, which cannot contain the
    // expected phrase, so the checks on the message fail as well.
    try {
        write();
    } catch (const zul::RuntimeError& e) {
        const zul::string16_t text = zul::FormatExceptionText(e);
        return std::string(text.data(), text.data() + text.size());
    }
    return {};
}

// Turns each UTF-16 unit into one char, which is right only for ASCII such as the texts here. The
// length is taken from the string, so a stored zero would not cut the comparison short.
std::string Utf8(const cStringObj& s) { return std::string(s.c_str(), s.c_str() + s.length()); }
std::string Utf8(const zul::string16_t& s) { return std::string(s.data(), s.data() + s.size()); }
std::string Utf8(const zul::string8_t& s) { return std::string(s.data(), s.data() + s.size()); }

// A compatible side of the test's own, for the rows.
struct Compat {
    PolicyValue<zul::string16_t> address;
    PolicyValue<zul::types::vector_t<zul::string16_t>> masks;
};
// Pairs the compatible member with the product member it is written to. The names differ on
// purpose of the check: the refusal must say m_address, the product's side, and not address.
constexpr pex::FieldRows kAddressRows{pex::CopyRow{&Compat::address, &ProductNdrServer::m_address}};
constexpr pex::FieldRows kMaskRows{pex::TextListRow{&Compat::masks, &ProductWipeScope::m_masks}};

using ProductTextTest = ThreatScanTest;

TEST_F(ProductTextTest, ATextWithAZeroCharacterIsRefusedNamingTheProductField) {
    ProxySettings proxy;
    cTmProfile profile(0);
    ProductNdrServer server;
    ProductRunProgramTask program;
    ProductWipeScope scope;
    ProductKillProcessTask kill;
    ProductFileResponseTask files;
    // A case that only checks a text, without a target to read back, leaves stored null and the
    // loop then skips the comparison with kept.
    struct Case {
        const char* name;
        std::function<void()> write;
        std::string field;
        std::function<std::string()> stored;  // what the field holds after the refusal
        std::string kept;
    };
    // The lambdas capture the records by reference and run only in the loop below, so the old
    // values set after this table are in place before the first write.
    const std::vector<Case> cases = {
        {"a product string of a record", [&] { pex::AssignText(proxy.m_serverAddress, ZeroText16(), proxy); },
         "ProxySettings.m_serverAddress", [&] { return Utf8(proxy.m_serverAddress); }, "old.example"},
        {"a product string of a nested record",
         [&] { pex::AssignText(profile.m_data.m_record161400.m_text88, ZeroText16(), profile); },
         "cTmProfile.m_data.m_record161400.m_text88", [&] { return Utf8(profile.m_data.m_record161400.m_text88); },
         "old.example"},
        {"a framework text", [&] { pex::AssignText(server.m_address, ZeroText16(), server); },
         "ProductNdrServer.m_address", [&] { return Utf8(server.m_address); }, "old.example"},
        {"a narrow framework text", [&] { pex::AssignText(program.m_commandLine, ZeroText8(), program); },
         "ProductRunProgramTask.m_commandLine", [&] { return Utf8(program.m_commandLine); }, "old.example"},
        {"an element of a list",
         [&] {
             // A good mask comes first, so the message has to give index 1 and cannot pass by
             // naming the list or its first element.
             zul::types::vector_t<zul::string16_t> masks;
             masks.push_back(zul::string16_t(u"*.tmp"));
             masks.push_back(ZeroText16());
             pex::RequireWholeTexts(masks, TextField(scope, &scope.m_masks));
         },
         "ProductWipeScope.m_masks[1]", nullptr, ""},
        {"a part of a plain structure",
         [&] { pex::RequireWholeText(ZeroText16(), TextField(kill, &kill.m_image).Part("path")); },
         "ProductKillProcessTask.m_image.path", nullptr, ""},
        {"a part of a part of a list element",
         [&] { pex::RequireWholeText(ZeroText16(), TextField(files, &files.m_files, 2).Part("fileId").Part("path")); },
         "ProductFileResponseTask.m_files[2].fileId.path", nullptr, ""},
        {"a field no record describes",
         [&] { pex::RequireWholeText(ZeroText16(), TextField("Task::Header.accountPassword")); },
         "Task::Header.accountPassword", nullptr, ""},
    };
    // The old value differs from "Zq7", which is what a write that stopped at the zero would leave
    // in the field.
    ASSERT_EQ(tessel::AssignWhole(proxy.m_serverAddress, zul::string16_t(u"old.example")), 0u);
    ASSERT_EQ(tessel::AssignWhole(profile.m_data.m_record161400.m_text88, zul::string16_t(u"old.example")), 0u);
    server.m_address = zul::string16_t(u"old.example");
    program.m_commandLine = zul::string8_t("old.example");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = Refusal(c.write);
        // The position counts from zero: Z, q and 7 take 0 to 2, so the zero character is at 3 in
        // the wide and the narrow text alike.
        EXPECT_NE(message.find("The text for " + c.field + " holds a zero character (U+0000) at position 3"),
                  std::string::npos)
            << message;
        EXPECT_EQ(message.find("Zq7"), std::string::npos) << "the refusal repeats the text: " << message;
        if (c.stored) {
            EXPECT_EQ(c.stored(), c.kept);
        }
    }
}

TEST_F(ProductTextTest, TheSameTextsWithoutTheirZeroAreStoredWhole) {
    ProxySettings proxy;
    ProductNdrServer server;
    ProductRunProgramTask program;
    // The three targets are of different string types: the product's own string, a wide framework
    // string and a narrow one. Each must hold all seven characters, tail included.
    pex::AssignText(proxy.m_serverAddress, zul::string16_t(u"Zq7tail"), proxy);
    pex::AssignText(server.m_address, zul::string16_t(u"Zq7tail"), server);
    pex::AssignText(program.m_commandLine, zul::string8_t("Zq7tail"), program);
    EXPECT_EQ(Utf8(proxy.m_serverAddress), "Zq7tail");
    EXPECT_EQ(Utf8(server.m_address), "Zq7tail");
    EXPECT_EQ(Utf8(program.m_commandLine), "Zq7tail");
}

TEST_F(ProductTextTest, TheRowsRefuseATextWithAZeroNamingTheMemberAndTheElement) {
    ProductNdrServer server;
    server.m_address = zul::string16_t(u"old.example");
    Compat in{};
    in.address = {ZeroText16(), false, false};
    std::string message = Refusal([&] { pex::ApplyRows(kAddressRows, in, pex::RecordFieldsToWrite(server)); });
    EXPECT_NE(message.find("The text for ProductNdrServer.m_address holds a zero character"), std::string::npos)
        << message;
    EXPECT_EQ(Utf8(server.m_address), "old.example");

    ProductWipeScope scope;
    // Two good masks precede the bad one, so the refusal must name index 2. A row that appended
    // straight to m_masks would leave these two behind.
    in.masks.value.push_back(zul::string16_t(u"*.tmp"));
    in.masks.value.push_back(zul::string16_t(u"*.bak"));
    in.masks.value.push_back(ZeroText16());
    message = Refusal([&] { pex::ApplyRows(kMaskRows, in, pex::RecordFieldsToWrite(scope)); });
    EXPECT_NE(message.find("The text for ProductWipeScope.m_masks[2] holds a zero character"), std::string::npos)
        << message;
    // The list is built apart: nothing of it was stored.
    EXPECT_EQ(scope.m_masks.size(), 0u);
}

}  // namespace
}  // namespace threat_test
