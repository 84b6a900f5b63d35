/*
 * Converts a schedule's user data to and from JSON text, kept as plain bytes in a blob or a byte
 * vector. Writing goes through ScheduleUserDataToJson, which renders by the structure's
 * descriptor, and the blob and vector writers then copy its characters without a terminator.
 * Reading goes through ReadTraced, which traces the text, hands it to ScheduleUserDataFromJson and
 * turns a thrown standard exception into the default value. A damaged record therefore reads the
 * same as an empty one, and only the trace tells them apart.
 */
#include "storage/schedule_user_data.h"

#include <json/reader.h>
#include <json/value.h>

#include <exception>
#include <memory>
#include <string>

#include "bridge/tessel_result.h"
#include "meta/meta_info.h"
#include "meta/zul_struct_to_json.h"
#include "storage/storage_trace.h"
#include "zul/exception_to_result.h"
#include "zul/exceptions.h"
#include "zul/object.h"

namespace pex_settings_compatibility {

namespace {

using compat_storage::TraceLine;

constexpr char kFromJsonSource[] = "platform/helpers/zul_struct_from_json";
constexpr char kRecordSource[] = "compatibility_layer/sources/lib/converters/task_converter";
// The names end in a blank because TraceLine gets them as they are; ReadTraced takes that last
// character off before tracing an exception, so a name given to it must not be empty.
constexpr char kToBlobName[] = "[pex_settings_compatibility::details::ScheduleUserDataToBlob] ";
constexpr char kFromBlobName[] = "[pex_settings_compatibility::details::ScheduleUserDataFromBlob] ";
constexpr char kToVectorName[] = "[pex_settings_compatibility::`anonymous-namespace'::ScheduleUserDataToVector] ";
constexpr char kFromVectorName[] = "[pex_settings_compatibility::`anonymous-namespace'::ScheduleUserDataFromVector] ";

// The tracer for the detail lines, or nothing; tracing never fails the conversion.
zul::interface_ptr_t<zul::ITracer> TracerOf(zul::IServiceLocator* serviceLocator) noexcept {
    zul::interface_ptr_t<zul::ITracer> tracer;
    if (!serviceLocator) return tracer;
    void** slot = tracer.put();
    // A failed lookup hands out no reference, whatever it left in the slot.
    if (zul::Failed(serviceLocator->GetInterface(zul::ITracer::kIid, 0, slot))) *slot = nullptr;
    return tracer;
}

zul::ITracer* Raw(const zul::interface_ptr_t<zul::ITracer>& tracer) { return tracer ? tracer.get() : nullptr; }

// Builds the exception by hand, so that the reader's description can be appended to the usual
// check failure before it is thrown.
[[noreturn]] void ThrowReaderFailure(const std::string& description) {
    static constexpr char kExpressionFailed[] = "Expression failed";
    zul::CheckResultFailedException failure(kFromJsonSource, 0, kExpressionFailed, sizeof kExpressionFailed - 1,
                                            zul::eInvalidArgument);
    zul::string16_t text;
    // Each byte becomes one 16-bit unit without decoding. Reading it as unsigned char keeps high
    // bytes positive: 0xE9 becomes 0x00E9, where a signed char would give 0xFFE9.
    for (unsigned char c : description) {
        const char16_t unit = c;
        text.append(&unit, 1);
    }
    failure.AppendMessage(text.data(), text.size());
    throw failure;
}

// The text of the bytes, traced as read, then parsed; a failure is traced and gives the default.
Task::ScheduleUserData ReadTraced(zul::IServiceLocator* serviceLocator, const char* name, const std::uint8_t* bytes,
                                  std::size_t size) {
    // Fetched outside the try block because the handler needs it as well.
    const auto tracer = TracerOf(serviceLocator);
    try {
        // The bytes carry no terminator, so the size alone bounds the text. Copying inside the try
        // block means that a failed allocation also ends in the default.
        const zul::string8_t text(reinterpret_cast<const char*>(bytes), reinterpret_cast<const char*>(bytes) + size);
        if (text.empty()) {
            TraceLine(Raw(tracer), zul::trace_level::kCall, name, "Convert from blob, userData = ", "(empty)");
        } else {
            TraceLine(Raw(tracer), zul::trace_level::kCall, name, "Convert from blob, userData = ", text);
        }
        // Returned from inside the try block, so a missing descriptor that throws, a parse error
        // and a member of the wrong type all reach the handler below.
        return ScheduleUserDataFromJson(serviceLocator, text.data(), text.size());
    } catch (const std::exception&) {
        std::string prefix(name);
        prefix.pop_back();  // the trace adds its own blank
        zul::TraceCurrentException(Raw(tracer), prefix.c_str());
        return {};
    }
}

}  // namespace

zul::string8_t ScheduleUserDataToJson(zul::IServiceLocator* serviceLocator, const Task::ScheduleUserData& data) {
    const zul::StructDescriptor* descriptor = nullptr;
    try {
        // Only the descriptor lookup is guarded here; an exception that leaves the rendering call
        // at the end is not caught in this function.
        descriptor = zul::FindStructDescriptor(serviceLocator, kScheduleUserDataSerid);
    } catch (const std::exception&) {
        zul::TraceCurrentException(serviceLocator, "meta::helpers::ToJson:");
        const auto tracer = TracerOf(serviceLocator);
        char id[16];
        // The width of eight keeps the leading zero: 0x082a4191 prints as "0x082a4191", ten
        // characters and a terminator, which fits the buffer.
        std::snprintf(id, sizeof id, "0x%08x", static_cast<unsigned>(kScheduleUserDataSerid));
        TraceLine(Raw(tracer), 500, "meta::helpers::ToJson", ": problem meta for ", "iid:", id);
        return {};
    }
    if (!descriptor) return {};
    zul::anydescrptr_t lent;
    // The data is lent, not given: the pointer wrapper needs a mutable address, but the object
    // still belongs to the caller.
    lent.attach(const_cast<Task::ScheduleUserData*>(&data), descriptor, nullptr);
    // Releases the wrapper on every way out, also when rendering throws, so that it does not
    // dispose of the caller's object. It must be declared after lent, since locals are destroyed
    // in reverse order and the release has to come first.
    struct Unlend {
        zul::anydescrptr_t& p;
        ~Unlend() { p.release(); }
    } unlend{lent};
    return meta::helpers::ToJson(serviceLocator, lent);
}

Task::ScheduleUserData ScheduleUserDataFromJson(zul::IServiceLocator* serviceLocator, const char* text,
                                                std::size_t length) {
    Task::ScheduleUserData result;
    // Empty text is answered before the descriptor lookup, so reading the default does not depend
    // on the meta-info provider.
    if (length == 0) return result;
    // The descriptor guards the read as it does for the host's reader.
    const zul::StructDescriptor* descriptor = zul::FindStructDescriptor(serviceLocator, kScheduleUserDataSerid);
    ZUL_ASSERT_TEXT(descriptor != nullptr, "obj.GetDescriptor()");
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text, text + length, &root, &errors)) ThrowReaderFailure(errors);
    if (!root.isObject()) ThrowReaderFailure("the user data is not a JSON object");
    // Both members are optional and keep their default when absent: text with only the flag leaves
    // extra at 0. The isMember test also keeps operator[] from adding a null member to root.
    if (root.isMember(kScheduleUserDataAutorandomizationKey)) {
        const Json::Value& flag = root[kScheduleUserDataAutorandomizationKey];
        if (!flag.isBool()) ThrowReaderFailure("useAutorandomization is not a flag");
        result.useAutorandomization = flag.asBool();
    }
    if (root.isMember(kScheduleUserDataExtraKey)) {
        const Json::Value& extra = root[kScheduleUserDataExtraKey];
        // The sign is tested before the unsigned read, so a negative number is refused and not
        // converted. 4294967295 is accepted; -1 and 4294967296 are refused.
        if (!extra.isIntegral() || extra.asLargestInt() < 0 || extra.asLargestUInt() > 0xffffffffu)
            ThrowReaderFailure("extra is not a 32-bit number");
        result.extra = static_cast<std::uint32_t>(extra.asLargestUInt());
    }
    return result;
}

