/*
 * Moves one profile's settings between the product record and the compatible structure. Plain
 * fields go through four runs of rows that both directions walk in the same order, so a field
 * added to a run is both read and written; the lists and the password are handled in code between
 * the runs. Enum rows translate through the rule tables. Flags belong to the embedded record that
 * holds the field, so each hand-written step passes that record along with the value. Lists to be
 * written are built in local vectors first and then assigned.
 */
#include "converters/detection/plavo_settings_converter.h"

#include <cstdint>
#include <utility>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "product/detection/plavo_records.h"
#include "schema/gen/schema/edr.h"
#include "zul/exceptions.h"

// The light agent's modes as the product's record holds them: plain value sets, checked by the
// tables.
namespace plavo::remoting {
// With a fixed underlying type and no enumerators, these types can hold any 32-bit number, so an
// unexpected stored mode reaches the rule tables unchanged.
enum ServerConnectionMode : std::uint32_t {};
enum LoadBalancingMode : std::uint32_t {};
enum LocalityLevel : std::uint32_t {};
}  // namespace plavo::remoting

ZUL_ENUM_TYPE_NAME(plavo::remoting::ServerConnectionMode, "plavo::remoting::ServerConnectionMode");
ZUL_ENUM_TYPE_NAME(plavo::remoting::LoadBalancingMode, "plavo::remoting::LoadBalancingMode");
ZUL_ENUM_TYPE_NAME(plavo::remoting::LocalityLevel, "plavo::remoting::LocalityLevel");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::PLAVO::DiscoveryMethod,
                   "pex_settings_compatibility::PLAVO::DiscoveryMethod");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::PLAVO::SelectionMethod,
                   "pex_settings_compatibility::PLAVO::SelectionMethod");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::PLAVO::SelectionPath, "pex_settings_compatibility::PLAVO::SelectionPath");

