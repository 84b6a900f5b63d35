#include "converters/app/application_settings/support_area.h"

#include "converters/threat/scan_settings_rules.h"

namespace pex_settings_compatibility::app_settings {

void ReadSupport(const ProductSupportInfo& info, ApplicationSettings::Support& out) {
    using scan_rules::ReadFlagged;
    using scan_rules::ToString16;
    out.description = ReadFlagged(info, info.m_description, ToString16(info.m_description));
    zul::types::vector_t<ApplicationSettings::CustomLink> links;
    if (info.m_links.size() > 0) links.reserve(info.m_links.size());
    for (const ProductSupportLink& link : info.m_links) {
        ApplicationSettings::CustomLink element{};
        element.url = ToString16(link.m_url);
        element.description = ToString16(link.m_description);
        element.tipText = ToString16(link.m_tipText);
        links.push_back(std::move(element));
    }
    out.links = ReadFlagged(info, info.m_links, std::move(links));
}

}  // namespace pex_settings_compatibility::app_settings
