// Every structure of the schema that can keep a secret is hidden from the settings trace: a walk
// of the schema's own descriptors, with a wider list of secret words than passwords alone, finds
// each text or byte field that keeps one, and every structure that reaches such a field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "meta/meta_info.h"
#include "meta_test_support.h"
#include "schema_descriptors.h"

namespace {

namespace ff = zul::field_flags;
namespace ft = zul::field_type;

using meta_test::AllDescriptors;
using meta_test::BySerid;

// Matches a word anywhere in the key, ignoring case: "clientPrivateKey" counts through
// "privatekey", and so does "tokenCount" through "token". Keys alone therefore match too much, and
// callers must also look at the field's type.
bool NamesASecret(const char* key) {
    if (key == nullptr) return false;
    std::string lower(key);
    // The parameter is unsigned char because std::tolower is undefined for the negative values a
    // plain char can give.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"password", "passphrase", "secret", "token", "credential", "privatekey", "pwd"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

// The flags are tested before the type, because a structure field keeps a serid in its type and
// must not be compared with the primitive codes. A UInt8 counts only as a container: a single byte
// is a number, not a blob.
bool IsTextOrBytes(const zul::FieldDescriptor& f) {
    if (f.flags & (ff::Structure | ff::Extension)) return false;
    return f.type == ft::String8 || f.type == ft::String16 || (f.type == ft::UInt8 && (f.flags & ff::Container));
}

// Comparing with the whole KindNested mask asks for all of its bits, so a field that shares just
// some of them is not taken for a nested structure.
bool IsNestedOrBase(const zul::FieldDescriptor& f) {
    return (f.flags & ff::Base) || (f.flags & ff::KindNested) == ff::KindNested;
}

// A field that keeps a secret itself: text or bytes under a secret key, also as a PolicyValue.
bool KeepsASecret(const zul::FieldDescriptor& f) {
    if (!NamesASecret(f.name)) return false;
    if (IsTextOrBytes(f)) return true;
    if ((f.flags & ff::KindNested) != ff::KindNested) return false;
    const zul::StructDescriptor* nested = BySerid(f.type);
    // An entry of type 0 ends a field list, so this test rejects a structure without fields before
    // the name of its first field is compared.
    return nested != nullptr && nested->fields[0].type != 0 && nested->fields[0].name != nullptr &&
           std::string(nested->fields[0].name) == "ZRPRSS_Val" && IsTextOrBytes(nested->fields[0]);
}

// Depth-first search over the descriptors. The serids on the current path are kept in `open`, so a
// structure that contains itself, directly or through others, ends the descent instead of
// recursing forever. An unknown serid arrives as null and reaches nothing.
bool ReachesASecret(const zul::StructDescriptor* d, std::set<zul::types::serid_t>& open) {
    if (d == nullptr || !open.insert(d->Serid()).second) return false;
    bool found = false;
    for (const zul::FieldDescriptor* f = d->fields; f->type != 0 && !found; ++f) {
        // The field itself is judged first, and only otherwise its structure is entered. AnyStruct
        // is left out because its type names no particular structure to follow.
        if (KeepsASecret(*f))
            found = true;
        else if (IsNestedOrBase(*f) || (f->flags & ff::KindStructVector) == ff::KindStructVector)
            found = f->type != ft::AnyStruct && ReachesASecret(BySerid(f->type), open);
    }
    // Taking the serid off again keeps `open` a path and not a list of visited structures: two
    // sibling fields of one type are both examined.
    open.erase(d->Serid());
    return found;
}

bool ReachesASecret(const zul::StructDescriptor* d) {
    std::set<zul::types::serid_t> open;
    return ReachesASecret(d, open);
}

// A std::string must not be built from a null pointer, so a nameless descriptor gets a
// placeholder.
std::string Name(const zul::StructDescriptor* d) { return d->name ? d->name : "?"; }

// The secret fields the schema is known to have: the walk must see each of them, so that it
// cannot pass by finding nothing.
TEST(SensitiveData, TheWalkFindsTheKnownSecretFields) {
    struct Known {
        const char* structure;
        const char* key;
    };
    const Known known[] = {
        {"pex_settings_compatibility__ApplicationSettings__ProxyServer", "userPassword"},
        {"pex_settings_compatibility__ApplicationSettings__EmailNotification", "userPassword"},
        {"pex_settings_compatibility__ApplicationSettings__MasterPasswordData", "passwordHash"},
        {"pex_settings_compatibility__FdeAccountsTask__AccountCredentials", "password"},
        {"pex_settings_compatibility__FdeAccountsTask__FdeAccount", "encryptedPassword"},
        {"pex_settings_compatibility__ModifyInstallation__PasswordProtectionSettings", "encryptedUnlockPassword"},
        {"pex_settings_compatibility__VemoConnector__EdrTelemetrySettings", "clientPKSPassword"},
        {"pex_settings_compatibility__PLAVO__Settings", "dwixPassword"},
        {"pex_settings_compatibility__Sandbox__ServerSettings", "clientPKSPassword"},
    };
    // The names are looked up in the schema at run time, so renaming a structure or key there
    // fails the test until its row is changed too.
    for (const Known& k : known) {
        SCOPED_TRACE(std::string(k.structure) + "." + k.key);
        const zul::StructDescriptor* d = nullptr;
        for (const zul::StructDescriptor* candidate : AllDescriptors())
            if (Name(candidate) == k.structure) d = candidate;
        // Stops the test before the null descriptor would be dereferenced below; the rows after it
        // are then not checked.
        ASSERT_NE(d, nullptr);
        const zul::FieldDescriptor* field = nullptr;
        for (const zul::FieldDescriptor* f = d->fields; f->type != 0; ++f)
            if (f->name && std::string(f->name) == k.key) field = f;
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(KeepsASecret(*field));
    }
}

// Compares two separate judgements: the walk above decides from the descriptors which structures
// must be hidden, and the library has to agree on each of them. The opposite is not tested: a
// structure the library hides without need goes unnoticed here.
TEST(SensitiveData, EveryStructureThatReachesASecretIsHidden) {
    meta_test::Host h;
    std::size_t secretStructures = 0;
    for (const zul::StructDescriptor* d : AllDescriptors()) {
        if (!ReachesASecret(d)) continue;
        SCOPED_TRACE(Name(d));
        ++secretStructures;
        // No secret is put into the object, so the library has to hide it for its structure, not
        // for a value found in it.
        zul::any_struct_t object(d, h.allocator.get());
        EXPECT_TRUE(meta::helpers::MayHoldSensitiveData(h.sl(), object));
        EXPECT_EQ(meta_test::Text(meta::helpers::SerializeSettingsForTrace(h.sl(), object)),
                  meta::helpers::kSensitiveDataText);
    }
    // Without this count the test would pass if the walk found no structure at all.
    EXPECT_GT(secretStructures, 0u);
}

// One field under a given key: which keys and kinds of field count as keeping a secret.
struct OneField {
    zul::string16_t text;
    zul::blob_t bytes;
    std::uint32_t number = 0;
};

TEST(SensitiveData, SecretKeysBeyondPasswords) {
    struct Case {
        const char* key;
        // Used as an index into `kinds` below, so the numbering must follow the order of that
        // array.
        int kind;  // 0 text, 1 bytes, 2 number
        bool hidden;
    };
    const Case cases[] = {
        {"proxyPassword", 0, true},     {"accessToken", 0, true},  {"apiSecret", 1, true},
        {"clientPrivateKey", 1, true},  {"Passphrase", 0, true},   {"userPwd", 0, true},
        {"serviceCredential", 0, true}, {"keyPath", 0, false},     {"certificatePublicKey", 0, false},
        {"tokenCount", 2, false},       {"usePassword", 2, false}, {"name", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        meta_test::Host h;
        // All three descriptors are built under the case's key, but only the one the case selects
        // goes into the structure. "tokenCount" as a number is thus judged without any text field
        // beside it.
        const zul::FieldDescriptor kinds[] = {
            meta_test::Field(ft::String16, c.key, ff::KindPrimitive, offsetof(OneField, text), 48),
            meta_test::Field(ft::UInt8, c.key, ff::KindPrimitiveVector, offsetof(OneField, bytes), 32,
                             &zul::meta::kContainerAccessor<std::uint8_t>),
            meta_test::Field(ft::Int32, c.key, ff::KindPrimitive, offsetof(OneField, number), 4),
        };
        const zul::FieldDescriptor fields[] = {kinds[c.kind], zul::kEndField};
        const zul::StructDescriptor descriptor{0x7e5a00c1, "one field", sizeof(OneField), fields, nullptr};
        OneField object;
        zul::anydescrptr_t lent;
        // The object belongs to this loop body, so it is lent without an allocator and let go by
        // release() below. The check in between is an EXPECT, which lets a failing case still get
        // there.
        lent.attach(&object, &descriptor, nullptr);
        EXPECT_EQ(meta::helpers::MayHoldSensitiveData(h.sl(), lent), c.hidden);
        lent.release();
    }
}

}  // namespace
