#include "converters/app/application_settings/syslog_area.h"

#include <cstdint>
#include <string>

#include "bridge/enum_conversion.h"
#include "converters/app/application_settings/member_writes.h"
#include "converters/common/converter_toolkit.h"
#include "schema/gen/schema/application.h"
#include "zul/exceptions.h"

enum enSyslogFormatType : std::uint32_t {};
enum enSyslogProtocolType : std::uint32_t {};
ZUL_ENUM_TYPE_NAME(enSyslogFormatType, "enSyslogFormatType");
ZUL_ENUM_TYPE_NAME(enSyslogProtocolType, "enSyslogProtocolType");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ApplicationSettings::SyslogFormat,
                   "pex_settings_compatibility::ApplicationSettings::SyslogFormat");
ZUL_ENUM_TYPE_NAME(pex_settings_compatibility::ApplicationSettings::SyslogProtocol,
                   "pex_settings_compatibility::ApplicationSettings::SyslogProtocol");

namespace pex_settings_compatibility::app_settings {

namespace {

using Format = ApplicationSettings::SyslogFormat;
using Protocol = ApplicationSettings::SyslogProtocol;

constexpr ConversionRule<enSyslogFormatType, Format> kFormatRules[] = {{enSyslogFormatType{0}, Format{0}},
                                                                        {enSyslogFormatType{1}, Format{1}}};
constexpr ConversionRule<enSyslogProtocolType, Protocol> kProtocolRules[] = {{enSyslogProtocolType{0}, Protocol{0}},
                                                                              {enSyslogProtocolType{1}, Protocol{1}}};


// The decimal text of a port: no sign, no leading zeros, no separators.
zul::string16_t PortText(std::uint16_t port) {
    const std::string digits = std::to_string(port);
    const std::u16string wide(digits.begin(), digits.end());
    return zul::string16_t(wide.data(), wide.data() + wide.size());
}

}  // namespace

void ReadSyslog(const ProductSyslogReportingSettings& s, ApplicationSettings::SyslogReports& out) {
    out.enabled = ReadSwitchWord(s, s.m_enabled);
    out.removeLocalCopies = ReadSwitchWord(s, s.m_removeLocalCopies);
    out.format = ReadFlagged(s, s.m_format, ConvertEnum(kFormatRules, enSyslogFormatType{s.m_format}));
    out.protocol = ReadFlagged(s, s.m_protocol, ConvertEnum(kProtocolRules, enSyslogProtocolType{s.m_protocol}));
    out.primaryServer = ReadFlagged(s, s.m_primaryServer, ToString16(s.m_primaryServer));
    out.primaryPort = ReadFlagged(s, s.m_primaryPort, PortText(s.m_primaryPort));
    out.secondaryServer = ReadFlagged(s, s.m_secondaryServer, ToString16(s.m_secondaryServer));
    out.secondaryPort = ReadFlagged(s, s.m_secondaryPort, PortText(s.m_secondaryPort));
    out.useSecondary = ReadSwitchWord(s, s.m_useSecondary);
    out.connectionLifetime = ReadFlagged(s, s.m_connectionLifetime, s.m_connectionLifetime);
    out.reconnectAttemptDelay = ReadFlagged(s, s.m_reconnectDelay, s.m_reconnectDelay);
}

std::uint16_t ParsePort(const zul::string16_t& text) {
    // Digits only: a sign, a blank or a wrap-around would store another port than the one shown.
    bool valid = text.size() > 0;
    std::uint32_t value = 0;
    for (std::size_t i = 0; valid && i < text.size(); ++i) {
        const char16_t c = text.c_str()[i];
        valid = c >= u'0' && c <= u'9';
        value = value * 10 + static_cast<std::uint32_t>(c - u'0');
        valid = valid && value <= 0xffffu;
    }
    if (!valid) throw zul::RuntimeError(zul::string16_t(u"A syslog port is a decimal number from 0 to 65535"));
    return static_cast<std::uint16_t>(value);
}

void ApplySyslog(const ApplicationSettings::SyslogReports& in, ProductSyslogReportingSettings& s) {
    WriteSwitch(s, s.m_enabled, in.enabled);
    WriteSwitch(s, s.m_removeLocalCopies, in.removeLocalCopies);
    WriteField(s, s.m_format, ConvertEnum(kFormatRules, in.format.value), in.format);
    WriteField(s, s.m_protocol, ConvertEnum(kProtocolRules, in.protocol.value), in.protocol);
    WriteText(s, s.m_primaryServer, in.primaryServer);
    WriteField(s, s.m_primaryPort, ParsePort(in.primaryPort.value), in.primaryPort);
    WriteText(s, s.m_secondaryServer, in.secondaryServer);
    WriteField(s, s.m_secondaryPort, ParsePort(in.secondaryPort.value), in.secondaryPort);
    WriteSwitch(s, s.m_useSecondary, in.useSecondary);
    WriteField(s, s.m_connectionLifetime, in.connectionLifetime.value, in.connectionLifetime);
    WriteField(s, s.m_reconnectDelay, in.reconnectAttemptDelay.value, in.reconnectAttemptDelay);
}

}  // namespace pex_settings_compatibility::app_settings