namespace details {

zul::blob_t ScheduleUserDataToBlob(zul::IServiceLocator* serviceLocator, const Task::ScheduleUserData& data) {
    const zul::string8_t text = ScheduleUserDataToJson(serviceLocator, data);
    // The reference from TracerOf is a temporary that lasts until the end of this statement, which
    // is long enough for the raw pointer that Raw takes from it.
    TraceLine(Raw(TracerOf(serviceLocator)), zul::trace_level::kCall, kToBlobName,
              "Convert to blob, userData = ", text);
    zul::blob_t bytes;
    const auto* first = reinterpret_cast<const unsigned char*>(text.data());
    // Exactly size() bytes are copied, without a terminator; empty text gives an empty blob, which
    // reads back as the default.
    bytes.append(first, first + text.size());
    return bytes;
}

Task::ScheduleUserData ScheduleUserDataFromBlob(zul::IServiceLocator* serviceLocator, const zul::blob_t& bytes) {
    return ReadTraced(serviceLocator, kFromBlobName, bytes.data(), bytes.size());
}

}  // namespace details

void ScheduleUserDataToVector(zul::IServiceLocator* serviceLocator, const Task::ScheduleUserData& data,
                              cVector<std::uint8_t>& out) {
    const zul::string8_t text = ScheduleUserDataToJson(serviceLocator, data);
    TraceLine(Raw(TracerOf(serviceLocator)), zul::trace_level::kCall, kToVectorName,
              "Convert to blob, userData = ", text);
    // The old content goes before the new is stored, so a failure further down leaves out empty or
    // partly filled, not as it was.
    out.clear();
    if (text.empty()) return;
    // This vector reports a failed allocation by its return value, so the reserve and each
    // push_back are checked and a failure is raised as a framework result.
    ZUL_CHECK_RESULT_AT(kRecordSource, 0,
                        ts_zul::TesselErrorToZulResult(out.reserve(static_cast<std::uint32_t>(text.size()))));
    for (char c : text) {
        ZUL_CHECK_RESULT_AT(kRecordSource, 0,
                            ts_zul::TesselErrorToZulResult(out.push_back(static_cast<std::uint8_t>(c))));
    }
}

Task::ScheduleUserData ScheduleUserDataFromVector(zul::IServiceLocator* serviceLocator,
                                                  const cVector<std::uint8_t>& bytes) {
    const Task::ScheduleUserData data = ReadTraced(serviceLocator, kFromVectorName, bytes.data(), bytes.size());
    // Shows the value that came out of the read, so after a failed read this line shows the
    // default flag. The extra member is not traced.
    TraceLine(Raw(TracerOf(serviceLocator)), zul::trace_level::kCall, kFromVectorName,
              "ScheduleUserData = {useAutorandomization = ", data.useAutorandomization ? "1" : "0", "}");
    return data;
}

}  // namespace pex_settings_compatibility
