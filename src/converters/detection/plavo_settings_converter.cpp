#include "converters/detection/plavo_settings_converter.h"

#include <cstdint>
#include <utility>

#include "bridge/enum_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "product/detection/plavo_records.h"
#include "schema/gen/schema/edr.h"
#include "zul/exceptions.h"

// The light agent's modes as the product's record holds them: plain value sets, checked by the
// tables.
namespace plavo::remoting {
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

constexpr ConversionRule<remoting::ServerConnectionMode, PLAVO::DiscoveryMethod> kDiscoveryMethodRules[] = {
    {remoting::ServerConnectionMode{0}, PLAVO::DiscoveryMethod{0}},
    {remoting::ServerConnectionMode{1}, PLAVO::DiscoveryMethod{1}},
    {remoting::ServerConnectionMode{2}, PLAVO::DiscoveryMethod{2}},
};
constexpr ConversionRule<remoting::LoadBalancingMode, PLAVO::SelectionMethod> kSelectionMethodRules[] = {
    {remoting::LoadBalancingMode{0}, PLAVO::SelectionMethod{0}},
    {remoting::LoadBalancingMode{1}, PLAVO::SelectionMethod{1}},
};
constexpr ConversionRule<remoting::LocalityLevel, PLAVO::SelectionPath> kSelectionPathRules[] = {
    {remoting::LocalityLevel{0}, PLAVO::SelectionPath{0}},
    {remoting::LocalityLevel{1}, PLAVO::SelectionPath{1}},
    {remoting::LocalityLevel{2}, PLAVO::SelectionPath{2}},
    {remoting::LocalityLevel{3}, PLAVO::SelectionPath{3}},
};

// The switch bytes are copied as stored, both ways (ReadStoredByte): a 2 reads as set and is
// written back as 2.

template <class R>
PolicyValue<zul::string16_t> ReadText(const R& record, const cStringObj& field) {
    return ReadFlagged(record, field, ToString16(field));
}
template <class R, class T>
void WriteText(R& record, cStringObj& field, const zul::string16_t& text, const PolicyValue<T>& flagsFrom) {
    AssignText(field, text);
    SetFlags(record, field, flagsFrom);
}

zul::blob_t ToBlob(const cVector<std::uint8_t>& bytes) {
    zul::blob_t out;
    out.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) out.push_back(byte);
    return out;
}
void BuildBytes(const zul::blob_t& bytes, cVector<std::uint8_t>& out) {
    ThrowIfFailed(out.reserve(static_cast<std::uint32_t>(bytes.size())));
    for (const std::uint8_t byte : bytes) PushBack(out, byte);
}

// A new chain in the order given, each certificate with its own bytes, then assigned over the
// old chain element by element.
template <class T>
void WriteCertificateChain(ProductPlavoIntegrationServer& server, const vector_t<PLAVO::CertificateBlob>& chain,
                           const PolicyValue<T>& flagsFrom) {
    cVector<ProductPlavoCertificate> built;
    ThrowIfFailed(built.reserve(static_cast<std::uint32_t>(chain.size())));
    for (const PLAVO::CertificateBlob& blob : chain) {
        ThrowIfFailed(built.emplace_back());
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
    if (!chain.empty()) BuildBytes(chain[chain.size() - 1].certificate, built);
    AssignList(channel.m_certificate, built);
    SetFlags(channel, channel.m_certificate, flagsFrom);
}

}  // namespace

