/*
 * Checks turning a blob into a fixed-size MD5 or SHA-256 value: an empty blob gives the zero hash,
 * 16 or 32 bytes are copied in order, and other sizes throw.
 */
#include "bridge/hash_helpers.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "host/report_recorder.h"
#include "zul/exceptions.h"

namespace {

zul::blob_t Blob(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    // Bytes count up from 1, so the first and last reveal both order and length: Blob(16) ends in
    // 16.
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
    return zul::blob_t(bytes);
}

TEST(HashHelpers, EmptyGivesZeroAndExactSizesCopy) {
    EXPECT_EQ(ts_zul::BlobToMd5Hash(zul::blob_t()), ts_zul::md5_hash_t{});
    EXPECT_EQ(ts_zul::BlobToSha256Hash(zul::blob_t()), ts_zul::sha256_hash_t{});
    const auto md5 = ts_zul::BlobToMd5Hash(Blob(16));
    EXPECT_EQ(md5.front(), 1);
    EXPECT_EQ(md5.back(), 16);
    const auto sha = ts_zul::BlobToSha256Hash(Blob(32));
    EXPECT_EQ(sha.front(), 1);
    EXPECT_EQ(sha.back(), 32);
}

TEST(HashHelpers, OtherSizesFailThroughOneSharedGate) {
    host::ReportRecorder reports;
    struct Case {
        std::size_t size;
        bool md5;
    };
    // Sizes one off the right length, plus the length that the other converter would accept.
    for (const Case c :
         {Case{15, true}, Case{17, true}, Case{32, true}, Case{16, false}, Case{31, false}, Case{33, false}}) {
        try {
            if (c.md5)
                ts_zul::BlobToMd5Hash(Blob(c.size));
            else
                ts_zul::BlobToSha256Hash(Blob(c.size));
            ADD_FAILURE() << c.size;
        } catch (const zul::CheckFailedException& e) {
            EXPECT_EQ(e.GetLine(), 52);
            EXPECT_STREQ(e.GetFile(), "platform/helpers/hash_helpers");
            EXPECT_EQ(std::u16string(e.GetMessage().data(), e.GetMessage().size()),
                      u"blob and hash sizes are not equal");
        }
    }
    // Six exceptions from two converters leave a single report.
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);
}

}  // namespace
