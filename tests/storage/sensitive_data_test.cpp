// The sensitive-data transforms over the host's encryptors: the stored text form, the transform
// functions, the proxy and syslog record handlers, the failure statistics and the wiping.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/system_time.h"
#include "storage_fixture.h"

namespace storage_test {
namespace {

namespace cu = product::cryptoutils;

// Wraps EncodeStoredForm for the comparisons below. The result is copied by its size into a
// std::string, so an empty input gives an empty string and gtest can print both sides when they
// differ.
std::string Stored(const std::vector<std::uint8_t>& bytes) {
    const zul::string8_t s = cu::EncodeStoredForm(bytes.data(), bytes.size());
    return std::string(s.data(), s.size());
}

// Each digit carries six bits, so the last one may be filled up with zero bits: the four bytes ff
// fe fd fc are 32 bits, take six digits (36 bits) and end in "/A", with no "=" to reach a multiple
// of four. Decoding has to drop those spare bits again, and an empty text must decode successfully
// to no bytes.
TEST(StoredFormTest, EncodesWithoutPaddingAndDecodesBack) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""}, {{0x00}, "AA"}, {{'a', 'b'}, "YWI"}, {{'a', 'b', 'c'}, "YWJj"}, {{0xff, 0xfe, 0xfd, 0xfc}, "//79/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Stored(c.bytes), c.text);
        zul::blob_t back;
        // An ASSERT, because the comparison below reads what this call decoded. strlen is enough
        // for the length as the encoded text has no zero character.
        ASSERT_TRUE(cu::DecodeStoredForm(reinterpret_cast<const std::uint8_t*>(c.text), std::strlen(c.text), back));
        EXPECT_EQ(std::vector<std::uint8_t>(back.data(), back.data() + back.size()), c.bytes);
    }
}

TEST(StoredFormTest, DecodingRules) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::uint8_t> bytes;
    };
    // The rows follow from counting bits with "=" worth zero. "YW=j" has the digit values 24, 22,
    // 0, 35, which regroup to 61 60 23 in hex. "YWI=" gives 61 62 00, so the padded spelling of
    // "ab" gains a zero byte. "AAAAA=" is 36 bits, hence four whole bytes. "YWJj=" has five
    // digits, and the fifth brings only six of the eight bits it would need.
    const Case cases[] = {
        {"YWJj=", false, {}},               // a length that leaves 1 cannot complete its last byte
        {"YW=j", true, {'a', 0x60, 0x23}},  // "=" reads as "A"
        {"YWI=", true, {'a', 'b', 0}},      // a padded end is digits too, not padding
        {"AAAAA=", true, {0, 0, 0, 0}},
        {"YW-j", false, {}},                // characters outside the alphabet fail
        {"YW j", false, {}},
        {"YW_j", false, {}},
        {"YW\xc3\xa9", false, {}},  // bytes above 127 fail
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        zul::blob_t out;
        EXPECT_EQ(cu::DecodeStoredForm(reinterpret_cast<const std::uint8_t*>(c.text), std::strlen(c.text), out), c.ok);
        // After a failed decode nothing is checked about the output, so callers should not count
        // on what it then holds.
        if (c.ok) {
            EXPECT_EQ(std::vector<std::uint8_t>(out.data(), out.data() + out.size()), c.bytes);
        }
    }
}

class TransformTest : public StorageTest {};

TEST_F(TransformTest, EncryptAndDecryptFunctionsRoundTripThroughTheStoredForm) {
    const std::string stored = Protect("proxy secret");
    EXPECT_EQ(stored.find('='), std::string::npos);
    EXPECT_EQ(stored.find("proxy"), std::string::npos);
    // Three bytes become four digits, one left over becomes two and two become three, so a length
    // that leaves 1 on division by 4 can't come out of the encoder; the decoder refuses such a
    // length.
    EXPECT_EQ(stored.size() % 4 != 1, true);
    // The stored text is what the encryptor made: it recognises it.
    cStringObj s;
    Set(s, stored.c_str());
    // The answer has three kinds of value: 0 for text this encryptor recognises, 1 for text that
    // is not encrypted, and an error code when there is no encryptor.
    EXPECT_EQ(cu::IsSensitiveStringEncrypted(s, encryptor.get()), 0);
    EXPECT_EQ(Unprotect(stored), "proxy secret");
    // The encryptor keeps the parameters it was last given. Version 1 and the shared purpose are
    // pinned here because already stored secrets carry them, so a change to either has to be a
    // deliberate one.
    EXPECT_EQ(encryptor->LastParams().version, 1u);
    EXPECT_EQ(encryptor->LastParams().purpose, cu::kSensitiveStringPurpose);
}

