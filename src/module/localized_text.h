#pragma once
// Localised texts from the host's localisation service: the section and key are chosen here,
// the substitutions of a text's placeholders are handed over in a resolver object, and a miss
// never fails the caller: the text then reads "[LOC ERROR] " followed by the key.
//
//   LocalizedNames names(provider);
//   zul::string16_t text = names(u"Web_Monitoring");   // section "Common"
#include <map>
#include <string_view>

#include "host_contract/host_service_interfaces.h"
#include "zul/object.h"
#include "zul/types/basic_string.h"

namespace pex_settings_compatibility {

inline constexpr char16_t kCommonSection[] = u"Common";
inline constexpr char16_t kCommonSpecialSection[] = u"Common_special";
inline constexpr char16_t kLocalizationErrorMark[] = u"[LOC ERROR] ";

// The type name whose special text a profile name's text may refer to (an exact match of the
// whole name), or an empty view.
std::u16string_view FindProfileTypeName(std::u16string_view profileName);

struct String16Less {
    bool operator()(const zul::string16_t& a, const zul::string16_t& b) const { return a.compare(b) < 0; }
};

// The resolver of one formatted text: answers the substitutions it was built with and
// 0x8000004c for every other name. Counts among the module's live objects.
class SettingsTypeNameMap final : public zul::object_impl_t<SettingsTypeNameMap, ILocalizedTextResolver> {
public:
    using Map = std::map<zul::string16_t, zul::string16_t, String16Less>;

    // Takes over the map; the caller holds the one reference. zul::bad_alloc when memory runs out.
    static zul::interface_ptr_t<ILocalizedTextResolver> Create(Map&& substitutions);

    zul::result_t Resolve(const zul::string16_t& name, zul::string16_t& out) override;

private:
    friend class zul::object_impl_t<SettingsTypeNameMap, ILocalizedTextResolver>;
    explicit SettingsTypeNameMap(Map&& substitutions) : m_substitutions(std::move(substitutions)) {}
    ~SettingsTypeNameMap() = default;

    Map m_substitutions;
};

// The text of key in section. Returns 0, or 0x8000004c with "[LOC ERROR] " and the key in out
// when the service (or the special text of the key's type name) has no answer. out is always
// set. A null provider answers nothing.
zul::result_t LookupLocalizedText(ILocalizedTextProvider* provider, const zul::string16_t& section,
                                  const zul::string16_t& key, zul::string16_t& out);

// Localised names in section "Common" over one reference to the localisation service; the
// result of a lookup is dropped, so a miss yields its "[LOC ERROR] " text.
class LocalizedNames {
public:
    explicit LocalizedNames(zul::interface_ptr_t<ILocalizedTextProvider> provider) : m_provider(std::move(provider)) {}

    zul::string16_t operator()(const zul::string16_t& key) const;
    // A UTF-8 name, widened first; std::bad_cast when it is not UTF-8.
    zul::string16_t operator()(const zul::string8_t& name) const;

private:
    zul::interface_ptr_t<ILocalizedTextProvider> m_provider;
};

}  // namespace pex_settings_compatibility
