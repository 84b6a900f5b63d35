/*
 * Turns literals into the string and list types of the settings, and turns stored or read values
 * back into plain strings and numbers that EXPECT_EQ can compare. A test builds its input with the
 * first group, applies or reads through a converter, and takes the result apart with the second.
 * EncryptionTest inherits the profile store and the read and apply helpers from ThreatScanTest and
 * adds a check for conversions that fail.
 */
#pragma once
// The encryption converters over the host stand-in: the scan-family fixture's store and functors,
// with texts and lists written as literals.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "../support/encryption_profiles.h"
#include "threat_check_failure.h"
#include "threat_scan_fixture.h"

namespace encryption_test {

namespace pex = pex_settings_compatibility;
using threat_test::FieldFlags;
using threat_test::FlagsOf;
using threat_test::kBoth;
using threat_test::kLocked;
using threat_test::kMandatory;
using threat_test::kNone;
using threat_test::Text16;
using threat_test::Utf8;

// Casts each unit to one char with no encoding step, so it suits plain ASCII texts; string16_t
// values go through Utf8 instead.
inline std::string Text(const cStringObj& s) {
    std::string out;
    for (std::uint32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.c_str()[i]));
    return out;
}

inline zul::types::vector_t<zul::string16_t> Texts(std::initializer_list<const char*> items) {
    zul::types::vector_t<zul::string16_t> out;
    for (const char* item : items) out.push_back(Text16(item));
    return out;
}
inline std::vector<std::string> Utf8s(const zul::types::vector_t<zul::string16_t>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(Utf8(item));
    return out;
}
template <class T>
zul::types::vector_t<T> List(std::initializer_list<T> items) {
    zul::types::vector_t<T> out;
    for (const T& item : items) out.push_back(item);
    return out;
}
template <class T>
std::vector<std::uint32_t> Numbers(const zul::types::vector_t<T>& items) {
    std::vector<std::uint32_t> out;
    for (const T& item : items) out.push_back(static_cast<std::uint32_t>(item));
    return out;
}
template <class T>
std::uint32_t U(const pex::PolicyValue<T>& v) {
    return static_cast<std::uint32_t>(v.value);
}

class EncryptionTest : public threat_test::ThreatScanTest {
protected:
    // Whether call throws zul::CheckFailedException, as a failed table lookup does.
    template <class F>
    static bool FailsCheck(F&& call) {
        // Another type of exception is not caught here and fails the test, so false means that
        // call returned normally.
        try {
            call();
        } catch (const zul::CheckFailedException&) {
            return true;
        }
        return false;
    }
};

}  // namespace encryption_test