// Both functions work in place, which makes it harmless to run them over a field that is already
// in the wanted form: empty text and protected text pass encryption untouched, clear text passes
// decryption untouched.
TEST_F(TransformTest, FunctionsLeaveWhatNeedsNoChange) {
    const auto encrypt = cu::detail::MakeEncryptFunction(encryptor.get());
    const auto decrypt = cu::detail::MakeDecryptFunction(encryptor.get());
    cStringObj empty;
    EXPECT_EQ(encrypt(empty), 0);
    EXPECT_TRUE(empty.empty());
    // Checked before Protect is called below, so that the zero speaks for the empty string alone:
    // it must be answered without asking the encryptor.
    EXPECT_EQ(encryptor->EncryptCalls(), 0u);

    const std::string stored = Protect("x");
    cStringObj already;
    Set(already, stored.c_str());
    // A second encryption answers 0 and changes nothing. Without this rule each save of an already
    // protected field would wrap it once more, and one decryption would no longer give the
    // password.
    EXPECT_EQ(encrypt(already), 0);
    EXPECT_EQ(Text(already), stored);

    // Plain text, also text that is not base64 at all, passes decryption unchanged as success.
    for (const char* plain : {"plain", "has-minus", "has_underscore", "has blank"}) {
        cStringObj s;
        Set(s, plain);
        EXPECT_EQ(cu::IsSensitiveStringEncrypted(s, encryptor.get()), 1) << plain;
        // The answer 1 means "was not encrypted" and is no failure, so a caller that treats every
        // non-zero result as an error would throw away clear text from older saves.
        EXPECT_EQ(decrypt(s), 1) << plain;
        EXPECT_EQ(Text(s), plain);
    }
    cStringObj s;
    // 0x80000046 does not fit a signed 32-bit int, so the bare literal is unsigned; the cast gives
    // both sides of the comparison the same type.
    EXPECT_EQ(cu::IsSensitiveStringEncrypted(s, nullptr), static_cast<zul::result_t>(0x80000046));
}