namespace pex_settings_compatibility {

namespace {

using zul::types::vector_t;
namespace remoting = plavo::remoting;

constexpr char kSourceFile[] = "plavo_settings_converter";
constexpr char kProfileName[] = "PLAVO";
constexpr std::int32_t kReadTypeCheckLine = 139;
constexpr std::int32_t kApplyTypeCheckLine = 197;

// The numbers are equal on both sides, yet the table still limits the range: a stored 2 reads as
// method 2, while a stored 3 matches no rule and fails the read.
constexpr ConversionRule<remoting::ServerConnectionMode, PLAVO::DiscoveryMethod> kDiscoveryMethodRules[] = {
    {remoting::ServerConnectionMode{0}, PLAVO::DiscoveryMethod{0}},
    {remoting::ServerConnectionMode{1}, PLAVO::DiscoveryMethod{1}},
    {remoting::ServerConnectionMode{2}, PLAVO::DiscoveryMethod{2}},
};
constexpr ConversionRule<remoting::LoadBalancingMode, PLAVO::SelectionMethod> kSelectionMethodRules[] = {
    {remoting::LoadBalancingMode{0}, PLAVO::SelectionMethod{0}},
    {remoting::LoadBalancingMode{1}, PLAVO::SelectionMethod{1}},
};
// Four levels are accepted here, 0 to 3, against three discovery modes and two selection methods,
// so the tables cannot be shared.
constexpr ConversionRule<remoting::LocalityLevel, PLAVO::SelectionPath> kSelectionPathRules[] = {
    {remoting::LocalityLevel{0}, PLAVO::SelectionPath{0}},
    {remoting::LocalityLevel{1}, PLAVO::SelectionPath{1}},
    {remoting::LocalityLevel{2}, PLAVO::SelectionPath{2}},
    {remoting::LocalityLevel{3}, PLAVO::SelectionPath{3}},
};

using Plavo = PLAVO::Settings;

// The plain fields in the order of writing, each part an embedded record with its own bits, in
// four runs: the server addresses (a list), the password (a secret) and the certificate chain (a
// list) are written between them, and the channel's copy of the chain's last certificate after
// the last; all of these stay code. The switch bytes are copied as stored, both ways: a 2 reads
// as set and is written back as 2.
constexpr FieldRows kConnectionRows{
    EmbeddedRecordRows{&ProductPlavoSettings::m_connection, FieldRows{
        EnumRow{&Plavo::svmDiscoveryMethod, &ProductPlavoConnection::m_serverConnectionMode, kDiscoveryMethodRules},
        EnumRow{&Plavo::svmSelectionMethod, &ProductPlavoConnection::m_loadBalancingMode, kSelectionMethodRules},
    }},
    EmbeddedRecordRows{&ProductPlavoSettings::m_tags, FieldRows{
        StoredByteRow{&Plavo::useTags, &ProductPlavoTags::m_useTags},
        TextRow{&Plavo::tag, &ProductPlavoTags::m_tag},
    }},
};
constexpr FieldRows kLoginRows{
    EmbeddedRecordRows{&ProductPlavoSettings::m_credentials, FieldRows{
        TextRow{&Plavo::dwixLogin, &ProductPlavoCredentials::m_login},
    }},
};
constexpr FieldRows kServerRows{
    EmbeddedRecordRows{&ProductPlavoSettings::m_server, FieldRows{
        TextRow{&Plavo::dwixAddress, &ProductPlavoIntegrationServer::m_address},
        CopyRow{&Plavo::dwixPort, &ProductPlavoIntegrationServer::m_port},
    }},
};
// The selection path can still fail at this late point. The addresses, login, password, server and
// chain are written by then, while the channel keeps its old switch and certificate.
constexpr FieldRows kChannelRows{
    EmbeddedRecordRows{&ProductPlavoSettings::m_locality, FieldRows{
        EnumRow{&Plavo::svmSelectionPath, &ProductPlavoLocality::m_localityLevel, kSelectionPathRules},
    }},
    EmbeddedRecordRows{&ProductPlavoSettings::m_channel, FieldRows{
        StoredByteRow{&Plavo::encryptChannel, &ProductPlavoChannel::m_encryptChannel},
    }},
};

// The two byte containers are different types, so the bytes are copied one at a time; an empty
// source gives an empty blob.
zul::blob_t ToBlob(const cVector<std::uint8_t>& bytes) {
    zul::blob_t out;
    out.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) out.push_back(byte);
    return out;
}
// Appends to the output without clearing it, so callers pass a vector that is still empty.
void BuildBytes(const zul::blob_t& bytes, cVector<std::uint8_t>& out) {
    ThrowIfFailed(out.reserve(static_cast<std::uint32_t>(bytes.size())));
    for (const std::uint8_t byte : bytes) PushBack(out, byte);
}

// A new chain in the order given, each certificate with its own bytes, then assigned over the
// old chain element by element.
template <class T>
void WriteCertificateChain(ProductPlavoIntegrationServer& server, const vector_t<PLAVO::CertificateBlob>& chain,
                           const PolicyValue<T>& flagsFrom) {
    // Built aside, so a failure while copying any certificate leaves the record's chain as it was.
    cVector<ProductPlavoCertificate> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(chain.size())));
    for (const PLAVO::CertificateBlob& blob : chain) {
        ThrowIfFailed(built.emplace_back());
        // The element just added is the last one: for the third certificate the size is 3 and the
        // index 2. Filling it in place avoids copying a finished certificate into the list.
        BuildBytes(blob.certificate, built[built.size() - 1].m_bytes);
    }
    AssignList(server.m_certificateChain, built);
    SetFlags(server, server.m_certificateChain, flagsFrom);
}

// The channel's certificate is the chain's last one, or no bytes for an empty chain.
template <class T>
void WriteChannelCertificate(ProductPlavoChannel& channel, const vector_t<PLAVO::CertificateBlob>& chain,
                             const PolicyValue<T>& flagsFrom) {
    cVector<std::uint8_t> built;
    // A chain of three gives index 2. The check is needed because an empty chain has no last
    // element to index.
    if (!chain.empty()) BuildBytes(chain[chain.size() - 1].certificate, built);
    // Assigned for an empty chain too, so that the certificate of an earlier chain does not stay
    // in the channel.
    AssignList(channel.m_certificate, built);
    SetFlags(channel, channel.m_certificate, flagsFrom);
}

}  // namespace

