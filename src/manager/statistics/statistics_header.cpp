#include "manager/statistics/statistics_header.h"

#include "zul/checks.h"
#include "zul/result.h"

namespace pex_settings_compatibility::statistics {
namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr std::uint64_t kSecondsPerDay = 86400;
constexpr std::uint64_t kInvalidTicks = ~std::uint64_t{0};

// The one place of the framework's validity check, whichever header is converted.
ZUL_SHARED_GATE(ValidTimeGate)

}  // namespace

zul::datetime_t SecondsToDateTime(std::uint32_t seconds) {
    zul::datetime_t out;
    return zul::datetime::FromUnixTime(out, std::int64_t{seconds});
}

std::uint32_t DateTimeToSeconds(zul::datetime_t ticks) {
    ZUL_ASSERT_SHARED(ValidTimeGate(), ticks.value() != kInvalidTicks, "IsValid()");
    // (ticks - epoch) / ticks-per-second on the signed value, truncated toward zero, without an
    // intermediate that could overflow.
    const auto signedTicks = static_cast<std::int64_t>(ticks.value());
    std::int64_t whole = signedTicks / kTicksPerSecond - kSecondsFrom1601To1970;
    const std::int64_t rest = signedTicks % kTicksPerSecond;
    if (whole > 0 && rest < 0) --whole;
    if (whole < 0 && rest > 0) ++whole;
    return static_cast<std::uint32_t>(whole);
}

std::uint64_t SecondsToTimeOfDay(std::uint64_t seconds) {
    zul::datetime_t moment;
    zul::datetime::FromUnixTime(moment, static_cast<std::int64_t>(seconds));
    const std::uint64_t ticks = moment.value();
    // The calendar conversion refuses moments that lie before 1601 (ticks past the signed range).
    if (ticks > static_cast<std::uint64_t>(INT64_MAX)) {
        throw zul::datetime::TimeSystemError(
            "component\\zul\\include\\component\\zul\\system\\datetime\\windows/datetime", 0, zul::eInvalidArgument,
            zul::string16_t(u"Invalid timestamp: file time"));
    }
    const std::uint64_t secondOfDay = (ticks / kTicksPerSecond) % kSecondsPerDay;
    return secondOfDay * kTicksPerSecond;
}

statistics_layer::Header HeaderToLayer(const cTaskStatistics& from) {
    statistics_layer::Header header;
    header.value0 = from.m_value16;
    header.value4 = from.m_value20;
    header.time8 = SecondsToDateTime(from.m_time24);
    header.time16 = SecondsToDateTime(from.m_time28);
    return header;
}

void HeaderToTessel(const statistics_layer::Header& from, cTaskStatistics& to) {
    // Both times are converted before anything is written.
    const std::uint32_t time24 = DateTimeToSeconds(from.time8);
    const std::uint32_t time28 = DateTimeToSeconds(from.time16);
    to.m_value16 = from.value0;
    to.m_value20 = from.value4;
    to.m_time24 = time24;
    to.m_time28 = time28;
}

}  // namespace pex_settings_compatibility::statistics