// Three states, for string and byte fields alike: this host's ciphertext opens; an envelope it
// cannot open (another key, a damaged byte) fails decryption and is never protected again;
// anything else is an older save's clear text, also when it starts like an envelope but is too
// short to be one.
TEST_F(TransformTest, ProtectedTextIsToldApartFromClearTextAndFromAnEnvelopeThatDoesNotOpen) {
    // A second encryptor with a key of its own. Its output has the right envelope but can't be
    // opened by the fixture's encryptor, which is how a secret from another host looks.
    host::Ref<host::storage::SettingsStringEncryptor> other{new host::storage::SettingsStringEncryptor};
    const auto protectBy = [](host::storage::SettingsStringEncryptor& by, const char* plain) {
        cStringObj s;
        Set(s, plain);
        EXPECT_EQ(cu::detail::MakeEncryptFunction(&by)(s), 0);
        return Text(s);
    };
    const std::string ours = protectBy(*encryptor, "ours");
    const std::string foreign = protectBy(*other, "theirs");
    std::string damaged = ours;
    // Changes exactly one digit and stays inside the alphabet: an "A" becomes "B", anything else
    // becomes "A". The text therefore still decodes, and since the change is in the middle the
    // mark at the front survives, so the row tests an envelope that does not open and not a broken
    // encoding.
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
    zul::blob_t markOnly;
    // Only the mark, with no content behind it. The end is computed with sizeof, which counts
    // bytes, so this holds as long as the mark is an array of one-byte elements and not a pointer.
    markOnly.append(cu::kSecretEnvelopeMark, cu::kSecretEnvelopeMark + sizeof cu::kSecretEnvelopeMark);
    const std::string shortMark(cu::EncodeStoredForm(markOnly.data(), markOnly.size()).c_str());
    struct Case {
        std::string stored;
        cu::SecretState state;
        zul::result_t decrypted;  // what the decrypt function answers
        bool encryptChanges;      // whether the encrypt function protects it
    };
    const Case cases[] = {
        {ours, cu::SecretState::Readable, 0, false},
        {foreign, cu::SecretState::Unreadable, cu::kUnreadableSecret, false},
        {damaged, cu::SecretState::Unreadable, cu::kUnreadableSecret, false},
        {"clear text", cu::SecretState::Plain, 1, true},
        {"@@not-a-ciphertext@@", cu::SecretState::Plain, 1, true},
        {shortMark, cu::SecretState::Plain, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        cStringObj s;
        Set(s, c.stored.c_str());
        // Starts as Readable so that the Unreadable and Plain rows show the call really writes its
        // result.
        cu::SecretState state = cu::SecretState::Readable;
        ASSERT_EQ(cu::ClassifyStoredSecret(s, encryptor.get(), state), 0);
        EXPECT_EQ(state, c.state);
        cStringObj d;
        Set(d, c.stored.c_str());
        EXPECT_EQ(cu::detail::MakeDecryptFunction(encryptor.get())(d), c.decrypted);
        if (c.state == cu::SecretState::Readable) {
            EXPECT_EQ(Text(d), "ours");
        } else {
            EXPECT_EQ(Text(d), c.stored);  // left for the handler, which empties it and keeps it
        }
        cStringObj e;
        Set(e, c.stored.c_str());
        // Encryption answers 0 for every row, also for the envelopes it leaves alone because they
        // do not open. The result can't tell "protected now" from "left as it was"; only comparing
        // the text does.
        EXPECT_EQ(cu::detail::MakeEncryptFunction(encryptor.get())(e), 0);
        EXPECT_EQ(Text(e) != c.stored, c.encryptChanges);

        // The same bytes in a byte field.
        zul::blob_t bytes;
        // Only a Plain row may fail to decode, as "clear text" has a blank and the "@@" text has
        // characters outside the alphabet. The short mark does decode, so it goes on to the byte
        // check and must be Plain there too. If decoding leaves no bytes, there is nothing to
        // classify.
        ASSERT_TRUE(cu::DecodeStoredForm(reinterpret_cast<const std::uint8_t*>(c.stored.data()), c.stored.size(),
                                         bytes) ||
                    c.state == cu::SecretState::Plain);
        if (!bytes.empty()) {
            cu::SecretState byteState = cu::SecretState::Readable;
            ASSERT_EQ(cu::ClassifySecretBlob(bytes, encryptor.get(), byteState), 0);
            EXPECT_EQ(byteState, c.state);
        }
    }
    cu::SecretState state = cu::SecretState::Plain;
    cStringObj s;
    EXPECT_EQ(cu::ClassifyStoredSecret(s, nullptr, state), static_cast<zul::result_t>(0x80000046));
}

// The string is replaced only once encryption has succeeded. The function hands on the encryptor's
// own code and leaves the clear text in place, so whoever saves the record must deal with it; the
// record handlers empty the field or put the stored text back.
TEST_F(TransformTest, ARefusingEncryptorLeavesTheStringAsItWas) {
    encryptor->FailEncrypt(0x80000041);
    cStringObj s;
    Set(s, "keep me");
    const auto encrypt = cu::detail::MakeEncryptFunction(encryptor.get());
    EXPECT_EQ(encrypt(s), static_cast<zul::result_t>(0x80000041));
    EXPECT_EQ(Text(s), "keep me");
}

TEST_F(TransformTest, WipeStringOverwritesTheWholeStorage) {
    cStringObj s;
    Set(s, "a password that is long");
    const std::uint32_t length = s.length();
    cu::WipeString(s);
    EXPECT_EQ(s.length(), length);  // the wipe itself does not empty it
    // Runs to the capacity and not to the length, because characters of an earlier, longer value
    // could still lie behind the end of the current text.
    for (std::uint32_t i = 0; i < s.capacity(); ++i) EXPECT_EQ(s.storage()[i], u'\0') << i;
    cu::WipeAndClear(s);
    EXPECT_TRUE(s.empty());
}

// The host form is separate from the stored text form: it is a byte blob made by the encryptor
// found through the locator. "pw" becomes six bytes, two for each UTF-16 character with the low
// byte first and two for the terminator.
TEST_F(TransformTest, HostFormOfAStringCarriesItsTerminatorAndComesBack) {
    cStringObj text;
    Set(text, "pw");
    zul::blob_t blob;
    ASSERT_EQ(cu::EncryptSensitiveString(text, locator.get(), blob), 0);
    const std::vector<std::uint8_t> plain = dataEncryptor->Reveal(blob);
    EXPECT_EQ(plain, (std::vector<std::uint8_t>{'p', 0, 'w', 0, 0, 0}));
    cStringObj back;
    ASSERT_EQ(cu::DecryptSensitiveString(blob, locator.get(), back), 0);
    EXPECT_EQ(Text(back), "pw");

    // No bytes from the host give an empty text.
    cStringObj none;
    // Filled beforehand to show that an empty blob replaces the old text and does not merely leave
    // it alone.
    Set(none, "old");
    ASSERT_EQ(cu::DecryptSensitiveString(zul::blob_t(), locator.get(), none), 0);
    EXPECT_TRUE(none.empty());

    // One blob serves both failures, without a locator and with a lookup that fails, and must
    // still be empty after them. A partly written result would look like a stored password to the
    // caller.
    zul::blob_t untouched;
    EXPECT_EQ(cu::EncryptSensitiveString(text, nullptr, untouched), static_cast<zul::result_t>(0x80000046));
    locator->FailLookup(ISensitiveDataEncryptor::kIid, zul::eNotFound);
    EXPECT_TRUE(zul::Failed(cu::EncryptSensitiveString(text, locator.get(), untouched)));
    EXPECT_TRUE(untouched.empty());
}

// Proxy passwords inside the product settings record.
class ProxyHandlerTest : public StorageTest {
protected:
    ProductSettings product;
    // A reference into `product`, so what a test sets here is in the record it passes as
    // product.object(), and what the transform changes there shows here. It is declared after
    // `product` because members are initialised in that order.
    ProxySettings& proxy = product.m_proxy;
};

TEST_F(ProxyHandlerTest, DecryptsBothPasswordsAndEncryptsThemBack) {
    Set(proxy.m_strProxyPassword, Protect("first").c_str());
    Set(proxy.m_strUserDefinedProxyPassword, Protect("second").c_str());
    Set(proxy.m_serverAddress, "proxy.example");
    // Both passwords are turned to clear text in the record itself, and the server address stays
    // as it is. The encryption below starts from that same record, so the two calls must undo each
    // other.
    ASSERT_EQ(cu::DecryptStrictSensitiveData(locator.get(), *product.object(), encryptor.get()), 0);
    EXPECT_EQ(Text(proxy.m_strProxyPassword), "first");
    EXPECT_EQ(Text(proxy.m_strUserDefinedProxyPassword), "second");
    EXPECT_EQ(Text(proxy.m_serverAddress), "proxy.example");

    ASSERT_EQ(cu::EncryptStrictSensitiveData(locator.get(), *product.object(), encryptor.get()), 0);
    EXPECT_EQ(Unprotect(Text(proxy.m_strProxyPassword)), "first");
    EXPECT_EQ(Unprotect(Text(proxy.m_strUserDefinedProxyPassword)), "second");
    EXPECT_FALSE(TraceMentions("first"));
    EXPECT_FALSE(TraceMentions("second"));
    EXPECT_TRUE(TraceMentions("TransformProxySettings ] : : begin. type: Encrypt"));
}

TEST_F(ProxyHandlerTest, APasswordThatDoesNotDecryptIsEmptiedCountedAndAnnounced) {
    // Only decryption is made to fail, so Protect on the next line can still produce a genuine
    // stored text.
    encryptor->FailDecrypt(0x80000046);
    Set(proxy.m_strProxyPassword, Protect("lost?").c_str());
    Set(proxy.m_strUserDefinedProxyPassword, "plain");
    platform::system_time_control::SetFixedTime(133542759010000000ull);  // 07.03.2024 09:05:01 UTC

    // A field that fails does not fail the call: the answer is 0, and the failure shows only in
    // the emptied field, the trace, the statistics and the message.
    ASSERT_EQ(cu::DecryptStrictSensitiveData(locator.get(), *product.object(), encryptor.get()), 0);
    platform::system_time_control::SetFixedTime(0);
    EXPECT_TRUE(proxy.m_strProxyPassword.empty());
    EXPECT_EQ(Text(proxy.m_strUserDefinedProxyPassword), "plain");
    EXPECT_TRUE(TraceMentions("m_strProxyPassword transform is failed, result: 0x80000046"));
    // One and not two, since the clear text "plain" makes the decrypt function answer 1, which is
    // not counted as a failure.
    EXPECT_EQ(Count("DecryptSensitiveDataFailCount"), 1u);
    const zul::types::variant_t* date = persistent->Find("DecryptSensitiveDataFailDate");
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->get_type(), zul::types::variant_t::kString16);
    EXPECT_EQ(std::u16string(date->as_string16().data(), date->as_string16().size()), u"07.03.2024 09:05:01");
    ASSERT_EQ(tessel.Messages().size(), 1u);
    EXPECT_EQ(tessel.Messages()[0].msgClass, 0xF35C70CBu);
    EXPECT_EQ(tessel.Messages()[0].msgId, 0x100Bu);
    EXPECT_FALSE(persistent->Has("EncryptSensitiveDataFailCount"));
}

