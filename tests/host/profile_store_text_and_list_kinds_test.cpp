// The store keeps the newer framework's strings (narrow and 16-bit), their lists, the older
// vectors of narrow strings and the prevention's blocked objects (plain structures in a
// framework vector): saved and loaded back field for field, and refused with the field's path
// where a value has no stored form.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "product/detection/connector_records.h"
#include "product/threat/prevention_records.h"
#include "product/threat/sandbox_records.h"
#include "profile_store_fixture.h"

namespace {

using host::TesselTaskManager;
using host::profile_store::ProfileStore;
using host::profile_store::StoreError;
using product::prevention::BlockedObject;
using profile_store_test::Parse;
using profile_store_test::ProfileStoreTest;
using profile_store_test::Write;

// A test fills a task manager with four profiles, one per settings record, formats or saves it
// through a ProfileStore, and reads the result into a second task manager made from the same root.
// That second manager starts without profiles, so whatever it holds afterwards came from the text.
// The failure tests start from the same filled state and spoil one value, either in the JSON
// document or in the live record, so the reported error can be tied to that value.
class ProfileStoreKindsTest : public ProfileStoreTest {
protected:
    ProfileStoreKindsTest() {
        // Both registrations are needed for each group of records: the record types let the root
        // build a record, and the descriptors tell it what fields a record or plain structure has.
        // They happen in the constructor because the task managers of every test here are made
        // from this root.
        for (const tessel::RecordType& t : product::SandboxRecordTypes()) root.RegisterRecordType(t);
        for (const tessel::RecordType& t : product::PreventionRecordTypes()) root.RegisterRecordType(t);
        for (const tessel::RecordType& t : product::ConnectorRecordTypes()) root.RegisterRecordType(t);
        for (const zul::StructDescriptor* d : tessel::descriptors::kSandboxDescriptors) root.RegisterDescriptor(d);
        for (const zul::StructDescriptor* d : tessel::descriptors::kPreventionDescriptors) root.RegisterDescriptor(d);
        for (const zul::StructDescriptor* d : tessel::descriptors::kConnectorDescriptors) root.RegisterDescriptor(d);
    }

    // The order of calls matters, since each new profile becomes the next top profile and
    // SettingsIn finds it by position. A failed ASSERT leaves only this helper, not the test that
    // called it, so the tests check again for what they read.
    void Add(TesselTaskManager& tm, const char* name, const zul::SerializableObject& settings) {
        ASSERT_NE(tm.AddProfile(name, name), nullptr);
        ASSERT_EQ(tm.SetSettings(name, settings), 0u);
    }
    // Returns null when the tree has no such profile, so callers assert on the result before they
    // read it. The pointer leads to the record held by the task manager's profile and must not be
    // used after that manager is gone.
    template <class R>
    static const R* Settings(TesselTaskManager& tm, const char* name) {
        cTmProfileTree* tree = tm.Find(name);
        return tree ? tessel::RecordCast<R>(tree->m_profile.m_data.settings()) : nullptr;
    }
    // The settings record of the n-th top profile in the file.
    static Json::Value& SettingsIn(Json::Value& document, Json::ArrayIndex n) {
        // The index follows the Add calls in FillKinds: 0 is WimInfoProvider, 1 SandboxStandalone,
        // 2 Prevention and 3 SiemTelemetry. The result is a reference into the document, so
        // assigning to it edits the document in place. A key that does not exist is created as
        // null instead of failing, so a misspelt path shows up as a null value.
        return document["profiles"]["m_childProfiles"]["m_children"][n]["value"]["m_data"]["m_settings"]["value"];
    }
    // Built from pointer and size, here and in Wide, so that a zero character inside the string
    // would be kept and compared instead of ending the text early.
    static std::string Narrow(const zul::string8_t& s) { return std::string(s.data(), s.size()); }
    static std::u16string Wide(const zul::string16_t& s) { return std::u16string(s.data(), s.size()); }

