#pragma once
// The trusted-zone tests' host: the profile store's stand-in (storage_fixture.h) with the
// trusted zone's records registered, and helpers that build product elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../storage/storage_fixture.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "product/trusted_zone/trusted_zone_records.h"
#include "schema/gen/schema/trusted_zone.h"

namespace trusted_zone_test {

namespace ES = pex_settings_compatibility::ExclusionsSettings;

inline zul::string16_t W(const char16_t* text) { return zul::string16_t(text); }
inline std::u16string U(const zul::string16_t& text) { return std::u16string(text.data(), text.size()); }
inline std::u16string U(const cStringObj& text) { return std::u16string(text.c_str(), text.length()); }

class TrustedZoneTest : public storage_test::StorageTest {
protected:
    TrustedZoneTest() { host::RegisterTrustedZoneRecords(root); }

    static void SetW(cStringObj& target, const char16_t* text) {
        ASSERT_EQ(target.assign(text, tessel::cCP_UNICODE), 0u);
    }
    template <class T>
    static T& Append(cVector<T>& list) {
        EXPECT_EQ(list.emplace_back(), 0u);
        return list[list.size() - 1];
    }
};

}  // namespace trusted_zone_test