TEST_F(ProxyHandlerTest, AFieldThatFailedToLoadIsWrittenBackAsStoredWhenNobodyChangedIt) {
    const std::string stored = Protect("kept");
    encryptor->FailDecrypt(0x80000046);
    // Carries the stored texts from load to save. The same object must be passed to both calls,
    // otherwise the save sees just an empty field and can't know that a password was lost on the
    // way in.
    cu::PreservedSensitiveData preserved;
    Set(proxy.m_strProxyPassword, stored.c_str());
    ASSERT_EQ(cu::DecryptStrictSensitiveData(locator.get(), *product.object(), encryptor.get(), &preserved), 0);
    EXPECT_TRUE(proxy.m_strProxyPassword.empty());

    encryptor->FailDecrypt(0);
    // The field is empty and its load failed, so the stored text is put back exactly as it was. It
    // does not matter that the encryptor could open it by now.
    ASSERT_EQ(cu::EncryptStrictSensitiveData(locator.get(), *product.object(), encryptor.get(), &preserved), 0);
    EXPECT_EQ(Text(proxy.m_strProxyPassword), stored);
    EXPECT_EQ(Unprotect(stored), "kept");
}

TEST_F(ProxyHandlerTest, ANewValueReplacesAPasswordThatFailedToLoad) {
    encryptor->FailDecrypt(0x80000046);
    cu::PreservedSensitiveData preserved;
    Set(proxy.m_strProxyPassword, Protect("old").c_str());
    ASSERT_EQ(cu::DecryptStrictSensitiveData(locator.get(), *product.object(), encryptor.get(), &preserved), 0);
    encryptor->FailDecrypt(0);
    // A field that is no longer empty counts as changed, so the new value wins over the preserved
    // text even though the load had failed.
    Set(proxy.m_strProxyPassword, "new");
    ASSERT_EQ(cu::EncryptStrictSensitiveData(locator.get(), *product.object(), encryptor.get(), &preserved), 0);
    EXPECT_EQ(Unprotect(Text(proxy.m_strProxyPassword)), "new");
}

