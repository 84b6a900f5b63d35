/*
 * Converts security identifiers from text to bytes and back, and checks that bad input in either
 * direction ends in an exception with the system's code. Text first goes into a host string,
 * StringSidToBlob turns it into a blob, and BlobSidToString reverses the step. Failures inside the
 * platform calls are provoked through its memory control, which also shows whether temporary
 * blocks were given back.
 */
#include "bridge/sid_conversion.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sid.h"
#include "tessel_fixture.h"
#include "zul/exceptions.h"
#include "zul/result_text.h"

namespace {

class SidConversion : public tessel_test::TesselTest {
protected:
    zul::blob_t FromText(const char* text) {
        cStringObj s;
        Set(s, text);
        return compatibility_layer::StringSidToBlob(s);
    }
    static zul::blob_t Blob(std::vector<std::uint8_t> bytes) { return zul::blob_t(bytes); }
    static std::vector<std::uint8_t> Bytes(const zul::blob_t& b) { return {b.begin(), b.end()}; }
};

TEST_F(SidConversion, TextRoundTrips) {
    for (const char* text : {"S-1-5-18", "S-1-1-0", "S-1-5-21-3623811015-3361044348-30300820-1013",
#if !defined(_WIN32)
                             // No sub-authority: the platform stand-in reads it; some versions of
                             // the system's parser refuse it.
                             "S-1-5",
#endif
                             "S-1-5-32-544"}) {
        const zul::blob_t blob = FromText(text);
        // A binary SID takes 8 bytes plus 4 for each sub-authority, so S-1-5-18 needs 12. The blob
        // must be exactly that long, with no spare bytes at the end. The cast merely suits the
        // signature, as the length is read and nothing is written.
        EXPECT_EQ(blob.size(), platform::GetLengthSid(const_cast<std::uint8_t*>(blob.data()))) << text;
        EXPECT_EQ(Text(compatibility_layer::BlobSidToString(blob)), text);
    }
    // In order: revision 1, one sub-authority, the authority 5 in six bytes with the highest
    // first, then 18 in four bytes with the lowest first.
    EXPECT_EQ(Bytes(FromText("S-1-5-18")), (std::vector<std::uint8_t>{1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}));
    EXPECT_EQ(platform::local_memory_control::LiveBlocks(), 0);
}

TEST_F(SidConversion, MalformedTextFailsAtLine15WithTheSystemsError) {
    for (const char* text : {"", "S-1", "S-2-5-18", "S-1-5-x", "administrators"}) {
        try {
            FromText(text);
            ADD_FAILURE() << text;
        } catch (const zul::CheckResultFailedException& e) {
            EXPECT_EQ(e.GetLine(), 15) << text;
            EXPECT_EQ(e.GetResult(), zul::Win32ErrorToResult(platform::ERROR_INVALID_SID)) << text;
        }
    }
    // Five texts fail at one place but leave one report. The text sought is the Win32 error 1337,
    // 0x539, in its result form 0x80070539.
    EXPECT_EQ(reports.CountOf("80070539"), 1u);
}

// Bytes from settings are checked before any conversion reads them: a count that promises more
// sub-authorities than the bytes hold would be read past the end otherwise.
TEST_F(SidConversion, MalformedBytesAreConversionFailures) {
    // The accepted length is exactly 8 + 4 * count. The first entry promises two and would need 16
    // bytes but has 12; the third promises one and has 13 instead of 12.
    const std::vector<std::vector<std::uint8_t>> cases = {
        {1, 2, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0},     // two sub-authorities promised, one present
        {1, 1, 0, 0, 0, 0, 0, 5},                  // header only
        {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0, 0},  // one byte too many
        {2, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0},     // revision 2
        {1, 16, 0, 0, 0, 0, 0, 5},                 // more than 15 sub-authorities
        {1, 0, 0, 0},                              // shorter than a header
    };
    for (const auto& bytes : cases) {
        try {
            compatibility_layer::BlobSidToString(Blob(bytes));
            ADD_FAILURE() << bytes.size();
        } catch (const zul::CheckResultFailedException& e) {
            EXPECT_EQ(e.GetLine(), 22);
            EXPECT_EQ(e.GetResult(), zul::Win32ErrorToResult(platform::ERROR_INVALID_SID));
        }
    }
}

// The empty blob trips two separate checks on its way, each with its own report. The second call
// throws again but adds no further report for either place.
TEST_F(SidConversion, EmptyBytesAreReportedAndFail) {
    EXPECT_THROW(compatibility_layer::BlobSidToString(zul::blob_t()), zul::CheckResultFailedException);
    EXPECT_THROW(compatibility_layer::BlobSidToString(zul::blob_t()), zul::CheckResultFailedException);
    EXPECT_EQ(reports.CountOf("!principalId.empty()"), 1u);
    EXPECT_EQ(reports.CountOf("!principal.empty()"), 1u);
}

// The source has four sub-authorities and takes 8 + 16 = 24 bytes. Starting sizes 0 and 4 have to
// grow and 64 has to shrink, or old bytes would stay behind the copy.
TEST_F(SidConversion, CopyResizesTheVectorEitherWay) {
    const zul::blob_t source = FromText("S-1-5-21-1-2-3");
    for (std::size_t start : {0u, 4u, 64u}) {
        zul::blob_t out;
        out.resize(start);
        ASSERT_EQ(compatibility_layer::CopySidToBlob(const_cast<std::uint8_t*>(source.data()), out), zul::sOk);
        EXPECT_EQ(Bytes(out), Bytes(source)) << start;
    }
}

TEST_F(SidConversion, OutOfMemoryWhileFormattingFails) {
    // The blob is made before the failure is armed, so the allocation that fails belongs to the
    // formatting and not to this conversion.
    const zul::blob_t blob = FromText("S-1-5-18");
    platform::local_memory_control::FailAllocationNumber(1);
    try {
        compatibility_layer::BlobSidToString(blob);
        FAIL();
    } catch (const zul::CheckResultFailedException& e) {
        EXPECT_EQ(e.GetResult(), zul::eOutOfMemory);
    }
}

}  // namespace
