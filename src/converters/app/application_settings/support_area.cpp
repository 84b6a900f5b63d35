/*
 * Carries the support description through a row and the custom links through loops, since each
 * link is a record of three texts. Both directions build the list in a local and hand it over when
 * it is complete, so a failure while building leaves the target's list as it was. The description
 * has already been transferred by then. The flags are read and written for the list as a whole.
 */
#include "converters/app/application_settings/support_area.h"

#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "schema/gen/schema/application.h"

namespace pex_settings_compatibility::app_settings {

namespace {

// The links, a list, stay code after this row.
constexpr FieldRows kSupportRows{
    TextRow{&ApplicationSettings::Support::description, &ProductSupportInfo::m_description},
};

}  // namespace

void ReadSupport(const ProductSupportInfo& info, ApplicationSettings::Support& out) {
    ReadRows(kSupportRows, RecordFields(info), out);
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
    ApplyRows(kSupportRows, in, RecordFieldsToWrite(info));
    cVector<ProductSupportLink> links;
    // The product vector reports a failed reserve through its result, which has to be turned into
    // an exception here. An empty input skips the call and yields an empty list, which clears the
    // product's links.
    if (!in.links.value.empty()) ThrowIfFailed(links.reserve(static_cast<std::uint32_t>(in.links.value.size())));
    for (const ApplicationSettings::CustomLink& link : in.links.value) {
        // A new element in each pass keeps the texts of one link from carrying over into the next.
        ProductSupportLink element;
        AssignText(element.m_url, link.url, element);
        AssignText(element.m_description, link.description, element);
        AssignText(element.m_tipText, link.tipText, element);
        PushBack(links, element);
    }
    // The product's old links are given up only here, after every new element has been built.
    AssignList(info.m_links, links);
    SetFlags(info, info.m_links, in.links);
}

}  // namespace pex_settings_compatibility::app_settings