TEST_F(ProxyHandlerTest, ClearingAPasswordThatLoadedIsHonoured) {
    cu::PreservedSensitiveData preserved;
    Set(proxy.m_strProxyPassword, Protect("old").c_str());
    ASSERT_EQ(cu::DecryptStrictSensitiveData(locator.get(), *product.object(), encryptor.get(), &preserved), 0);
    // Here the field is just as empty at save time as after a failed load, but this password did
    // load, so emptying it was somebody's wish. The preserved data has to keep the two cases
    // apart, or a password could never be removed.
    cu::WipeAndClear(proxy.m_strProxyPassword);
    ASSERT_EQ(cu::EncryptStrictSensitiveData(locator.get(), *product.object(), encryptor.get(), &preserved), 0);
    EXPECT_TRUE(proxy.m_strProxyPassword.empty());
}

TEST_F(ProxyHandlerTest, AFailedEncryptionKeepsTheStoredPasswordInsteadOfWritingPlaintextOrNothing) {
    const std::string stored = Protect("old");
    cu::PreservedSensitiveData preserved;
    Set(proxy.m_strProxyPassword, stored.c_str());
    ASSERT_EQ(cu::DecryptStrictSensitiveData(locator.get(), *product.object(), encryptor.get(), &preserved), 0);
    EXPECT_EQ(Text(proxy.m_strProxyPassword), "old");
    Set(proxy.m_strProxyPassword, "changed");
    // This field was empty when the record was loaded, so there is no earlier stored text to fall
    // back on, unlike for the first password.
    Set(proxy.m_strUserDefinedProxyPassword, "never stored");
    encryptor->FailEncrypt(0x80000041);
    ASSERT_EQ(cu::EncryptStrictSensitiveData(locator.get(), *product.object(), encryptor.get(), &preserved), 0);
    EXPECT_EQ(Text(proxy.m_strProxyPassword), stored);
    // Nothing was stored for the second one: it is emptied, never kept in clear.
    EXPECT_TRUE(proxy.m_strUserDefinedProxyPassword.empty());
    // One failure is counted for each of the two fields. Failed encryption goes into the
    // statistics but sends no message, whereas failed decryption does both.
    EXPECT_EQ(Count("EncryptSensitiveDataFailCount"), 2u);
    EXPECT_TRUE(tessel.Messages().empty());
}

