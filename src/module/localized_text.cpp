/*
 * Looks up display texts by section and key and makes sure the caller gets something to show even
 * on failure. Some profile names have a matching type name, whose text is fetched first and handed
 * to the provider through a resolver while it formats the main text. When any step fails, the
 * output becomes the error mark followed by the key. LocalizedNames relies on this and returns the
 * text without looking at the result code.
 */
#include "module/localized_text.h"

#include "module/utf8_text.h"

namespace pex_settings_compatibility {

namespace {

struct ProfileTypeName {
    std::u16string_view profileName;
    std::u16string_view typeName;
};

constexpr ProfileTypeName kProfileTypeNames[] = {
    {u"AMSI", u"AmsiType"},
    {u"BehaviorDetection", u"BehaviorDetectionType"},
    {u"EntAppControl", u"EntAppControlType"},
    {u"File_Monitoring", u"FileMonitoringType"},
    {u"Firewall", u"FirewallType"},
    {u"Fw", u"FirewallType"},
    {u"SiemTelemetry", u"TelemetryType"},
    {u"SystemIntegrityMonitorOnDemandTask", u"SystemIntegrityMonitorOnDemandType"},
    {u"WindowsFirewallMonitoring", u"WindowsFirewallMonitoringType"},
    {u"EdrZorvexOnPrem", u"EdrZorvexOnPremType"},
    {u"VemoConnector", u"VemoConnectorType"},
    {u"EdrCalivar", u"EdrCalivarType"},
    {u"Inventory_Scan", u"InventoryScanType"},
    {u"PlcInvestigateTask", u"PlcInvestigateType"},
    {u"PlcCheckTask", u"PlcCheckType"},
    {u"MDR", u"MdrType"},
};
// Adding or removing a row must change this count too, or the build stops.
static_assert(std::size(kProfileTypeNames) == 16);

zul::string16_t Text(std::u16string_view view) { return zul::string16_t(view.data(), view.data() + view.size()); }

// The text is built aside and moved in last, so key and out may be the same string.
void SetLocalizationError(const zul::string16_t& key, zul::string16_t& out) {
    zul::string16_t text(kLocalizationErrorMark);
    text.append(key);
    out = std::move(text);
}

}  // namespace

// The match is exact and case-sensitive; an empty view means that the profile needs no type name.
std::u16string_view FindProfileTypeName(std::u16string_view profileName) {
    for (const ProfileTypeName& entry : kProfileTypeNames)
        if (entry.profileName == profileName) return entry.typeName;
    return {};
}

zul::interface_ptr_t<ILocalizedTextResolver> SettingsTypeNameMap::Create(Map&& substitutions) {
    return zul::interface_ptr_t<ILocalizedTextResolver>::adopt(new SettingsTypeNameMap(std::move(substitutions)));
}

zul::result_t SettingsTypeNameMap::Resolve(const zul::string16_t& name, zul::string16_t& out) {
    const auto it = m_substitutions.find(name);
    // A name without a substitution leaves out untouched.
    if (it == m_substitutions.end()) return zul::eNotFound;
    out = it->second;
    return zul::sOk;
}

zul::result_t LookupLocalizedText(ILocalizedTextProvider* provider, const zul::string16_t& section,
                                  const zul::string16_t& key, zul::string16_t& out) {
    if (!provider) {
        SetLocalizationError(key, out);
        return zul::eNotFound;
    }
    SettingsTypeNameMap::Map substitutions;
    const std::u16string_view typeName = FindProfileTypeName(std::u16string_view(key.data(), key.size()));
    // For the key "Fw" the table gives "FirewallType"; its text from the special section is stored
    // under that name for the formatter to ask for. A key outside the table leaves the map empty,
    // and the resolver then finds nothing.
    if (!typeName.empty()) {
        zul::string16_t special;
        zul::string16_t name = Text(typeName);
        // Without the type's text the whole lookup fails, and the main text is not requested.
        if (zul::Failed(provider->GetText(zul::string16_t(kCommonSpecialSection), name, special))) {
            SetLocalizationError(key, out);
            return zul::eNotFound;
        }
        substitutions.emplace(std::move(name), std::move(special));
    }
    zul::interface_ptr_t<ILocalizedTextResolver> resolver = SettingsTypeNameMap::Create(std::move(substitutions));
    // Formatting goes into a local, so text written by a failing call never reaches the caller.
    zul::string16_t text;
    const zul::result_t rc = provider->GetFormattedText(section, key, resolver.get(), text);
    resolver.reset();
    if (zul::Failed(rc)) {
        SetLocalizationError(key, out);
        return zul::eNotFound;
    }
    out = std::move(text);
    return zul::sOk;
}

zul::string16_t LocalizedNames::operator()(const zul::string16_t& key) const {
    zul::string16_t text;
    // The result code can be dropped because a failure has already put the marked key into text.
    LookupLocalizedText(m_provider.empty() ? nullptr : m_provider.raw(), zul::string16_t(kCommonSection), key, text);
    return text;
}

// A name that is not UTF-8 throws from the conversion instead of giving a marked key.
zul::string16_t LocalizedNames::operator()(const zul::string8_t& name) const { return (*this)(Utf8ToUtf16(name)); }

}  // namespace pex_settings_compatibility
