// Base64 text of byte values in product strings: the unpadded encoder, the strict decoder and the
// two conversions that never throw.
#include "bridge/base64_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/service_locator.h"
#include "host/tracer.h"
#include "tessel_fixture.h"

namespace {

using tessel_test::TesselTest;

std::vector<std::uint8_t> Bytes(const zul::blob_t& b) { return std::vector<std::uint8_t>(b.begin(), b.end()); }
zul::blob_t Blob(const std::vector<std::uint8_t>& v) {
    zul::blob_t b;
    for (const std::uint8_t x : v) b.push_back(x);
    return b;
}
std::string Encoded(const std::vector<std::uint8_t>& v) {
    const zul::string8_t text = ts_zul::Base64EncodeUnpadded(v.data(), v.size());
    return std::string(text.data(), text.size());
}

// Puts a tracer behind the root's service locator, so that tests can read the lines the
// conversions trace when they fail. These conversions return an empty value on failure, so the
// trace is what tells a failure from empty input.
class Base64String : public TesselTest {
protected:
    Base64String() {
        locator->Register<zul::ITracer>(tracer.get());
        root.SetServiceLocator(locator.get());
    }
    // Detaches the locator while it still exists: this body runs before the members are destroyed,
    // and the root would otherwise keep a pointer to it.
    ~Base64String() override { root.SetServiceLocator(nullptr); }

    zul::blob_t FromText(const char* text) {
        cStringObj s;
        Set(s, text);
        return ts_zul::ConvertBase64CStringObjToBlob(s);
    }
    bool Traced(const std::string& text) const {
        for (const auto& line : tracer->Lines())
            if (line.text.find(text) != std::string::npos) return true;
        return false;
    }

    host::Ref<host::ServiceLocator> locator{new host::ServiceLocator};
    host::Ref<host::Tracer> tracer{new host::Tracer};
};

TEST(Base64Unpadded, EncodesCeilingOfEightNOverSixCharactersWithoutPadding) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* text;
    };
    // n bytes need 8n / 6 characters, rounded up: 1 byte gives 2, 2 give 3, and the last row's 5
    // bytes are 40 bits and give 7.
    const Case cases[] = {
        {{}, ""},
        {{'M'}, "TQ"},
        {{'M', 'a'}, "TWE"},
        {{'M', 'a', 'n'}, "TWFu"},
        {{0xff, 0xfe, 0xfd, 0x00, 0x01}, "//79AAE"},
    };
    for (const Case& c : cases) EXPECT_EQ(Encoded(c.bytes), c.text) << c.text;
}

TEST(Base64Strict, DecodesCompleteAndPartialGroupsAndPaddingAddsNoBytes) {
    struct Case {
        const char* text;
        std::vector<std::uint8_t> bytes;
    };
    // Padding is optional: TQ and TQ== both decode to the single byte M.
    const Case cases[] = {
        {"", {}},
        {"TQ", {'M'}},
        {"TWE", {'M', 'a'}},
        {"TWFu", {'M', 'a', 'n'}},
        {"TQ==", {'M'}},
        {"TWE=", {'M', 'a'}},
        {"//79AAE", {0xff, 0xfe, 0xfd, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        zul::blob_t out;
        ASSERT_TRUE(ts_zul::Base64DecodeStrict(c.text, out)) << c.text;
        EXPECT_EQ(Bytes(out), c.bytes) << c.text;
    }
}

TEST(Base64Strict, RefusesASingleCharacterOverACharacterOutsideTheAlphabetAndInnerPadding) {
    // A single leftover character carries only 6 bits, too few for a byte, so lengths 1, 5 and 9
    // fail. Padding must complete a group of four exactly, which rules out TWE== and TWFu=. White
    // space and line ends are not skipped.
    for (const char* text :
         {"T", "TWFuT", "TWFuTWFuT", "TW u", "TWFu\n", "TW=u", "T===", "=", "TWE==", "TWFu=", "TWF\xc3\xa9"}) {
        // The blob starts with content to show that a refusal empties it and does not keep the old
        // bytes.
        zul::blob_t out = Blob({1, 2});
        EXPECT_FALSE(ts_zul::Base64DecodeStrict(text, out)) << text;
        EXPECT_TRUE(out.empty()) << text;
    }
}

TEST(Base64Strict, EveryByteStringRoundTrips) {
    std::vector<std::uint8_t> bytes;
    // Lengths 0 to 39 pass through every remainder modulo 3, so full and partial groups are both
    // covered. The cast wraps the added values: n = 7 gives 270, stored as 14.
    for (int n = 0; n < 40; ++n) {
        zul::blob_t out;
        ASSERT_TRUE(ts_zul::Base64DecodeStrict(Encoded(bytes), out)) << n;
        EXPECT_EQ(Bytes(out), bytes) << n;
        bytes.push_back(static_cast<std::uint8_t>(n * 37 + 11));
    }
}

TEST_F(Base64String, ProductStringsRoundTripThroughTheirUnpaddedText) {
    // Seven bytes are 56 bits and make ten characters, so the last group is partial.
    const std::vector<std::uint8_t> certificate = {0x30, 0x82, 0x01, 0x0a, 0x02, 0x82, 0x01};
    const cStringObj text = ts_zul::ConvertBlobToBase64CStringObj(Blob(certificate));
    EXPECT_EQ(Text(text), "MIIBCgKCAQ");
    EXPECT_EQ(Bytes(ts_zul::ConvertBase64CStringObjToBlob(text)), certificate);
    EXPECT_TRUE(ts_zul::ConvertBlobToBase64CStringObj(zul::blob_t()).empty());
    EXPECT_TRUE(ts_zul::ConvertBase64CStringObjToBlob(cStringObj()).empty());
    // Empty input is a success in both directions and must not leave a trace.
    EXPECT_TRUE(tracer->Lines().empty());
}

TEST_F(Base64String, InvalidTextGivesNothingAndIsTracedNeverItsOwnBytes) {
    const std::string failed = "Conversion from base64 encoded cStringObj to blob_t has been failed";
    std::size_t traced = 0;
    for (const char* text : {"T", "TWFuT", "TW u", "TWFu\r\n"}) {
        EXPECT_TRUE(FromText(text).empty()) << text;
        std::size_t now = 0;
        // Counts the matching lines afresh for each text. The total must grow by exactly one, so
        // repeated failures are each traced, not only the first.
        for (const auto& line : tracer->Lines()) now += line.text.find(failed) != std::string::npos;
        EXPECT_EQ(now, traced + 1) << text;
        traced = now;
    }
    EXPECT_EQ(Bytes(FromText("TWE=")), (std::vector<std::uint8_t>{'M', 'a'}));
}

TEST_F(Base64String, ARootHeapWithoutMemoryGivesAnEmptyTextAndATrace) {
    // The failed allocation must come out as an empty string and a trace line, not as an
    // exception.
    root.FailAllocationNumber(1);
    EXPECT_TRUE(ts_zul::ConvertBlobToBase64CStringObj(Blob({1, 2, 3})).empty());
    EXPECT_TRUE(Traced("Conversion from blob_t to base64 encoded cStringObj has been failed"));
}

}  // namespace