TEST_F(ProxyHandlerTest, EmptyPasswordsStayEmptyAndOtherRecordsAreLeftAlone) {
    ASSERT_EQ(cu::EncryptStrictSensitiveData(locator.get(), *product.object(), encryptor.get()), 0);
    EXPECT_TRUE(proxy.m_strProxyPassword.empty());
    EXPECT_TRUE(proxy.m_strUserDefinedProxyPassword.empty());
    EXPECT_EQ(encryptor->EncryptCalls(), 0u);

    UpdaterSchedule unrelated;
    Set(unrelated.m_timeStamp, "not sensitive");
    // A record type without sensitive fields answers 0 and keeps its content. The next call shows
    // that a null encryptor is an error even for such a record, so the argument is checked
    // whatever the record holds.
    ASSERT_EQ(cu::EncryptStrictSensitiveData(locator.get(), *unrelated.object(), encryptor.get()), 0);
    EXPECT_EQ(Text(unrelated.m_timeStamp), "not sensitive");
    EXPECT_EQ(cu::EncryptStrictSensitiveData(locator.get(), *unrelated.object(), nullptr),
              static_cast<zul::result_t>(0x80000046));
}

TEST_F(ProxyHandlerTest, TheWalkReachesTheProductProfileOfATree) {
    cTmProfileTree tree;
    cTmProfileTree* child = tree.AddChild();
    ASSERT_NE(child, nullptr);
    Set(child->m_profile.m_base.m_name, "Product");
    Set(proxy.m_strProxyPassword, "walked");
    // The password is set before this line, so the child's record receives it in clear and the
    // walk has something to protect.
    ASSERT_EQ(child->m_profile.m_data.m_settings.assign(*product.object()), 0u);
    cTmProfileTree* other = tree.AddChild();
    ASSERT_NE(other, nullptr);
    Set(other->m_profile.m_base.m_name, "AVService");  // visited, no settings record: skipped
    ASSERT_EQ(cu::EncryptStrictSensitiveData(locator.get(), *tree.object(), encryptor.get()), 0);
    // Looks at the record inside the child, which is the one the walk has to reach. `child` was
    // obtained before the second AddChild, so the test also relies on the nodes staying where they
    // are when the tree grows.
    auto* walked = tessel::RecordCast<ProductSettings>(child->m_profile.m_data.settings());
    ASSERT_NE(walked, nullptr);
    EXPECT_EQ(Unprotect(Text(walked->m_proxy.m_strProxyPassword)), "walked");
}

// The syslog client password in its two forms.
class SyslogHandlerTest : public StorageTest {
protected:
    // Uses two fields for one password: clientPKSPasswordTesvaOriginal holds the stored text form
    // and clientPKSPasswordEncrypted the host form. Loading derives the second from the first,
    // saving the first from the second.
    ProductSyslogReportingSettings syslog;
};

