// The client certificate password of the connector, telemetry and NDR connector profiles: stored as the host
// encryptor's ciphertext, readable for the converters once the profile is loaded (local or
// policy), never stored in clear, kept when it cannot be decrypted or encrypted, wiped on clear.
#include <algorithm>
#include <vector>

#include "product/detection/connector_records.h"
#include "product/detection/platform_link_records.h"
#include "storage_fixture.h"

namespace {

namespace cu = product::cryptoutils;
using pex_settings_compatibility::SettingsType;
using storage_test::S8;
using storage_test::StorageTest;

// One row per profile: the name it is looked up by, the type string it is registered and allowed
// under, and the kind of settings record that Add has to build for it.
struct PasswordProfile {
    const char* name;
    const char* type;
    enum class Record { Connector, Telemetry, Ndr } record;
};

// Six profiles share three record classes: two connectors, three telemetry profiles and one NDR
// connector. Every test that loops over the table covers each class at least once.
const PasswordProfile kProfiles[] = {
    {"VemoConnector", "xdr_vemo_connector", PasswordProfile::Record::Connector},
    {"CloudXdrConnector", "cloud_xdr_connector", PasswordProfile::Record::Connector},
    {"EdrTelemetry", "edr_telemetry", PasswordProfile::Record::Telemetry},
    {"EdrTelemetryCloudXdr", "edr_telemetry_cloud_xdr", PasswordProfile::Record::Telemetry},
    {"SiemTelemetry", "siem_edr_telemetry", PasswordProfile::Record::Telemetry},
    {"NdrConnector", "ndr_connector", PasswordProfile::Record::Ndr},
};

// Ten bytes without a terminator. The trace check further down searches for the beginning of this
// text, so the two have to be changed together.
const std::vector<std::uint8_t> kPassword = {'c', 'e', 'r', 't', '-', 'p', 'w', '-', '4', '2'};

// Takes a copy, so the result stays as it was when the blob is later encrypted, emptied or
// destroyed.
std::vector<std::uint8_t> Bytes(const zul::blob_t& b) { return std::vector<std::uint8_t>(b.begin(), b.end()); }
zul::blob_t Blob(const std::vector<std::uint8_t>& bytes) {
    return zul::blob_t(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

// Tries the record classes in turn and returns a pointer into the record itself, so writing
// through it changes the settings. The NDR class has its own member name for the password. Other
// records give null.
zul::blob_t* PasswordOf(zul::SerializableObject* settings) {
    if (auto* c = tessel::RecordCast<ProductConnectorSettings>(settings)) return &c->m_clientCertificatePassword;
    if (auto* t = tessel::RecordCast<ProductTelemetrySettings>(settings)) return &t->m_clientCertificatePassword;
    if (auto* n = tessel::RecordCast<TafaConnectorTaskSettings>(settings)) return &n->m_clientPksPassword;
    return nullptr;
}

class ConnectorPasswordTest : public StorageTest {
protected:
    // Both sets of record types are registered in the constructor, which runs before the body of
    // each test and so before the first profile is added.
    ConnectorPasswordTest() {
        for (const tessel::RecordType& t : product::ConnectorRecordTypes()) root.RegisterRecordType(t);
        for (const tessel::RecordType& t : product::PlatformLinkRecordTypes()) root.RegisterRecordType(t);
    }
    // Writes the bytes exactly as given and encrypts nothing. Callers pass an empty list or a
    // finished ciphertext, as clear text would end up in the profile unchanged.
    void Add(const PasswordProfile& p, const std::vector<std::uint8_t>& stored) {
        if (p.record == PasswordProfile::Record::Ndr) {
            TafaConnectorTaskSettings s;
            s.m_clientPksPassword = Blob(stored);
            AddProfile(p.name, p.type, s.object());
        } else if (p.record == PasswordProfile::Record::Telemetry) {
            ProductTelemetrySettings s;
            s.m_clientCertificatePassword = Blob(stored);
            AddProfile(p.name, p.type, s.object());
        } else {
            ProductConnectorSettings s;
            s.m_clientCertificatePassword = Blob(stored);
            AddProfile(p.name, p.type, s.object());
        }
    }
    // Looks at the profile directly and not through a settings store, which would hand out the
    // readable password. The profile has to be added first, because the result of Find is
    // dereferenced.
    zul::blob_t& Stored(const PasswordProfile& p) {
        return *PasswordOf(tessel.Find(p.name)->m_profile.m_data.settings());
    }
    // Encrypt works in place on the blob, so the ciphertext is read back from the same variable.
    // It needs a working encryptor and is therefore called before a test switches on encryption
    // failures.
    std::vector<std::uint8_t> Encrypted(const std::vector<std::uint8_t>& plain) {
        zul::blob_t b = Blob(plain);
        const cu::SensitiveStringParams params{1, cu::kSensitiveStringPurpose, 0};
        EXPECT_EQ(encryptor->Encrypt(b, &params), 0);
        return Bytes(b);
    }
    // Allows just the one profile under test, so the other rows of the table stay out of the load
    // and the save.
    std::unique_ptr<pex_settings_compatibility::LegacySettingsFacade> Store(const PasswordProfile& p,
                                                                            SettingsType type = SettingsType::Local,
                                                                            std::uint8_t create = 1) {
        return MakeStore(type, Allowed({{p.name, p.type}}), create);
    }
    // Dereferences without a check and so is meant for profiles with a password field; the first
    // test asserts that there is one before using it.
    static zul::blob_t& Of(cTmProfile& profile) { return *PasswordOf(profile.m_data.settings()); }
    // Searches for the bytes anywhere in the blob, so clear text is found even when something is
    // put before or after it. An empty blob yields false for any part.
    static bool Holds(const zul::blob_t& b, const std::vector<std::uint8_t>& part) {
        const std::vector<std::uint8_t> all = Bytes(b);
        return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
    }
};

TEST_F(ConnectorPasswordTest, APasswordIsStoredEncryptedAndReadBackReadable) {
    for (const PasswordProfile& p : kProfiles) {
        SCOPED_TRACE(p.name);
        Add(p, {});
        {
            // The store lives only in this block. It is gone before the stored bytes are examined
            // and before a second store is opened.
            auto store = Store(p);
            cTmProfile& profile = (*store)[S8(p.name)];
            ASSERT_NE(PasswordOf(profile.m_data.settings()), nullptr);
            EXPECT_TRUE(Of(profile).empty());
            Of(profile) = Blob(kPassword);
            store->SaveChanges();
        }
        // The answer is a result code, where 0 means that the data is encrypted. The search on the
        // next line checks the same thing without relying on the encryptor's word.
        EXPECT_EQ(encryptor->IsEncrypted(Stored(p)), 0);
        EXPECT_FALSE(Holds(Stored(p), kPassword));
        // A new store has to load the profile again, so the readable password comes from
        // decrypting what was saved and not from the object edited above.
        auto store = Store(p);
        EXPECT_EQ(Bytes(Of((*store)[S8(p.name)])), kPassword);
    }
    // Runs after all profiles have been saved and loaded, so one pass over the collected lines
    // covers both directions for each of them.
    for (const auto& line : tracer->Lines())
        EXPECT_EQ(line.text.find("cert-pw"), std::string::npos) << line.text;
}

TEST_F(ConnectorPasswordTest, APasswordThatDoesNotDecryptIsEmptiedForTheRequestAndKeptStored) {
    for (const PasswordProfile& p : kProfiles) {
        SCOPED_TRACE(p.name);
        const std::vector<std::uint8_t> ciphertext = Encrypted(kPassword);
        Add(p, ciphertext);
        // Set only after the ciphertext exists and before the store is opened, so it is the load
        // that fails.
        encryptor->FailDecrypt(static_cast<zul::result_t>(0x80000046));
        {
            auto store = Store(p);
            cTmProfile& profile = (*store)[S8(p.name)];
            EXPECT_TRUE(Of(profile).empty());
            // Saves while the password in memory is empty because of the failed load. That
            // emptiness must not be taken for a wish to delete, or the stored ciphertext would be
            // lost.
            store->SaveChanges();
        }
        EXPECT_EQ(Bytes(Stored(p)), ciphertext);
        // Decryption works again from here on, and the untouched ciphertext still gives the
        // original password. It also resets the encryptor for the next profile.
        encryptor->FailDecrypt(0);
        auto store = Store(p);
        EXPECT_EQ(Bytes(Of((*store)[S8(p.name)])), kPassword);
    }
    // The counter is read once for the whole loop and compared with a lower bound, so further
    // failed attempts do not break the test.
    EXPECT_GE(Count("DecryptSensitiveDataFailCount"), 5u);
}

TEST_F(ConnectorPasswordTest, APasswordThatFailsToEncryptKeepsTheStoredOneAndNeverTheClearText) {
    for (const PasswordProfile& p : kProfiles) {
        SCOPED_TRACE(p.name);
        const std::vector<std::uint8_t> ciphertext = Encrypted(kPassword);
        Add(p, ciphertext);
        // Comes after Encrypted, which would otherwise fail itself and leave no valid ciphertext
        // to start from.
        encryptor->FailEncrypt(static_cast<zul::result_t>(0x80000046));
        {
            auto store = Store(p);
            Of((*store)[S8(p.name)]) = Blob({'n', 'e', 'w'});
            store->SaveChanges();
        }
        // Needed before the next round of the loop, which calls Encrypted again.
        encryptor->FailEncrypt(0);
        // Equality with the old ciphertext rules out two outcomes at once: the new password stored
        // in clear, and the old one replaced by nothing.
        EXPECT_EQ(Bytes(Stored(p)), ciphertext);
    }
}

// The policy road decrypts in the store and in the profile's load hook: once only.
TEST_F(ConnectorPasswordTest, APolicyKeepsThePasswordEncryptedAndGivesItBackReadable) {
    AddProfile("Protection", "container", nullptr);
    for (const PasswordProfile& p : kProfiles) {
        SCOPED_TRACE(p.name);
        Add(p, {});
        {
            auto store = Store(p, SettingsType::Policy);
            Of((*store)[S8(p.name)]) = Blob(kPassword);
            store->SaveChanges();
        }
        // The policy is looked up by the profile's type, whereas the local profile is found by its
        // name.
        const cTmRecordNode* policy = tm.Policy(p.type);
        ASSERT_NE(policy, nullptr);
        // The cast is needed only because PasswordOf takes a mutable record; the policy is just
        // read here.
        const zul::blob_t* stored = PasswordOf(const_cast<zul::SerializableObject*>(policy->m_data.settings()));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(encryptor->IsEncrypted(*stored), 0);
        EXPECT_FALSE(Holds(*stored, kPassword));
        EXPECT_TRUE(Stored(p).empty());  // the local profile

        // Opened with 0 for create, unlike the store above, since the policy to be read was saved
        // a moment ago.
        auto store = Store(p, SettingsType::Policy, 0);
        EXPECT_EQ(Bytes(Of((*store)[S8(p.name)])), kPassword);
    }
}

TEST_F(ConnectorPasswordTest, TheTransformRunsOnceEachWayAndClearingWipesThePassword) {
    ProductConnectorSettings connector;
    ProductTelemetrySettings telemetry;
    TafaConnectorTaskSettings ndr;
    for (zul::SerializableObject* record : {connector.object(), telemetry.object(), ndr.object()}) {
        zul::blob_t& field = *PasswordOf(record);
        field = Blob(kPassword);
        // Declared inside the loop, so nothing kept for one record can be applied to the next.
        cu::PreservedSensitiveData kept;
        const auto run = [&](cu::TransformType type) {
            return cu::detail::TransformRecord(locator.get(), *record, type, {}, &kept, encryptor.get());
        };
        EXPECT_EQ(run(cu::TransformType::Encrypt), 0);
        const std::vector<std::uint8_t> ciphertext = Bytes(field);
        EXPECT_NE(ciphertext, kPassword);
        // The second run must recognise the ciphertext and leave it as it is. Encrypting it again
        // would need two decryptions to undo, while the load expects one to be enough.
        EXPECT_EQ(run(cu::TransformType::Encrypt), 0);
        EXPECT_EQ(Bytes(field), ciphertext);
        EXPECT_EQ(run(cu::TransformType::Decrypt), 0);
        EXPECT_EQ(Bytes(field), kPassword);
        // The same rule in the other direction: a password that is already readable passes through
        // unchanged and is not reported as an error.
        EXPECT_EQ(run(cu::TransformType::Decrypt), 0);
        EXPECT_EQ(Bytes(field), kPassword);
        // Clearing works without a locator, an encryptor or kept data, since emptying the field
        // needs no cryptography.
        EXPECT_EQ(cu::detail::TransformRecord(nullptr, *record, cu::TransformType::Clear,
                                              cu::detail::MakeClearFunction()),
                  0);
        EXPECT_TRUE(field.empty());
    }
}

}  // namespace
