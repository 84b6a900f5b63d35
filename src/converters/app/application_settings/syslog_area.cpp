/*
 * Maps the syslog record to and from the compatible structure through one row table that both
 * directions share. Switches, server names and the two connection numbers pass through plain rows,
 * while format and protocol go through rule tables. Ports are numbers in the product and text in
 * the compatible structure; PortText and ParsePort are the two halves of that conversion. They
 * stand outside the unnamed namespace, unlike the tables, so code elsewhere can call them.
 */
#include "converters/app/application_settings/syslog_area.h"

#include <cstdint>
#include <string>

#include "bridge/enum_conversion.h"
#include "converters/app/application_settings/application_settings_rows.h"
#include "converters/common/converter_toolkit.h"
#include "converters/common/field_rows.h"
#include "schema/gen/schema/application.h"
#include "zul/exceptions.h"

// Both enums can hold every 32-bit value, so an unknown stored number arrives intact at the rule
// lookup instead of being undefined.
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

// The numbers are the same on both sides, yet the tables are needed: the lookup is what turns a
// value such as 2 into a failure. A new format or protocol needs a row here before it can pass in
// either direction.
constexpr ConversionRule<enSyslogFormatType, Format> kFormatRules[] = {{enSyslogFormatType{0}, Format{0}},
                                                                        {enSyslogFormatType{1}, Format{1}}};
constexpr ConversionRule<enSyslogProtocolType, Protocol> kProtocolRules[] = {{enSyslogProtocolType{0}, Protocol{0}},
                                                                              {enSyslogProtocolType{1}, Protocol{1}}};

using Syslog = ApplicationSettings::SyslogReports;
using Record = ProductSyslogReportingSettings;

// Every field of the area, each with the flags of its own member of the syslog record.
constexpr FieldRows kSyslogRows{
    SwitchRow{&Syslog::enabled, &Record::m_enabled},
    SwitchRow{&Syslog::removeLocalCopies, &Record::m_removeLocalCopies},
    EnumRow{&Syslog::format, &Record::m_format, kFormatRules},
    EnumRow{&Syslog::protocol, &Record::m_protocol, kProtocolRules},
    TextRow{&Syslog::primaryServer, &Record::m_primaryServer},
    PortTextRow{&Syslog::primaryPort, &Record::m_primaryPort, u"syslogReports.primaryPort"},
    TextRow{&Syslog::secondaryServer, &Record::m_secondaryServer},
    PortTextRow{&Syslog::secondaryPort, &Record::m_secondaryPort, u"syslogReports.secondaryPort"},
    SwitchRow{&Syslog::useSecondary, &Record::m_useSecondary},
    CopyRow{&Syslog::connectionLifetime, &Record::m_connectionLifetime},
    CopyRow{&Syslog::reconnectAttemptDelay, &Record::m_reconnectDelay},
};

}  // namespace

// Port 0 becomes "0" and not an empty text, and no sign or leading zero is produced, so ParsePort
// accepts every text made here.
zul::string16_t PortText(std::uint16_t port) {
    const std::string digits = std::to_string(port);
    // Widening char by char is exact because the text holds ASCII digits only.
    const std::u16string wide(digits.begin(), digits.end());
    return zul::string16_t(wide.data(), wide.data() + wide.size());
}

void ReadSyslog(const ProductSyslogReportingSettings& s, ApplicationSettings::SyslogReports& out) {
    ReadRows(kSyslogRows, RecordFields(s), out);
}

// Builds the number digit by digit and stops at the first character that breaks the rule: "514"
// goes through 5, 51 and 514. An empty text is invalid from the start and skips the loop. Leading
// zeros are accepted, so "0080" is stored as 80 and reads back as "80".
std::uint16_t ParsePort(const zul::string16_t& text, const char16_t* field) {
    // Digits only: a sign, a blank or a wrap-around would store another port than the one shown.
    bool valid = text.size() > 0;
    std::uint32_t value = 0;
    for (std::size_t i = 0; valid && i < text.size(); ++i) {
        const char16_t c = text.c_str()[i];
        valid = c >= u'0' && c <= u'9';
        // For a character that is no digit this sum is meaningless, but valid is already false
        // then and the next line cannot make it true again.
        value = value * 10 + static_cast<std::uint32_t>(c - u'0');
        // Testing after each digit keeps the sum from wrapping: at most 65535 enters the next
        // pass, which gives 655359 at the highest for a digit. "65536" gets as far as 6553 and
        // fails on its last digit.
        valid = valid && value <= 0xffffu;
    }
    // The text itself is not repeated: it may hold what no message should carry.
    if (!valid) {
        // The field name tells the primary port from the secondary one. It must be a
        // null-terminated string and not null, since it is copied into the message.
        const std::u16string message = std::u16string(field) + u" must be a decimal number from 0 to 65535 (a syslog port)";
        throw zul::RuntimeError(zul::string16_t(message.data(), message.data() + message.size()));
    }
    // The cast loses nothing, because a valid value is at most 65535.
    return static_cast<std::uint16_t>(value);
}

// The port rows do not look at useSecondary, so an empty secondaryPort throws even when the
// secondary server is off. Fields written before a failing row stay written.
void ApplySyslog(const ApplicationSettings::SyslogReports& in, ProductSyslogReportingSettings& s) {
    ApplyRows(kSyslogRows, in, RecordFieldsToWrite(s));
}

}  // namespace pex_settings_compatibility::app_settings