TEST_F(SyslogHandlerTest, LoadGivesTheHostFormAndSaveTheStoredForm) {
    const std::string stored = Protect("syslog pw");
    Set(syslog.clientPKSPasswordTesvaOriginal, stored.c_str());
    ASSERT_EQ(cu::DecryptStrictSensitiveData(locator.get(), *syslog.object(), encryptor.get()), 0);
    // Unlike the proxy passwords, this one is not decrypted in place: the stored text stays and
    // the clear password never appears in a field of the record.
    EXPECT_EQ(Text(syslog.clientPKSPasswordTesvaOriginal), stored);
    const std::vector<std::uint8_t> host = dataEncryptor->Reveal(syslog.clientPKSPasswordEncrypted);
    // Nine characters of two bytes each and a two-byte terminator make 20.
    ASSERT_EQ(host.size(), 20u);  // nine characters and the terminator
    EXPECT_EQ(host[0], 's');

    // A converter puts a new password in the host form; saving protects it in the stored form.
    cStringObj fresh;
    Set(fresh, "new pw");
    ASSERT_EQ(cu::EncryptSensitiveString(fresh, locator.get(), syslog.clientPKSPasswordEncrypted), 0);
    // The first field still holds the old stored text at this point; the host form decides, so the
    // new password replaces it.
    ASSERT_EQ(cu::EncryptStrictSensitiveData(locator.get(), *syslog.object(), encryptor.get()), 0);
    EXPECT_EQ(Unprotect(Text(syslog.clientPKSPasswordTesvaOriginal)), "new pw");
    EXPECT_FALSE(TraceMentions("new pw"));
    for (const char* type : {"Decrypt", "Encrypt"}) {
        const std::string scope =
            std::string("cryptoutils\t[ product::cryptoutils::detail::TransformProductSyslogReportingSettings ] : "
                        "type: ") +
            type;
        EXPECT_TRUE(TraceMentions(scope + " begin")) << type;
        EXPECT_TRUE(TraceMentions(scope + " end")) << type;
    }
}

TEST_F(SyslogHandlerTest, AHostFormThatDoesNotDecryptEmptiesTheStoredFormAndCountsAnEncryptionFailure) {
    // Two arbitrary bytes that are no output of the host's encryptor, so opening the host form
    // fails during the save.
    syslog.clientPKSPasswordEncrypted.push_back(1);
    syslog.clientPKSPasswordEncrypted.push_back(2);
    ASSERT_EQ(cu::EncryptStrictSensitiveData(locator.get(), *syslog.object(), encryptor.get()), 0);
    EXPECT_TRUE(syslog.clientPKSPasswordTesvaOriginal.empty());
    EXPECT_TRUE(TraceMentions("DecryptSensitiveString is failed, result: "));
    // The step that failed is a decryption, yet it is counted under encryption: the statistics go
    // by the direction of the whole transform, not by the step inside it.
    EXPECT_EQ(Count("EncryptSensitiveDataFailCount"), 1u);
}

TEST_F(SyslogHandlerTest, AnUnchangedPasswordThatFailedToLoadIsSavedAsStored) {
    const std::string stored = Protect("syslog pw");
    Set(syslog.clientPKSPasswordTesvaOriginal, stored.c_str());
    encryptor->FailDecrypt(0x80000046);
    cu::PreservedSensitiveData preserved;
    ASSERT_EQ(cu::DecryptStrictSensitiveData(locator.get(), *syslog.object(), encryptor.get(), &preserved), 0);
    EXPECT_TRUE(TraceMentions("clientPKSPasswordTesvaOriginal transform is failed"));
    // After a failed load the stored text stays in its field, where a proxy password would have
    // been emptied. The save must then recognise the unchanged state through the preserved data
    // and count no encryption failure.
    EXPECT_EQ(Text(syslog.clientPKSPasswordTesvaOriginal), stored);
    encryptor->FailDecrypt(0);
    ASSERT_EQ(cu::EncryptStrictSensitiveData(locator.get(), *syslog.object(), encryptor.get(), &preserved), 0);
    EXPECT_EQ(Text(syslog.clientPKSPasswordTesvaOriginal), stored);
    EXPECT_EQ(Count("DecryptSensitiveDataFailCount"), 1u);
    EXPECT_FALSE(persistent->Has("EncryptSensitiveDataFailCount"));
}

// Failure statistics.
class FailureStatisticsTest : public StorageTest {};

