#include "converters/detection/vemo_settings_converter.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "product/detection/platform_link_records.h"
#include "schema/gen/schema/edr.h"
#include "zul/exceptions.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kSourceFile[] = "vemo_settings_converter";
constexpr char kProfile[] = "AntiAPT";
constexpr std::int32_t kReadLine = 61;
constexpr std::int32_t kApplyLine = 90;
constexpr std::int32_t kAddressLine = 101;
constexpr char kUnsupportedAddress[] = "Unsupported VEMO server address";

bool SameText(const zul::string16_t& a, const zul::string16_t& b) {
    return std::u16string_view(a.data(), a.size()) == std::u16string_view(b.data(), b.size());
}

// The profile's switch is the one plain field; the server's address and port share the one URL
// the product keeps, which stays code.
constexpr FieldRows kRows{
    ProfileEnabledRow{&VEMO::Settings::enabled},
};

}  // namespace

VEMO::Settings VEMOSettingsConverter::GetSettings(ISettingsStorage& storage) {
    const ISettingsStorage& reader = storage;
    const cTmProfileData& data = reader[zul::string8_t(kProfile)].m_data;
    const ProductAntiAptSettings* record =
        tessel::RecordCast<ProductAntiAptSettings>(static_cast<const zul::SerializableObject*>(data.settings()));
    ZUL_CHECK_AT(kSourceFile, kReadLine, record != nullptr);
    const ProductAntiAptSettings& s = *record;

    Settings out{};
    ReadRows(kRows, ProfileFields(data, s), out);
    out.ServerAddress = ReadFlagged(s, s.m_serverUrl, ParseServerAddress(s.m_serverUrl).host);
    out.ServerPort = ReadFlagged(s, s.m_serverUrl, ParseServerAddress(s.m_serverUrl).port);
    return out;
}

void VEMOSettingsConverter::ApplySettings(const Settings& in, ISettingsStorage& storage) {
    // A missing profile fails in the storage, as for every kind: nothing is written.
    cTmProfileData& data = storage[zul::string8_t(kProfile)].m_data;
    ProductAntiAptSettings* record = tessel::RecordCast<ProductAntiAptSettings>(data.settings());
    ZUL_CHECK_AT(kSourceFile, kApplyLine, record != nullptr);
    ProductAntiAptSettings& s = *record;
    // The stored URL stays as it is while host and port are those it reads as, so that its own
    // scheme and path, or a form the compatible side cannot show, survive an unchanged apply.
    const vemo_url::ServerAddress stored = ParseServerAddress(s.m_serverUrl);
    const bool unchanged = SameText(stored.host, in.ServerAddress.value) && stored.port == in.ServerPort.value;
    // Checked before the first write, so a refused host changes nothing; the URL made of a host
    // with a zero character could not be stored whole.
    RequireWholeText(in.ServerAddress.value, TextField(s, &s.m_serverUrl));
    const std::optional<zul::string16_t> url =
        unchanged ? std::optional<zul::string16_t>(s.m_serverUrl)
                  : vemo_url::BuildServerUrl(in.ServerAddress.value, in.ServerPort.value);
    ZUL_CHECK_AT(kSourceFile, kAddressLine, url.has_value()) << kUnsupportedAddress;

    ApplyRows(kRows, in, ProfileFieldsToWrite(data, s));
    // The port has no product field of its own: the URL takes the address's flags.
    s.m_serverUrl = *url;
    SetFlags(s, s.m_serverUrl, in.ServerAddress);
}

}  // namespace pex_settings_compatibility