PLAVO::Settings PlavoSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const auto& s = ReadProfileRecord<ProductPlavoSettings>(reader, kProfileName,
                                                            PEX_RECORD_CHECK_HERE(kSourceFile, kReadTypeCheckLine));

    Settings out{};
    const ProductPlavoConnection& connection = s.m_connection;
    out.svmDiscoveryMethod = ReadFlagged(
        connection, connection.m_serverConnectionMode,
        ConvertEnum(kDiscoveryMethodRules, remoting::ServerConnectionMode{connection.m_serverConnectionMode}));
    out.svmSelectionMethod = ReadFlagged(
        connection, connection.m_loadBalancingMode,
        ConvertEnum(kSelectionMethodRules, remoting::LoadBalancingMode{connection.m_loadBalancingMode}));
    const ProductPlavoTags& tags = s.m_tags;
    out.useTags = ReadStoredByte(tags, tags.m_useTags);
    out.tag = ReadText(tags, tags.m_tag);
    const ProductPlavoSvmList& svm = s.m_svmList;
    out.svmAddresses.value.reserve(svm.m_addresses.size());
    for (const cStringObj& address : svm.m_addresses) out.svmAddresses.value.push_back(ToString16(address));
    TakeFlags(out.svmAddresses, svm, svm.m_addresses);
    const ProductPlavoCredentials& credentials = s.m_credentials;
    out.dwixLogin = ReadText(credentials, credentials.m_login);
    out.dwixPassword = ReadFlagged(credentials, credentials.m_password, credentials.m_password);
    const ProductPlavoIntegrationServer& server = s.m_server;
    out.dwixAddress = ReadText(server, server.m_address);
    out.dwixPort = ReadFlagged(server, server.m_port, server.m_port);
    out.certificateChain.value.reserve(server.m_certificateChain.size());
    for (const ProductPlavoCertificate& certificate : server.m_certificateChain) {
        PLAVO::CertificateBlob blob{};
        blob.certificate = ToBlob(certificate.m_bytes);
        out.certificateChain.value.push_back(std::move(blob));
    }
    TakeFlags(out.certificateChain, server, server.m_certificateChain);
    const ProductPlavoLocality& locality = s.m_locality;
    out.svmSelectionPath =
        ReadFlagged(locality, locality.m_localityLevel,
                    ConvertEnum(kSelectionPathRules, remoting::LocalityLevel{locality.m_localityLevel}));
    out.encryptChannel = ReadStoredByte(s.m_channel, s.m_channel.m_encryptChannel);
    return out;
}

void PlavoSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    auto& s = ModifyProfileRecord<ProductPlavoSettings>(storage, kProfileName,
                                                        PEX_RECORD_CHECK_HERE(kSourceFile, kApplyTypeCheckLine));

    ProductPlavoConnection& connection = s.m_connection;
    WriteField(connection, connection.m_serverConnectionMode,
               ConvertEnum(kDiscoveryMethodRules, in.svmDiscoveryMethod.value), in.svmDiscoveryMethod);
    WriteField(connection, connection.m_loadBalancingMode,
               ConvertEnum(kSelectionMethodRules, in.svmSelectionMethod.value), in.svmSelectionMethod);
    ProductPlavoTags& tags = s.m_tags;
    WriteField(tags, tags.m_useTags, in.useTags.value.Byte(), in.useTags);
    WriteText(tags, tags.m_tag, in.tag.value, in.tag);
    ProductPlavoSvmList& svm = s.m_svmList;
    cVector<cStringObj> addresses;
    ThrowIfFailed(addresses.reserve(static_cast<std::uint32_t>(in.svmAddresses.value.size())));
    for (const zul::string16_t& address : in.svmAddresses.value) {
        ThrowIfFailed(addresses.emplace_back());
        AssignText(addresses[addresses.size() - 1], address);
    }
    AssignList(svm.m_addresses, addresses);
    SetFlags(svm, svm.m_addresses, in.svmAddresses);
    ProductPlavoCredentials& credentials = s.m_credentials;
    WriteText(credentials, credentials.m_login, in.dwixLogin.value, in.dwixLogin);
    credentials.m_password = in.dwixPassword.value;
    SetFlags(credentials, credentials.m_password, in.dwixPassword);
    ProductPlavoIntegrationServer& server = s.m_server;
    WriteText(server, server.m_address, in.dwixAddress.value, in.dwixAddress);
    WriteField(server, server.m_port, in.dwixPort.value, in.dwixPort);
    WriteCertificateChain(server, in.certificateChain.value, in.certificateChain);
    ProductPlavoLocality& locality = s.m_locality;
    WriteField(locality, locality.m_localityLevel, ConvertEnum(kSelectionPathRules, in.svmSelectionPath.value),
               in.svmSelectionPath);
    ProductPlavoChannel& channel = s.m_channel;
    WriteField(channel, channel.m_encryptChannel, in.encryptChannel.value.Byte(), in.encryptChannel);
    WriteChannelCertificate(channel, in.certificateChain.value, in.certificateChain);
}

}  // namespace pex_settings_compatibility
