#include "converters/app/application_settings/support_area.h"

#include "converters/app/application_settings/member_writes.h"
#include "converters/common/converter_toolkit.h"
#include "schema/gen/schema/application.h"

namespace pex_settings_compatibility::app_settings {

void ReadSupport(const ProductSupportInfo& info, ApplicationSettings::Support& out) {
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

void ApplySupport(const ApplicationSettings::Support& in, ProductSupportInfo& info) {
    WriteText(info, info.m_description, in.description);
    cVector<ProductSupportLink> links;
    if (!in.links.value.empty()) ThrowIfFailed(links.reserve(static_cast<std::uint32_t>(in.links.value.size())));
    for (const ApplicationSettings::CustomLink& link : in.links.value) {
        ProductSupportLink element;
        AssignText(element.m_url, link.url);
        AssignText(element.m_description, link.description);
        AssignText(element.m_tipText, link.tipText);
        PushBack(links, element);
    }
    AssignList(info.m_links, links);
    SetFlags(info, info.m_links, in.links);
}

}  // namespace pex_settings_compatibility::app_settings