PLAVO::Settings PlavoSettingsConverter::GetSettings(ISettingsStorage& storage) {
    // The const reference selects the storage's reading access; indexing the non-const storage
    // would select the modifying one.
    const ISettingsStorage& reader = storage;
    const auto& s = ReadProfileRecord<ProductPlavoSettings>(reader, kProfileName,
                                                            PEX_RECORD_CHECK_HERE(kSourceFile, kReadTypeCheckLine));

    Settings out{};
    ReadRows(kConnectionRows, RecordFields(s), out);
    const ProductPlavoSvmList& svm = s.m_svmList;
    out.svmAddresses.value.reserve(svm.m_addresses.size());
    for (const cStringObj& address : svm.m_addresses) out.svmAddresses.value.push_back(ToString16(address));
    // The flags come from the address list's own embedded record, not from the outer settings
    // record.
    TakeFlags(out.svmAddresses, svm, svm.m_addresses);
    ReadRows(kLoginRows, RecordFields(s), out);
    const ProductPlavoCredentials& credentials = s.m_credentials;
    // The field is passed twice: first to find its flags, then as the value to return with them.
    out.dwixPassword = ReadFlagged(credentials, credentials.m_password, credentials.m_password);
    ReadRows(kServerRows, RecordFields(s), out);
    const ProductPlavoIntegrationServer& server = s.m_server;
    out.certificateChain.value.reserve(server.m_certificateChain.size());
    for (const ProductPlavoCertificate& certificate : server.m_certificateChain) {
        PLAVO::CertificateBlob blob{};
        blob.certificate = ToBlob(certificate.m_bytes);
        out.certificateChain.value.push_back(std::move(blob));
    }
    TakeFlags(out.certificateChain, server, server.m_certificateChain);
    // Only the switch is taken from the channel; the certificates have already been read from the
    // server's chain.
    ReadRows(kChannelRows, RecordFields(s), out);
    return out;
}

void PlavoSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& s = ModifyProfileRecord<ProductPlavoSettings>(storage, kProfileName,
                                                        PEX_RECORD_CHECK_HERE(kSourceFile, kApplyTypeCheckLine));

    // The discovery method is the first row, so a value without a rule, such as 3, fails before
    // any field has changed. A bad selection method fails with the discovery method already
    // written.
    ApplyRows(kConnectionRows, in, RecordFieldsToWrite(s));
    ProductPlavoSvmList& svm = s.m_svmList;
    cVector<cStringObj> addresses;
    ThrowIfFailed(addresses.reserve(static_cast<std::uint32_t>(in.svmAddresses.value.size())));
    // Ties each text to the record's list and, through its index, to its place there, although the
    // text is first put into the local list.
    const TextField named(svm, &svm.m_addresses);
    for (std::size_t i = 0; i < in.svmAddresses.value.size(); ++i) {
        ThrowIfFailed(addresses.emplace_back());
        AssignText(addresses[addresses.size() - 1], in.svmAddresses.value[i], named.Element(i));
    }
    // Reached only when every address has been converted. If the third of five fails, the stored
    // list stays whole, but the connection and tag fields written above keep their new values.
    AssignList(svm.m_addresses, addresses);
    SetFlags(svm, svm.m_addresses, in.svmAddresses);
    ApplyRows(kLoginRows, in, RecordFieldsToWrite(s));
    ProductPlavoCredentials& credentials = s.m_credentials;
    credentials.m_password = in.dwixPassword.value;
    SetFlags(credentials, credentials.m_password, in.dwixPassword);
    ApplyRows(kServerRows, in, RecordFieldsToWrite(s));
    WriteCertificateChain(s.m_server, in.certificateChain.value, in.certificateChain);
    ApplyRows(kChannelRows, in, RecordFieldsToWrite(s));
    // The channel's copy takes its flags from the chain's policy value, as the chain itself does,
    // so both carry the same flags.
    WriteChannelCertificate(s.m_channel, in.certificateChain.value, in.certificateChain);
}

}  // namespace pex_settings_compatibility