    // A cloud reputation, a sandbox server, a prevention and a telemetry record, filled.
    void FillKinds(TesselTaskManager& tm) {
        cTsWimInfoProviderSettings wim;
        wim.m_agreedMd5s.push_back(zul::string16_t(u"0123456789abcdef0123456789abcdef"));
        // Characters beyond ASCII make the conversion visible: U+00FC takes two bytes in UTF-8 and
        // U+2713 takes three, while each is one 16-bit unit here.
        wim.m_agreedMd5s.push_back(zul::string16_t(u"Pr\u00fcfsumme \u2713"));
        wim.m_settingsRevision = 41;
        Add(tm, "WimInfoProvider", *wim.object());

        cSandboxStandaloneSettings sandbox;
        cSandboxServerSettings& server = sandbox.m_serverSettings;
        // This emplace_back returns a status and not the new element, so the element is filled
        // through its index afterwards.
        ASSERT_EQ(server.m_serverAddresses.emplace_back(), 0u);
        server.m_serverAddresses[0].m_host = zul::string8_t("sandbox.example");
        server.m_serverAddresses[0].m_port = 8443;
        // Longer than the inline buffer: a heap string.
        server.m_userAgent = zul::string8_t("agent/2.0 (caf\xc3\xa9 build, longer than fifteen)");
        // A zero in the middle and 0xff at the end make these bytes unfit to be kept as text; all
        // three must come back, with the length.
        server.m_clientPKSPassword = zul::blob_t(std::vector<unsigned char>{0x01, 0x00, 0xff});
        Add(tm, "SandboxStandalone", *sandbox.object());

        cPreventionSettings prevention;
        BlockedObject first;
        first.name = zul::string16_t(u"tool.exe");
        first.objectType = 2;
        // Sixteen different bytes, 0xa0 up to 0xaf, so that a shifted, reversed or shortened hash
        // would not compare equal.
        for (std::uint8_t i = 0; i < 16; ++i) first.md5[i] = static_cast<std::uint8_t>(0xa0 + i);
        first.pathMask = zul::string16_t(u"C:\\Tools\\*");
        // A new object has enabled at 1, so 0 shows that the value itself travels through the file
        // and is not just the default.
        first.enabled = 0;
        first.further = 9;
        prevention.m_blockedObjects.push_back(first);
        // Only sha256 is set here; the other fields must come back with their defaults, among them
        // enabled as 1.
        BlockedObject second;
        second.sha256.fill(0x5a);
        prevention.m_blockedObjects.push_back(second);
        prevention.m_workMode = 1;
        Add(tm, "Prevention", *prevention.object());

        ProductTelemetrySettings telemetry;
        ASSERT_EQ(telemetry.m_agreements.push_back(zul::string8_t("eula-3")), 0u);
        ASSERT_EQ(telemetry.m_agreements.push_back(zul::string8_t("")), 0u);
        // The text is itself JSON, but the field is a string: its quotes have to be escaped in the
        // file, and it must come back as the same characters, not as a parsed object.
        telemetry.m_includeRules = zul::string16_t(u"{\"rules\": [\"\u00e9\"]}");
        ASSERT_EQ(telemetry.m_servers.emplace_back(), 0u);
        telemetry.m_servers[0].m_address = zul::string16_t(u"telemetry.example");
        telemetry.m_tcpTunnel.m_address = zul::string16_t(u"tunnel.example");
        Add(tm, "SiemTelemetry", *telemetry.object());
    }
};

TEST_F(ProfileStoreKindsTest, StringsListsAndBlockedObjectsLoadBackFieldForField) {
    TesselTaskManager tm{root};
    FillKinds(tm);
    ProfileStore store;
    const std::string text = store.Format(tm);

    TesselTaskManager loaded{root};
    ProfileStore again;
    again.LoadText(text, loaded);
    // Equal text shows that loading loses nothing the file holds. It cannot show a field that the
    // first Format already left out, which is why the fields are also compared one by one with the
    // filled values.
    EXPECT_EQ(again.Format(loaded), text);

    const auto* wim = Settings<cTsWimInfoProviderSettings>(loaded, "WimInfoProvider");
    ASSERT_NE(wim, nullptr);
    ASSERT_EQ(wim->m_agreedMd5s.size(), 2u);
    EXPECT_EQ(Wide(wim->m_agreedMd5s[0]), u"0123456789abcdef0123456789abcdef");
    EXPECT_EQ(Wide(wim->m_agreedMd5s[1]), u"Pr\u00fcfsumme \u2713");
    EXPECT_EQ(wim->m_settingsRevision, 41u);

    const auto* sandbox = Settings<cSandboxStandaloneSettings>(loaded, "SandboxStandalone");
    ASSERT_NE(sandbox, nullptr);
    const cSandboxServerSettings& server = sandbox->m_serverSettings;
    ASSERT_EQ(server.m_serverAddresses.size(), 1u);
    EXPECT_EQ(Narrow(server.m_serverAddresses[0].m_host), "sandbox.example");
    EXPECT_EQ(server.m_serverAddresses[0].m_port, 8443u);
    EXPECT_EQ(Narrow(server.m_userAgent), "agent/2.0 (caf\xc3\xa9 build, longer than fifteen)");
    EXPECT_EQ(std::vector<unsigned char>(server.m_clientPKSPassword.begin(), server.m_clientPKSPassword.end()),
              (std::vector<unsigned char>{0x01, 0x00, 0xff}));

    const auto* prevention = Settings<cPreventionSettings>(loaded, "Prevention");
    ASSERT_NE(prevention, nullptr);
    ASSERT_EQ(prevention->m_blockedObjects.size(), 2u);
    const BlockedObject& first = prevention->m_blockedObjects[0];
    EXPECT_EQ(Wide(first.name), u"tool.exe");
    EXPECT_EQ(first.objectType, 2u);
    // The two ends of the hash stand for the whole: 0xa0 + 0 and 0xa0 + 15 = 0xaf.
    EXPECT_EQ(first.md5[0], 0xa0u);
    EXPECT_EQ(first.md5[15], 0xafu);
    EXPECT_EQ(first.sha256, (std::array<std::uint8_t, 32>{}));
    EXPECT_EQ(Wide(first.pathMask), u"C:\\Tools\\*");
    EXPECT_EQ(first.enabled, 0u);
    EXPECT_EQ(first.further, 9u);
    const BlockedObject& second = prevention->m_blockedObjects[1];
    EXPECT_EQ(second.md5, (std::array<std::uint8_t, 16>{}));
    EXPECT_EQ(second.sha256[31], 0x5au);
    EXPECT_EQ(second.enabled, 1u);
    EXPECT_EQ(prevention->m_workMode, 1u);

    const auto* telemetry = Settings<ProductTelemetrySettings>(loaded, "SiemTelemetry");
    ASSERT_NE(telemetry, nullptr);
    ASSERT_EQ(telemetry->m_agreements.size(), 2u);
    EXPECT_EQ(Narrow(telemetry->m_agreements[0]), "eula-3");
    EXPECT_EQ(Narrow(telemetry->m_agreements[1]), "");
    EXPECT_EQ(Wide(telemetry->m_includeRules), u"{\"rules\": [\"\u00e9\"]}");
    ASSERT_EQ(telemetry->m_servers.size(), 1u);
    EXPECT_EQ(Wide(telemetry->m_servers[0].m_address), u"telemetry.example");
    EXPECT_EQ(Wide(telemetry->m_tcpTunnel.m_address), u"tunnel.example");
}

TEST_F(ProfileStoreKindsTest, TheFileShowsTextsAsTextAndHashesAsBase64) {
    TesselTaskManager tm{root};
    FillKinds(tm);
    Json::Value document = Parse(ProfileStore().Format(tm));
    // The literal is split after \xbc because a hex escape takes in every hex digit that follows:
    // joined, the f of "fsumme" would become part of the escape.
    EXPECT_EQ(SettingsIn(document, 0)["m_agreedMd5s"][1].asString(), "Pr\xc3\xbc" "fsumme \xe2\x9c\x93");
    const Json::Value& server = SettingsIn(document, 1)["m_serverSettings"];
    EXPECT_EQ(server["m_serverAddresses"][0]["m_host"].asString(), "sandbox.example");
    // A reference into the document, not a copy. The checks through it must stay ahead of the
    // assignment that replaces this list further down.
    const Json::Value& blocked = SettingsIn(document, 2)["m_blockedObjects"];
    EXPECT_EQ(blocked[0]["name"].asString(), "tool.exe");
    // Sixteen bytes give 24 base64 characters, the last two being padding; the first three bytes
    // a0 a1 a2 become "oKGi".
    EXPECT_EQ(blocked[0]["md5"].asString(), "oKGio6SlpqeoqaqrrK2urw==");
    EXPECT_EQ(blocked[0]["enabled"].asUInt(), 0u);
    EXPECT_EQ(SettingsIn(document, 3)["m_agreements"], Parse(R"(["eula-3", ""])"));

    // A hand-written blocked object names only what it sets: the rest keeps the defaults.
    SettingsIn(document, 2)["m_blockedObjects"] = Parse(R"([{"name": "x.exe"}])");
    TesselTaskManager loaded{root};
    ProfileStore().LoadText(Write(document), loaded);
    const auto* prevention = Settings<cPreventionSettings>(loaded, "Prevention");
    ASSERT_NE(prevention, nullptr);
    ASSERT_EQ(prevention->m_blockedObjects.size(), 1u);
    EXPECT_EQ(Wide(prevention->m_blockedObjects[0].name), u"x.exe");
    // The object that stood first in the replaced list had enabled at 0, so 1 here is the default
    // and nothing left over from the old entry.
    EXPECT_EQ(prevention->m_blockedObjects[0].enabled, 1u);
    EXPECT_EQ(prevention->m_blockedObjects[0].md5, (std::array<std::uint8_t, 16>{}));
}

// A marker for the place of a raw byte. It is plain ASCII, so it passes through the JSON writer
// unchanged and can be found in the written text; it must not occur anywhere else in the document.
constexpr char kRawLatin1[] = "@raw-latin-1@";

TEST_F(ProfileStoreKindsTest, BadValuesOfTheseKindsAreRefusedWithTheirPath) {
    TesselTaskManager tm{root};
    FillKinds(tm);
    const std::string good = ProfileStore().Format(tm);
    // The message is searched for anywhere in the error, so a case gives only the end of the
    // field's path and the reason.
    struct Case {
        const char* name;
        Json::ArrayIndex profile;
        std::vector<const char*> where;  // keys to the edited field
        Json::Value value;
        const char* message;
    };
    const Case cases[] = {
        {"number in a text list", 0, {"m_agreedMd5s"}, Parse("[\"a\", 3]"), "m_agreedMd5s[1]: expected a string"},
        {"zero in a framework text", 0, {"m_agreedMd5s"}, Parse(R"(["a\u0000"])"),
         "m_agreedMd5s[0]: a string may not hold a zero character"},
        // The raw byte goes into the text after it was written (kRawLatin1 below); the store's
        // text rules refuse it before the record is read.
        {"narrow text not UTF-8", 1, {"m_serverSettings", "m_userAgent"}, Json::Value(kRawLatin1),
         "m_serverSettings.m_userAgent\"; the text must be UTF-8"},
        {"object for a narrow text", 1, {"m_serverSettings", "m_userAgent"}, Parse("{}"),
         "m_userAgent: expected a string"},
        {"short hash", 2, {"m_blockedObjects"}, Parse(R"([{}, {"sha256": "AAAAAAAAAAAAAAAAAAAAAAAAAAA="}])"),
         "m_blockedObjects[1].sha256: expected 32 bytes"},
        {"unknown blocked object field", 2, {"m_blockedObjects"}, Parse(R"([{"colour": 1}])"),
         "m_blockedObjects[0].colour: unknown field"},
        {"blocked objects not a list", 2, {"m_blockedObjects"}, Parse("{}"), "m_blockedObjects: expected an array"},
        {"number in a narrow list", 3, {"m_agreements"}, Parse("[1]"), "m_agreements[0]: expected a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits a freshly parsed document, so no edit carries over into the next case.
        Json::Value document = Parse(good);
        Json::Value* at = &SettingsIn(document, c.profile);
        // Steps down one key at a time by moving the pointer, which ends on the field inside the
        // document that the case's value then replaces.
        for (const char* key : c.where) at = &(*at)[key];
        *at = c.value;
        std::string text = Write(document);
        // Only the case with the marker enters here. The byte 0xe9 opens a three-byte sequence in
        // UTF-8, and the closing quote that follows cannot continue it, so the text is not valid.
        if (const auto raw = text.find(kRawLatin1); raw != std::string::npos)
            text.replace(raw, std::string(kRawLatin1).size(), "caf\xe9");
        // Left without profiles on purpose. In the case for profile 3 the Prevention profile
        // stands before the fault and is itself valid, so its absence afterwards shows that a load
        // does not keep the part it read before failing.
        TesselTaskManager loaded{root};
        try {
            ProfileStore().LoadText(text, loaded);
            ADD_FAILURE() << "loaded";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // The task manager took nothing of the refused file.
        EXPECT_EQ(loaded.Find("Prevention"), nullptr);
    }
}

TEST_F(ProfileStoreKindsTest, ValuesWithoutAStoredFormFailTheSaveAndNameTheField) {
    // The spoil function changes the records of a filled task manager directly, which gets values
    // into them that a load would refuse.
    struct Case {
        const char* name;
        std::function<void(TesselTaskManager&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"narrow text not UTF-8",
         [](TesselTaskManager& tm) {
             // Neither 0xff nor 0xfe can occur anywhere in UTF-8.
             tessel::RecordCast<cSandboxStandaloneSettings>(tm.Find("SandboxStandalone")->m_profile.m_data.settings())
                 ->m_serverSettings.m_userAgent = zul::string8_t("\xff\xfe");
         },
         "m_userAgent: a narrow string that is not UTF-8 text cannot be stored"},
        {"zero in a narrow list",
         [](TesselTaskManager& tm) {
             auto* t = tessel::RecordCast<ProductTelemetrySettings>(tm.Find("SiemTelemetry")->m_profile.m_data.settings());
             // The pair of pointers gives a length of three, so the zero becomes the second
             // character of the string and does not end it.
             const char bytes[] = {'a', '\0', 'b'};
             t->m_agreements[0] = zul::string8_t(bytes, bytes + 3);
         },
         "m_agreements[0]: a string holding a zero character cannot be stored"},
        {"zero in a blocked object's name",
         [](TesselTaskManager& tm) {
             auto* p = tessel::RecordCast<cPreventionSettings>(tm.Find("Prevention")->m_profile.m_data.settings());
             // The zero is the last of two counted characters, not a terminator: a zero at the end
             // is refused just like one in the middle.
             const char16_t chars[] = {u'a', u'\0'};
             p->m_blockedObjects[1].name = zul::string16_t(chars, chars + 2);
         },
         "m_blockedObjects[1].name: a string holding a zero character cannot be stored"},
        // A lone surrogate has no UTF-8 form: the store would hold text its reader refuses.
        {"lone surrogate in a framework text",
         [](TesselTaskManager& tm) {
             auto* p = tessel::RecordCast<cPreventionSettings>(tm.Find("Prevention")->m_profile.m_data.settings());
             // 0xD800 is the first half of a surrogate pair and needs a unit from 0xDC00 to 0xDFFF
             // after it; here a plain letter follows.
             const char16_t chars[] = {u'a', char16_t(0xD800), u'b'};
             p->m_blockedObjects[0].name = zul::string16_t(chars, chars + 3);
         },
         "m_blockedObjects[0].name: a string holding a lone surrogate (U+D800) cannot be stored"},
        {"lone low surrogate in a framework text list",
         [](TesselTaskManager& tm) {
             auto* w = tessel::RecordCast<cTsWimInfoProviderSettings>(
                 tm.Find("WimInfoProvider")->m_profile.m_data.settings());
             // The opposite fault: 0xDC00 is a second half with no first half before it. The valid
             // character ahead of it does not change that.
             const char16_t chars[] = {u'\xe9', char16_t(0xDC00)};
             w->m_agreedMd5s[1] = zul::string16_t(chars, chars + 2);
         },
         "m_agreedMd5s[1]: a string holding a lone surrogate (U+DC00) cannot be stored"},
        {"surrogates in the wrong order in a product text",
         [](TesselTaskManager& tm) {
             // Both halves are present but swapped, so they form no pair, and the error names the
             // one met first, U+DC00. This text belongs to the profile itself and not to its
             // settings. The final zero ends the array, as assign is given no length.
             const char16_t chars[] = {char16_t(0xDC00), char16_t(0xD800), u'\0'};
             ASSERT_EQ(tm.Find("Prevention")->m_profile.m_text840.assign(chars, tessel::cCP_UNICODE), 0u);
         },
         "m_text840: a string holding a lone surrogate (U+DC00) cannot be stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, because the spoiled value stays in its records and would
        // make the next save fail for the wrong reason.
        TesselTaskManager tm{root};
        FillKinds(tm);
        c.spoil(tm);
        const auto path = dir / "store.json";
        // The store file already has content, so a save that opened or cut it before finding the
        // bad value would be noticed.
        profile_store_test::WriteFile(path, "old");
        try {
            ProfileStore().Save(path.string(), tm);
            ADD_FAILURE() << "saved";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // A failed save must leave the earlier store as it was, so the values have to be turned
        // into text before the file is replaced.
        EXPECT_EQ(profile_store_test::ReadFile(path), "old");
    }
}

}  // namespace
