/*
 * Checks how a descriptor is found by its serid through a service locator, and what a caller gets
 * when that fails. Each test builds its own Host, changes what the locator or a provider answers,
 * and then runs the lookup. FindStructDescriptor goes on to the fallback when the provider is
 * missing or does not know the serid, while LookupStructDescriptor stops at the provider.
 * Descriptors are compared by address, and several tests count references afterwards, because a
 * lookup must give back what it took.
 */
#include "meta/meta_info.h"

#include <gtest/gtest.h>

#include <string>

#include "host/report_recorder.h"
#include "meta/zul_ser_traversal.h"
#include "meta_test_support.h"
#include "zul/exceptions.h"
#include "zul/exceptions_detail.h"

namespace {

using meta_test::Host;

// Neither serid is known to the provider of a fresh Host. The first is found once a test puts
// kFallbackOnly into the fallback, the second not at all.
constexpr zul::types::serid_t kOnlyFallback = 0x7e5a00f1;
constexpr zul::types::serid_t kUnknown = 0x7e5a00f2;
const zul::StructDescriptor kFallbackOnly{kOnlyFallback, "fallback only", 8, meta_test::kEmptyFields, nullptr};

// An exception may carry no details; the empty string returned then makes a comparison with an
// expected text fail instead of reading through null.
std::string MessageOf(const zul::exception& e) {
    const auto* details = e.PeekDetails();
    return details ? std::string(details->message.data(), details->message.size()) : std::string();
}

// Every provider reference that a lookup took has been given back.
void ExpectOnlyTheHostHolds(const Host& h) {
    // Valid only while both providers are still registered: unregistering them drops the locator's
    // references and leaves 2 and 1.
    EXPECT_EQ(h.provider->RefCount(), 3u);  // the test's, the locator's and the serializer's
    EXPECT_EQ(h.fallback->RefCount(), 2u);  // the test's and the locator's
}

TEST(FindStructDescriptor, KnownToTheProviderNeverAsksTheFallback) {
    Host h;
    EXPECT_EQ(zul::FindStructDescriptor(h.sl(), meta_test::kLeafSerid), &meta_test::kLeaf);
    EXPECT_EQ(h.locator->LookupCount(zul::iid::IFallbackMetaInfoProvider), 0u);
    ExpectOnlyTheHostHolds(h);
}

TEST(FindStructDescriptor, OnlyTheFallbackKnowsTheSerid) {
    Host h;
    h.fallback->Register(&kFallbackOnly);
    EXPECT_EQ(zul::FindStructDescriptor(h.sl(), kOnlyFallback), &kFallbackOnly);
    ExpectOnlyTheHostHolds(h);

    // The traversal's lookup asks the provider only and fails its result check.
    host::ReportRecorder reports;
    try {
        meta::helpers::LookupStructDescriptor(h.sl(), kOnlyFallback);
        FAIL() << "no exception";
    } catch (const zul::CheckResultFailedException& e) {
        // The line belongs to the source named by kTraversalSource, not to this test: 29 is the
        // check of the result, 30 the check for a null descriptor.
        EXPECT_EQ(e.GetLine(), 29);
        EXPECT_EQ(e.GetResult(), host::DescriptorRegistry::kUnknownSerid);
        EXPECT_STREQ(e.GetFile(), meta::helpers::kTraversalSource);
    }
    EXPECT_EQ(reports.Count(), 1u);
    ExpectOnlyTheHostHolds(h);
}

TEST(FindStructDescriptor, MissingProviderFallsBackSilently) {
    Host h;
    h.locator->Unregister(zul::iid::IMetaInfoProvider);
    h.fallback->Register(&kFallbackOnly);
    // Has to exist before the lookup, so that a report made during it would be counted.
    host::ReportRecorder reports;
    EXPECT_EQ(zul::FindStructDescriptor(h.sl(), kOnlyFallback), &kFallbackOnly);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST(FindStructDescriptor, NeitherProviderRegistered) {
    Host h;
    h.locator->Unregister(zul::iid::IMetaInfoProvider);
    h.locator->Unregister(zul::iid::IFallbackMetaInfoProvider);
    // The locator's own answer for the fallback interface is what the exception carries.
    h.locator->FailLookup(zul::iid::IFallbackMetaInfoProvider, 0x80000123);
    try {
        zul::FindStructDescriptor(h.sl(), meta_test::kLeafSerid);
        FAIL() << "no exception";
    } catch (const zul::ResultCodeException&) {
        // Handlers are tried in order, so this one stands first to keep a ResultCodeException from
        // reaching the checks below.
        FAIL() << "a plain zul::exception is expected";
    } catch (const zul::exception& e) {
        EXPECT_EQ(MessageOf(e), "No meta info provider");
        EXPECT_EQ(e.GetLine(), 61);
        EXPECT_STREQ(e.GetFile(), zul::meta_info::kAnyPtrHelpersSource);
        EXPECT_EQ(e.GetResult(), zul::result_t(0x80000123));
    }
    EXPECT_EQ(h.provider->RefCount(), 2u);  // no longer the locator's
    EXPECT_EQ(h.fallback->RefCount(), 1u);
}

TEST(FindStructDescriptor, UnknownToBothNamesTheSerid) {
    Host h;
    // The fallback gets a code of its own, which shows that the exception carries the fallback's
    // answer and not the provider's.
    h.fallback->FailFind(kUnknown, 0x80000777);
    try {
        zul::FindStructDescriptor(h.sl(), kUnknown);
        FAIL() << "no exception";
    } catch (const zul::exception& e) {
        EXPECT_EQ(MessageOf(e), "This structure is not registered at meta info provider");
        EXPECT_EQ(e.GetLine(), 63);
        EXPECT_EQ(e.GetResult(), zul::result_t(0x80000777));
        EXPECT_NE(std::string(e.what()).find("zul.typeid=0x7e5a00f2"), std::string::npos) << e.what();
    }
    ExpectOnlyTheHostHolds(h);
}

TEST(FindStructDescriptor, NullDescriptorAnsweredAsSuccess) {
    Host h;
    // The provider reports success but hands out null. FindStructDescriptor goes by the result
    // alone, so it returns null without asking the fallback.
    h.provider->AnswerNull(meta_test::kLeafSerid, true);
    EXPECT_EQ(zul::FindStructDescriptor(h.sl(), meta_test::kLeafSerid), nullptr);
    EXPECT_EQ(h.locator->LookupCount(zul::iid::IFallbackMetaInfoProvider), 0u);

    host::ReportRecorder reports;
    try {
        // The same answer passes the result check here and fails the null check after it.
        meta::helpers::LookupStructDescriptor(h.sl(), meta_test::kLeafSerid);
        FAIL() << "no exception";
    } catch (const zul::CheckFailedException& e) {
        EXPECT_EQ(e.GetLine(), 30);
    }
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Texts()[0], "8000004b");
    ExpectOnlyTheHostHolds(h);
}

TEST(LookupStructDescriptor, MissingProviderIsAGetInterfaceFailure) {
    Host h;
    h.locator->Unregister(zul::iid::IMetaInfoProvider);
    EXPECT_THROW(meta::helpers::LookupStructDescriptor(h.sl(), meta_test::kLeafSerid), zul::GetInterfaceException);
    EXPECT_EQ(meta::helpers::LookupStructDescriptor(Host().sl(), meta_test::kLeafSerid), &meta_test::kLeaf);
}

TEST(GetMetaInfoProvider, ResultOfTheLocatorAndRefusedArguments) {
    Host h;
    zul::IMetaInfoProvider* provider = nullptr;
    ASSERT_EQ(zul::GetMetaInfoProvider(h.sl(), &provider), zul::sOk);
    EXPECT_EQ(provider, h.provider.get());
    // A successful call hands the caller a reference, which has to be released.
    provider->Release();

    h.locator->FailLookup(zul::iid::IMetaInfoProvider, 0x80000055);
    // A marker address that is never dereferenced; it shows that a failed lookup leaves the output
    // pointer as it was.
    auto* untouched = reinterpret_cast<zul::IMetaInfoProvider*>(0x1234);
    EXPECT_EQ(zul::GetMetaInfoProvider(h.sl(), &untouched), zul::result_t(0x80000055));
    EXPECT_EQ(untouched, reinterpret_cast<zul::IMetaInfoProvider*>(0x1234));

    host::ReportRecorder reports;
    EXPECT_EQ(zul::GetMetaInfoProvider(nullptr, &provider), zul::eInvalidArgument);
    EXPECT_EQ(zul::GetMetaInfoProvider(h.sl(), nullptr), zul::eInvalidArgument);
    // Two calls were refused, one for each argument, yet this text is expected once.
    EXPECT_EQ(reports.CountOf("sl && iface"), 1u);
}

}  // namespace
