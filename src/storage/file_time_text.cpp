/*
 * Splits a 64-bit file time into its two halves, converts it to calendar fields and formats them;
 * the all-ones value is answered before any conversion.
 */
#include "storage/file_time_text.h"

#include <cstdio>

#include "platform/last_error.h"
#include "platform/system_time.h"
#include "zul/datetime.h"
#include "zul/result_text.h"

namespace zul {

string16_t FileTimeToText(std::uint64_t fileTime) {
    if (fileTime == ~std::uint64_t{0}) return string16_t(u"Unknown");
    const platform::FILETIME ft{static_cast<std::uint32_t>(fileTime), static_cast<std::uint32_t>(fileTime >> 32)};
    platform::SYSTEMTIME st{};
    if (!platform::FileTimeToSystemTime(&ft, &st)) {
        throw datetime::TimeSystemError("component\\zul\\include\\component/zul/system/datetime", 112,
                                        LastErrorToResult(), string16_t(u"FileTimeToSystemTime"));
    }
    // A four-digit year gives 19 characters, as in "05.03.2024 07:08:09". They are digits and
    // ASCII punctuation, so widening each one separately is exact.
    char narrow[32];
    const int n =
        std::snprintf(narrow, sizeof narrow, "%02u.%02u.%04u %02u:%02u:%02u", unsigned{st.wDay}, unsigned{st.wMonth},
                      unsigned{st.wYear}, unsigned{st.wHour}, unsigned{st.wMinute}, unsigned{st.wSecond});
    char16_t wide[32];
    for (int i = 0; i < n; ++i) wide[i] = static_cast<char16_t>(narrow[i]);
    return string16_t(wide, wide + n);
}

}  // namespace zul
