#pragma once
// The notifications of the application settings: the current and the default event-notification
// presets, the preset type and the e-mail notification with its schedule. The product keeps a
// list of components, each with lists by severity; the compatible side has one field per
// component and one list per severity, tied by fixed maps.
#include "product/tessel/storage_records.h"
#include "schema/gen/schema/application.h"

namespace pex_settings_compatibility::app_settings {

// A new product notification record filled from the built-in default table: notification
// options {1, 1, 1, 0, 0}, preset type 0. Throws std::bad_alloc when a list cannot grow.
void BuildDefaultNotificationSettings(ProductNotificationSettings& out);

// Both presets, the preset type and the e-mail switch; the current preset's lists, the preset
// type and the switch carry the flags of the whole notification member. Throws on a preset type
// without a compatible type (2, or above 5).
void ReadNotificationPresets(const ProductSettings& product, ApplicationSettings::Notifications& out);

// The e-mail notification but its switch; the password is the settings record's own member and
// carries its flags. Throws on a connection security above 2 or a schedule value without a rule.
void ReadEmailNotification(const ProductSettings& product, ApplicationSettings::EmailNotification& out);

// The events that the system integrity monitor reports for the file integrity monitor as well:
// its entries for them overwrite the file integrity monitor's first entry with the same id in
// the critical, important and informational lists. Nothing is added; flags stay.
void CopySharedIntegrityEvents(ApplicationSettings::ComponentsNotifications& preset);

// Applying the current preset: for every mapped component and severity, the compatible events
// are merged into a copy of the product's (an event the lists do not name is kept; a severity
// left without events is not added); components without a compatible field are carried over
// unchanged. The e-mail and syslog channel switches of the options take email.enabled and
// syslogEnabled, the other three keep theirs. The whole member takes the flags of presetType.
// Throws on a preset type without a product type, before anything is written.
void ApplyNotificationPresets(const ApplicationSettings::Notifications& in, const PolicyValue<bool_t>& syslogEnabled,
                              ProductSettings& product);
// The e-mail notification but its switch, each member with its own flags; the schedule is
// updated in place (its fields without a compatible counterpart kept) and takes the flags of
// mailSchedule.type. Throws on a value without a rule.
void ApplyEmailNotification(const ApplicationSettings::EmailNotification& in, ProductSettings& product);

}  // namespace pex_settings_compatibility::app_settings
