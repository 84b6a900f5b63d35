#pragma once
// The product's built-in event notifications: for each notification component, for each
// severity, the events and the channels on which each is reported by default. Constant data:
// nothing is built when the module loads.
#include <cstdint>
#include <span>

namespace pex_settings_compatibility::app_settings {

// Channel bits: 1 local log, 2 system event log, 4 balloon, 8 syslog, 16 e-mail.
struct DefaultEvent {
    std::uint32_t id;
    std::uint32_t channels;
};
// Severity 1 critical, 2 functional failure, 3 important, 4 informational.
struct DefaultSeverity {
    std::uint32_t severity;
    std::span<const DefaultEvent> events;
};
struct DefaultComponent {
    std::uint32_t component;
    std::span<const DefaultSeverity> severities;
};

// The 36 components in the product's order; within them severities and events in theirs.
std::span<const DefaultComponent> DefaultEventNotifications();

}  // namespace pex_settings_compatibility::app_settings