TEST_F(FailureStatisticsTest, CountsByDirection) {
    struct Case {
        cu::TransformType type;
        const char* countKey;
        const char* dateKey;
        std::size_t messages;
    };
    // The message count is a running total, so the order of the rows matters: the Decrypt row
    // sends the one message, and the two rows after it must add none.
    const Case cases[] = {
        {cu::TransformType::Decrypt, "DecryptSensitiveDataFailCount", "DecryptSensitiveDataFailDate", 1},
        {cu::TransformType::Encrypt, "EncryptSensitiveDataFailCount", "EncryptSensitiveDataFailDate", 1},
        {cu::TransformType::Clear, "EncryptSensitiveDataFailCount", "EncryptSensitiveDataFailDate", 1},
    };
    std::uint32_t encryptCount = 0;
    for (const Case& c : cases) {
        cu::detail::ProcessDataTransformationFail(locator.get(), c.type);
        EXPECT_TRUE(persistent->Has(c.dateKey));
        // Encrypt and Clear share one counter, so it stands at 1 after the second row and at 2
        // after the third.
        if (c.type != cu::TransformType::Decrypt) ++encryptCount;
        EXPECT_EQ(Count(c.countKey), c.type == cu::TransformType::Decrypt ? 1u : encryptCount);
        EXPECT_EQ(tessel.Messages().size(), c.messages);
    }
    EXPECT_TRUE(TraceMentions("WriteTransformFailStatistic ] : type: Clear begin"));
}

TEST_F(FailureStatisticsTest, StoredCountsWrapAndOddValuesAreRepaired) {
    // The largest 32-bit count: adding one wraps to 0, and the wrapped value is stored like any
    // other.
    persistent->Put("EncryptSensitiveDataFailCount", zul::types::variant_t(0xFFFFFFFFu));
    cu::detail::ProcessDataTransformationFail(locator.get(), cu::TransformType::Encrypt);
    EXPECT_EQ(Count("EncryptSensitiveDataFailCount"), 0u);

    zul::types::variant_t odd;
    // A value of 41 under a type other than the expected kUInt32. The number is still used, so the
    // count becomes 42 and is stored back as kUInt32; the type mismatch is reported once.
    odd.set_raw(3, 41);
    persistent->Put("EncryptSensitiveDataFailCount", odd);
    cu::detail::ProcessDataTransformationFail(locator.get(), cu::TransformType::Encrypt);
    const zul::types::variant_t* v = persistent->Find("EncryptSensitiveDataFailCount");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->get_type(), zul::types::variant_t::kUInt32);
    EXPECT_EQ(v->as_u32(), 42u);
    EXPECT_EQ(reports.CountOf("get_type() == static_cast<valtype_t>(variant_accessor<T>::vt)"), 1u);
}

// Pins the order for a failed decryption: tell the task manager, get the store, write the date,
// then read and raise the count. Each part below breaks one step and shows that the earlier ones
// have taken effect.
TEST_F(FailureStatisticsTest, PartialFailuresKeepTheEarlierSteps) {
    // The date is written before the count: a count that cannot be read leaves the date.
    persistent->FailGet("DecryptSensitiveDataFailCount", 0x80000045);
    cu::detail::ProcessDataTransformationFail(locator.get(), cu::TransformType::Decrypt);
    EXPECT_TRUE(persistent->Has("DecryptSensitiveDataFailDate"));
    EXPECT_FALSE(persistent->Has("DecryptSensitiveDataFailCount"));

    // Without the store nothing is written, but the task manager has been told first.
    locator->FailLookup(IPersistentData::kIid, zul::eNotFound);
    cu::detail::ProcessDataTransformationFail(locator.get(), cu::TransformType::Decrypt);
    // Two in total: one from the first call, whose count could not be read, and one from this
    // call, which had no store.
    EXPECT_EQ(tessel.Messages().size(), 2u);
    EXPECT_TRUE(TraceMentions("Cannot get IPersistentData"));

    // Without the task manager a decryption failure writes nothing.
    locator->FailLookup(IPersistentData::kIid, 0);
    persistent->FailGet("DecryptSensitiveDataFailCount", 0);
    tmProvider->Fail(0x80000046);
    cu::detail::ProcessDataTransformationFail(locator.get(), cu::TransformType::Decrypt);
    // The count has been absent through all three calls, so it can prove the point; the date
    // can't, as the first call already wrote it.
    EXPECT_FALSE(persistent->Has("DecryptSensitiveDataFailCount"));
}

}  // namespace
}  // namespace storage_test
