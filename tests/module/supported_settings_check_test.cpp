// The support check that every read and apply of a kind runs first.
#include <gtest/gtest.h>

#include <string>

#include "bridge/compatibility_result.h"
#include "module/supported_settings.h"
#include "recording_facade.h"
#include "zul/exceptions.h"

namespace {

using namespace pex_settings_compatibility;
using compatibility_layer::ThrowIfSettingsNotSupported;

// Cuts each UTF-16 unit down to one char, which keeps the text intact only for ASCII, as the
// expected messages here are.
std::string Narrow(const zul::string16_t& text) { return std::string(text.begin(), text.end()); }

class SupportedSettingsCheckTest : public ::testing::Test {
protected:
    host::Ref<module_test::RecordingFacade> facade = host::MakeRef<module_test::RecordingFacade>();
};

TEST_F(SupportedSettingsCheckTest, AListedKindPasses) {
    // The wanted id stands second, so a check that looked only at the first entry would fail here.
    facade->supportedIds = {0x1u, 0x4b741d57u};
    EXPECT_NO_THROW(ThrowIfSettingsNotSupported(0x4b741d57u, SettingsType::Policy, *facade));
    // Comparing the whole vector also shows that the list was asked for just once and that no
    // other operation was called.
    EXPECT_EQ(facade->calls, (std::vector<std::string>{"GetSupportedSettings"}));
}

TEST_F(SupportedSettingsCheckTest, AKindNotListedIsNotSupportedWithItsIdInShortHex) {
    facade->supportedIds = {0x1u};
    // The ids cover the forms of unpadded hex: eight digits, a leading zero that is dropped
    // (0x0aea3307 gives "aea3307"), and zero itself, which gives "0".
    for (std::uint32_t id : {0x4b741d57u, 0x0aea3307u, 0u}) {
        try {
            ThrowIfSettingsNotSupported(id, SettingsType::Local, *facade);
            ADD_FAILURE() << "no failure for " << id;
        } catch (const zul::ResultCodeException& e) {
            EXPECT_EQ(e.GetResult(), eNotSupportedOrNotInstalled);
            EXPECT_STREQ(e.GetFile(), "compatibility_layer/sources/lib/utils");
            EXPECT_EQ(e.GetLine(), 26);
            // A 32-bit id needs at most eight hex digits and the terminator, so twelve chars are
            // enough.
            char hex[12];
            std::snprintf(hex, sizeof hex, "%x", id);
            EXPECT_EQ(Narrow(e.GetMessage()), std::string(" Not supported or not installed settings. id = ") + hex);
        }
    }
}

// The facade succeeds here with no ids, so the refusal comes from the missing entry and not from a
// failed call.
TEST_F(SupportedSettingsCheckTest, AnEmptyListRefusesEveryKind) {
    EXPECT_THROW(ThrowIfSettingsNotSupported(0x1u, SettingsType::GroupTask, *facade), zul::ResultCodeException);
}

TEST_F(SupportedSettingsCheckTest, AFailingListFailsWithItsCode) {
    facade->supportedResult = zul::eAccessDenied;
    try {
        ThrowIfSettingsNotSupported(0x1u, SettingsType::Local, *facade);
        ADD_FAILURE();
    } catch (const zul::CheckResultFailedException& e) {
        // The facade's own code is passed on, not eNotSupportedOrNotInstalled, so a caller can
        // tell a list that could not be read from a kind that is not in it.
        EXPECT_EQ(e.GetResult(), zul::eAccessDenied);
        EXPECT_EQ(e.GetLine(), 18);
        EXPECT_EQ(Narrow(e.GetMessage()),
                  "compatibility_layer::ThrowIfSettingsNotSupported GetSupportedSettings failed");
    }
}

}  // namespace
