#include "manager/supported_settings.h"

#include <utility>

#include "kinds/not_implemented.h"
#include "kinds/settings_chain_selection.h"
#include "manager/settings_manager_trace.h"

namespace pex_settings_compatibility {

namespace {

constexpr char kGetSupportedSettings[] = "pex_settings_compatibility::SettingsManager::GetSupportedSettings";
constexpr char kGetSupportedSettingsDescriptions[] =
    "pex_settings_compatibility::SettingsManager::GetSupportedSettingsDescriptions";

zul::string16_t Widen(std::string_view ascii) {
    zul::string16_t text;
    for (char c : ascii) {
        const char16_t unit = static_cast<unsigned char>(c);
        text.append(&unit, 1);
    }
    return text;
}

void Append(zul::string8_t& text, const char* piece) { text.append(zul::string8_t(piece)); }

void AppendKey(zul::string8_t& text, const char* key) {
    Append(text, "\"");
    Append(text, key);
    Append(text, "\": ");
}

void AppendQuoted(zul::string8_t& text, const zul::string8_t& value) {
    Append(text, "\"");
    text.append(value);
    Append(text, "\"");
}

SettingsChain ChainOrNotImplemented(SettingsType type) {
    const std::optional<SettingsChain> chain = SettingsChainOf(type);
    if (!chain) ThrowNotImplemented();
    return *chain;
}

}  // namespace

zul::types::vector_t<SupportedSettingsEntry> BuildSupportedSettings(SettingsChain chain,
                                                                    const SettingsDispatchTable& dispatch) {
    const ChainRows rows = RowsOfChain(chain);
    zul::types::vector_t<SupportedSettingsEntry> entries;
    entries.reserve(rows.size);
    for (std::size_t row : rows) {
        SupportedSettingsEntry entry;
        entry.id = kSettingsKinds[row].serid;
        entry.dependentProfiles = zul::types::vector_t<DependentProfile>(dispatch.dependentProfiles[row]());
        entries.push_back(std::move(entry));
    }
    return entries;
}

SettingsDescriptions BuildSupportedSettingsDescriptions(SettingsChain chain,
                                                        const SettingsDescriptionProvider& describe) {
    SettingsDescriptions descriptions;
    for (std::size_t row : RowsOfChain(chain)) {
        descriptions.emplace(kSettingsKinds[row].serid, describe(Widen(kSettingsKinds[row].name)));
    }
    return descriptions;
}

zul::string8_t SupportedSettingsTraceText(const zul::types::vector_t<SupportedSettingsEntry>& entries) {
    static constexpr char kDigits[] = "0123456789abcdef";
    zul::string8_t text("end: data = [ ");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const SupportedSettingsEntry& entry = entries[i];
        if (i != 0) Append(text, ",");
        Append(text, "{ ");
        AppendKey(text, "id");
        char id[11] = {'0', 'x'};
        for (int d = 0; d < 8; ++d) id[2 + d] = kDigits[(entry.id >> (28 - 4 * d)) & 0xfu];
        Append(text, id);
        Append(text, ", ");
        AppendKey(text, "dependentProfiles");
        Append(text, "[ ");
        for (std::size_t p = 0; p < entry.dependentProfiles.size(); ++p) {
            const DependentProfile& profile = entry.dependentProfiles[p];
            if (p != 0) Append(text, ",");
            Append(text, "{ ");
            AppendKey(text, "name");
            AppendQuoted(text, profile.name);
            Append(text, ", ");
            AppendKey(text, "type");
            AppendQuoted(text, profile.type);
            Append(text, " }");
        }
        Append(text, " ]");
        Append(text, " }");
    }
    Append(text, " ]");
    return text;
}

zul::types::vector_t<SupportedSettingsEntry> SettingsManager::GetSupportedSettings() {
    manager_trace::TraceLine(m_host.Tracer(), kGetSupportedSettings,
                             [](zul::trace_stream_t& stream) { manager_trace::WriteText(stream, "begin"); });
    zul::types::vector_t<SupportedSettingsEntry> entries =
        BuildSupportedSettings(ChainOrNotImplemented(m_type), m_dispatch);
    manager_trace::TraceLine(m_host.Tracer(), kGetSupportedSettings, [&](zul::trace_stream_t& stream) {
        manager_trace::WriteText(stream, SupportedSettingsTraceText(entries));
    });
    return entries;
}

SettingsDescriptions SettingsManager::GetSupportedSettingsDescriptions(const SettingsDescriptionProvider& describe) {
    manager_trace::TraceLine(m_host.Tracer(), kGetSupportedSettingsDescriptions, [](zul::trace_stream_t&) {});
    return BuildSupportedSettingsDescriptions(ChainOrNotImplemented(m_type), describe);
}

}  // namespace pex_settings_compatibility
