/*
 * Turns a profile-changed message into OnChanged calls. MsgReceive filters the message, takes the
 * profile's name from its payload and looks up the settings ids kept for that name; Notify then
 * walks the dispatcher's subscribers once for each id. A failing subscriber ends the whole
 * delivery by an exception, which MsgReceive converts into its result code, since nothing may
 * leave a noexcept method.
 */
#include "module/settings_events_notifier.h"

#include <cstdio>

#include "bridge/tessel/records.h"
#include "bridge/tessel/string.h"
#include "module/compatible_settings_adapter_source.h"
#include "storage/storage_trace.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/result_text.h"
#include "zul/trace.h"

namespace compatibility_layer {

namespace {

constexpr char kMsgReceive[] = "compatibility_layer::CompatibleSettingsAdapter::MsgReceive";
constexpr std::int32_t kOnChangedLine = 194;
// The size value with all bits set marks a payload that is an object, not a block of that many
// bytes.
constexpr std::uintptr_t kObjectPayload = ~std::uintptr_t{0};

struct Hex {
    std::uint64_t value;
};
void TraceWrite(zul::trace_stream_t& s, Hex h) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(h.value));
    s << digits;
}
struct Text {
    const std::string& text;
};
void TraceWrite(zul::trace_stream_t& s, Text t) { s.write_padded("", 0, t.text.data(), t.text.size()); }
using compat_storage::TraceWrite;

// The changed profile a message carries, or null when its payload is not a profile record.
const cTmProfile* ProfileOf(const tessel_helpers::tessel_msg_subscriber::TesselMessage& message) {
    // The marker has to be tested before the cast below, because a void pointer carries no type
    // that the cast could check.
    if (message.size != kObjectPayload || !message.data) return nullptr;
    return tessel::RecordCast<cTmProfile>(static_cast<const zul::SerializableObject*>(message.data));
}

// Both branches throw an exception that carries rc; they differ in whether the failure is reported
// on the way.
[[noreturn]] void ThrowOnChangedFailed(zul::result_t rc) {
    // The network facility's failures are the subscribers' expected ones: no report for them.
    if (zul::HasFacility(rc, zul::result_facility::facNetwork)) {
        static constexpr char kExpressionFailed[] = "Expression failed";
        // The length leaves out the terminator: the array has 18 characters, the text 17.
        throw zul::CheckResultFailedException(source::kAdapter, kOnChangedLine, kExpressionFailed,
                                              sizeof kExpressionFailed - 1, rc)
            << kMsgReceive << " OnChanged failed";
    }
    ZUL_CHECK_RESULT_AT(source::kAdapter, kOnChangedLine, rc) << kMsgReceive << " OnChanged failed";
    throw zul::CheckResultFailedException(source::kAdapter, kOnChangedLine, "", 0, rc);  // not reached
}

}  // namespace

std::uint32_t SettingsEventsNotifier::MsgReceive(
    const tessel_helpers::tessel_msg_subscriber::TesselMessage& message) noexcept {
    try {
        compat_storage::TraceLine(TracerOrNull(), zul::trace_level::kDetail, kMsgReceive, " cls=0x",
                                  Hex{message.msg_cls}, " id=0x", Hex{message.msg_id});
        ZUL_ASSERT_TEXT(message.msg_cls == kProfileMessageClass, "msg.msg_cls == 0xc5f5a72e");
        if (message.msg_id != kProfileChangedMessageId) return 0;

        const cTmProfile* profile = ProfileOf(message);
        ZUL_ASSERT_TEXT(profile != nullptr, "profile");
        // Without a profile there is no name to look up: nothing changed that we can name.
        if (!profile) return 0;

        zul::string8_t narrow;
        tessel::ToString8(narrow, profile->m_base.m_name);
        const std::string name(narrow.data(), narrow.size());
        const auto found = m_profileSerIds.find(name);
        // A profile without registered ids concerns no subscriber, so the message counts as
        // handled.
        if (found == m_profileSerIds.end()) return 0;
        Notify(name, found->second);
        return 0;
    } catch (...) {
        return RemapResultCode(zul::TraceCurrentException(TracerOrNull(), nullptr));
    }
}

void SettingsEventsNotifier::Notify(const std::string& profileName, const std::set<std::uint32_t>& ids) {
    for (const std::uint32_t id : ids) {
        // A new cursor for each id starts again at the first slot. With ids 3 and 7 and
        // subscribers A and B the calls are A(3), B(3), A(7), B(7), and a subscriber that joins
        // during id 3 is called for 7.
        SettingsEventsDispatcher::Cursor cursor(m_dispatcher);
        while (cursor.Next()) {
            ICompatibleSettingsEvents* subscriber = cursor.Current();
            compat_storage::TraceLine(TracerOrNull(), zul::trace_level::kCall, kMsgReceive, " Notify subscriber=0x",
                                      Hex{reinterpret_cast<std::uintptr_t>(subscriber)},
                                      " OnChanged profileName=", Text{profileName}, " serId=0x", Hex{id});
            const zul::result_t rc = subscriber->OnChanged(id);
            // The throw skips the remaining subscribers and ids. The cursor's destructor still
            // ends the current call, so a deferred Unsubscribe is completed.
            if (zul::Failed(rc)) ThrowOnChangedFailed(rc);
        }
    }
}

}  // namespace compatibility_layer
