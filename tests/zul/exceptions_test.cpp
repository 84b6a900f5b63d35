/*
 * Pins what the exception classes carry and how they turn it into text, from the call stack and
 * module table taken at construction to the throwing check macros. An exception has two texts: a
 * description, built from its message and result code, and the full text of what(), built from a
 * detail block with properties and frames. Exceptions without details answer what() with a fixed
 * phrase. Several tests change process-wide state, namely the loader's module list, heap failures
 * and the stack capture pointer, and put it back before they end.
 */
#include "zul/exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "host/report_recorder.h"
#include "platform/loader.h"
#include "platform/process_heap.h"
#include "image_builder.h"
#include "zul/exceptions_detail.h"
#include "zul/startup.h"

namespace {

// Gives one output character per UTF-16 unit, with '?' for anything outside ASCII, so positions
// and lengths in the narrowed text match the original.
std::string Narrow(const zul::string16_t& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::string Description(const zul::Exception& e) {
    zul::string16_t d;
    e.GetDescription(d);
    return Narrow(d);
}

std::string Str(const zul::string8_t& s) { return std::string(s.data(), s.size()); }

// The part of the full text before the call stack's lines.
std::string Head(const char* what) {
    const std::string text = what;
    const std::size_t at = text.find("Call stack:\n");
    // The marker "Call stack:\n" is 12 characters long and stays in the result, so a comparison
    // also proves that the stack section follows directly. The frames after it differ between runs
    // and are cut off.
    return at == std::string::npos ? text : text.substr(0, at + 12);
}

TEST(Exceptions, CheckFailedExceptionHasNoDetailsAndDescribesItsMessage) {
    zul::CheckFailedException e("a.cpp", 7);
    e << "Unsupported value " << '"' << 5 << '"';
    EXPECT_FALSE(e.HasDetails());
    // Without a detail block, what() has nothing to build from and gives the fixed phrase. The
    // streamed message is reached through the description and FormatExceptionText.
    EXPECT_STREQ(e.what(), "Unknown exception");
    EXPECT_EQ(Description(e), "Unsupported value \"5\"");
    EXPECT_EQ(e.GetResult(), 0x80000151u);
    EXPECT_EQ(Narrow(zul::FormatExceptionText(e)), "Unsupported value \"5\". At a.cpp(7) ");
}

// Handlers name the ExceptionBase instances explicitly because these are real links in the
// inheritance chain: a handler for such a base has to catch the derived class and still see its
// own result and description.
TEST(Exceptions, EveryClassIsCaughtAsEachOfItsBases) {
    auto catches = [](auto thrower) {
        int hits = 0;
        try { thrower(); } catch (const std::exception&) { ++hits; }
        return hits;
    };
    EXPECT_EQ(catches([] { throw zul::CheckFailedException("f", 1); }), 1);
    try {
        throw zul::CheckResultFailedException("f", 1, "Expression failed", 17, 0x80000046);
    } catch (const zul::ExceptionBase<zul::CheckResultFailedException, zul::ResultCodeException>& e) {
        EXPECT_EQ(e.GetResult(), 0x80000046u);
    }
    try {
        throw zul::SystemException("f", 2, 0x80000045, u"m");
    } catch (const zul::ExceptionBase<zul::ResultCodeException, zul::Exception>& e) {
        EXPECT_EQ(Description(e), "m: 0x80000045 (Access denied)");
    }
    try {
        throw zul::RuntimeError(u"boom");
    } catch (const zul::ExceptionBase<zul::RuntimeError, zul::Exception>& e) {
        EXPECT_STREQ(e.what(), "Unknown exception");
        EXPECT_EQ(e.GetResult(), 0x80000151u);
        EXPECT_EQ(Description(e), "boom");
        EXPECT_STREQ(e.GetFile(), "");
        EXPECT_EQ(e.GetLine(), 0);
    }
    try {
        throw zul::GetInterfaceException("f", 3, 0x2a, 0, 0x8000004c);
    } catch (const zul::exception& e) {
        EXPECT_EQ(e.GetResult(), 0x8000004cu);
    }
    try {
        throw zul::CreateInstanceException("f", 4, 0, 0x80000043);
    } catch (const zul::exception& e) {
        EXPECT_EQ(e.GetResult(), 0x80000043u);
    }
}

TEST(Exceptions, ResultCodeExceptionDescriptionsTable) {
    struct Case {
        zul::result_t rc;
        const char16_t* message;
        const char* description;
    };
    // A non-empty message is followed by a colon and a space; an empty one leaves both out. The
    // code is padded to eight hex digits, so 0xa becomes 0x0000000a, and a code without a known
    // text still gets a description.
    const Case cases[] = {
        {0x8000004b, u"abc", "abc: 0x8000004b (Unspecified error)"},
        {0x8000004b, u"", "0x8000004b (Unspecified error)"},
        {0x80000046, u"x", "x: 0x80000046 (Invalid argument)"},
        {0x80010102, u"", "0x80010102 (File not found)"},
        // The compatibility facility's texts are not used here.
        {0xa07f0001, u"", "0xa07f0001 (Unknown result code)"},
        {0x0000000a, u"", "0x0000000a (Unknown result code)"},
    };
    for (const Case& c : cases) {
        const zul::ResultCodeException e(c.rc, zul::string16_t(c.message));
        EXPECT_EQ(Description(e), c.description);
        EXPECT_EQ(e.GetResult(), c.rc);
    }
    // A default-constructed ResultCodeException already carries 0xa07f0001 with no message, file
    // or line, hence the bare "At (0) " in its text.
    const zul::ResultCodeException conversionFailure;
    EXPECT_EQ(conversionFailure.GetResult(), 0xa07f0001u);
    EXPECT_EQ(Description(conversionFailure), "0xa07f0001 (Unknown result code)");
    EXPECT_EQ(Narrow(zul::FormatExceptionText(conversionFailure)), "0xa07f0001 (Unknown result code). At (0) ");
}

TEST(Exceptions, ResultCodeExceptionFullTextListsItsResultAndNoStack) {
    const zul::ResultCodeException e(0x8000004b, zul::string16_t(u"never in what"));
    // The full text comes from the detail block, which has neither the message, the file nor a
    // line here: "(0): . " is those three left blank. The message passed in shows up in the
    // description instead.
    EXPECT_STREQ(e.what(), "(0): . Properties:\nzul.result=0x8000004b\nCall stack:\n");
    // Kept: the same text pointer comes back, and later changes do not show.
    const char* first = e.what();
    // The text was built by the calls above while the result was 0x8000004b. SetResult on the copy
    // writes to the shared block, so GetResult on the original changes too, but the text already
    // built does not follow. A result has to be set before the first what() to appear in it.
    zul::ResultCodeException copy(e);
    copy.SetResult(0x80000046);
    EXPECT_EQ(copy.what(), first);
    EXPECT_EQ(e.GetResult(), 0x80000046u) << "copies share one detail block";
}

TEST(Exceptions, FullTextOfPlainExceptionsWithAndWithoutProperties) {
    const zul::exception plain("dir\\x.cpp", -3, "msg", 3);
    // With no result stored, GetResult falls back to 0x80000151, and that fallback is not listed
    // as a property. With no property at all, the "Properties:" section is left out.
    EXPECT_EQ(plain.GetResult(), 0x80000151u);
    EXPECT_EQ(Head(plain.what()), "dir\\x.cpp(-3): msg. Call stack:\n");

    const zul::GetInterfaceException missing("objclient", 103, 0x2a, 0, 0x8000004c);
    EXPECT_EQ(Head(missing.what()),
              "objclient(103): Can't get interface. Properties:\nzul.iid=0x0000002a\nzul.serviceKey=0x00000000\n"
              "zul.result=0x8000004c\nCall stack:\n");
    const zul::CreateInstanceException create("factory", 9, 0, 0x80000043);
    EXPECT_EQ(Head(create.what()),
              "factory(9): Can't create object. Properties:\nzul.clsid=0x00000000\nzul.result=0x80000043\nCall stack:\n");

    const zul::exception typed("any", 1, "m", 1, zul::type_id_t{0x1234});
    EXPECT_EQ(Head(typed.what()), "any(1): m. Properties:\nzul.typeid=0x00001234\nCall stack:\n");
    // With both values given, the result is listed before the type id. The type id is written in
    // the same eight-digit form as the result, so 0x1234 above becomes 0x00001234.
    const zul::exception both("lookup", 2, "m", 1, 0x80000076, zul::type_id_t{0xabcdef01});
    EXPECT_EQ(Head(both.what()),
              "lookup(2): m. Properties:\nzul.result=0x80000076\nzul.typeid=0xabcdef01\nCall stack:\n");
    EXPECT_EQ(both.GetResult(), 0x80000076u);

    const zul::text::bad_base64_character_exception base64("base64", 77);
    EXPECT_EQ(Head(base64.what()), "base64(77): Invalid base64 character encountered. Call stack:\n");
}

TEST(Exceptions, PropertiesReplaceByKeyAndKeysHaveAFixedLimit) {
    zul::exception e("f", 1, "m", 1);
    e.SetResult(1);
    // The second call overwrites the entry of the first, so the list still holds one entry and
    // GetResult sees the later value.
    e.SetResult(0x80000046);
    auto& properties = e.GetDetails().properties;
    ASSERT_EQ(properties.size(), 1u);
    EXPECT_EQ(e.GetResult(), 0x80000046u);

    e.AddProperty("zul.iid", 1, 0x11111111);
    // The value is replaced but the tag of the first call is kept: afterwards the entry holds 2
    // with tag 0x11111111.
    e.AddProperty("zul.iid", 2, 0x22222222);
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[1].value.as_uint32(), 2u);
    EXPECT_EQ(properties[1].value.kind(), 21u);
    EXPECT_EQ(properties[0].value.kind(), 20u);
    EXPECT_EQ(properties[1].tag, 0x11111111u) << "an existing entry keeps its tag";

    // A key may have 31 characters. One of 32 throws std::bad_alloc before anything is added, so
    // the list stays at three entries: the result, zul.iid and the 31-character key.
    const std::string key31(31, 'k');
    EXPECT_NO_THROW(e.AddProperty(key31.c_str(), 3, 0));
    const std::string key32(32, 'k');
    EXPECT_THROW(e.AddProperty(key32.c_str(), 4, 0), std::bad_alloc);
    EXPECT_EQ(properties.size(), 3u);
}

TEST(Exceptions, OsResultIsMappedWhenThereIsNoResult) {
    zul::exception e("f", 1, "m", 1);
    // 5 is the Windows error for access denied and maps to 0x80000045. The mapping is a fallback:
    // once a result is set, it wins although os.result is still in the list.
    e.AddProperty("os.result", 5, 0);
    EXPECT_EQ(e.GetResult(), 0x80000045u);
    e.SetResult(0x80000046);
    EXPECT_EQ(e.GetResult(), 0x80000046u);
}

TEST(Exceptions, InsertionFormatsWithAWideStreamAndKeepsSurrogates) {
    zul::CheckFailedException e("f", 1);
#if WCHAR_MAX > 0xFFFF
    e << 42 << ' ' << -7 << " " << 2.5 << L'\x1F600' << "!";
#else
    // A 16-bit wchar_t cannot hold the character: the wide text carries its two surrogates.
    e << 42 << ' ' << -7 << " " << 2.5 << L"\U0001F600" << "!";
#endif
    const zul::string16_t& m = e.GetMessage();
    // Nine characters of "42 -7 2.5", two surrogates and the '!' make 12. For the surrogates,
    // 0x1F600 - 0x10000 = 0xF600; its upper ten bits 0x3D give 0xD83D and its lower ten bits 0x200
    // give 0xDE00.
    ASSERT_EQ(m.size(), 12u);
    EXPECT_EQ(Narrow(m).substr(0, 9), "42 -7 2.5");
    EXPECT_EQ(m.data()[9], 0xD83D);
    EXPECT_EQ(m.data()[10], 0xDE00);
    EXPECT_EQ(m.data()[11], u'!');
}

// Builds an exception below depth + 1 frames of this function. Inlining would merge those frames
// and make the stack shorter than the tests count on. The exception is stored rather than thrown,
// so its frames can be looked at after the recursion has returned.
__attribute__((noinline)) void Recurse(int depth, std::vector<zul::exception>& out) {
    if (depth == 0) {
        out.emplace_back("deep", 1, "m", 1);
        return;
    }
    Recurse(depth - 1, out);
    asm volatile("");  // keeps the call a real call
}

TEST(Exceptions, CallStackKeepsAtMost62FramesAndNumbersThem) {
    std::vector<zul::exception> out;
    // Depth 100 alone gives 101 frames, well over the limit, so the list is certain to be cut.
    // Numbers run from 0 to 61 and are padded to two columns, hence " 9# " but "12# ".
    Recurse(100, out);
    ASSERT_EQ(out.size(), 1u);
    const auto& frames = out[0].PeekDetails()->frames;
    EXPECT_EQ(frames.size(), 62u);
    const std::string text = out[0].what();
    EXPECT_NE(text.find("\n 0# "), std::string::npos);
    EXPECT_NE(text.find("\n 9# "), std::string::npos);
    EXPECT_NE(text.find("\n12# "), std::string::npos);
    EXPECT_NE(text.find("\n61# "), std::string::npos);
    EXPECT_EQ(text.find("\n62# "), std::string::npos);
}

TEST(Exceptions, WithoutTheCaptureEntryPointThereIsNoCallStack) {
    const auto saved = zul::detail::g_RtlCaptureStackBackTrace;
    // The pointer is null just while the exception is constructed and is back before what() is
    // called. The stack is still empty then, which shows that frames are taken at construction and
    // not when the text is built. Restoring it before the expectations keeps a failure here from
    // spreading to later tests.
    zul::detail::g_RtlCaptureStackBackTrace = nullptr;
    const zul::exception e("f", 1, "m", 1);
    zul::detail::g_RtlCaptureStackBackTrace = saved;
    EXPECT_TRUE(e.HasDetails());
    EXPECT_STREQ(e.what(), "f(1): m. Call stack:\n");
}

// A made-up image header laid over this program's code, so that its frames get a module.
struct FakeModule {
    FakeModule() {
        const std::uint8_t guid[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        headers.SetIdentity(guid, 3);
        platform::HMODULE self = nullptr;
        // Finds the base of the loaded module that holds Recurse, so that the made-up module
        // starts at a real address and real return addresses fall inside it.
        platform::GetModuleHandleExA(platform::GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                     reinterpret_cast<const char*>(&Recurse), &self);
        base = self;
        // The image size covers this program's code.
        const std::uint64_t span = reinterpret_cast<std::uintptr_t>(&Recurse) - reinterpret_cast<std::uintptr_t>(base) +
                                   0x1000000;
        // The size is the distance from the base to Recurse plus 16 MiB, so that the test
        // functions calling it are covered too. The header and the registration must agree on this
        // size, since both describe the same range.
        headers.SetSizeOfImage(static_cast<std::uint32_t>(span));
        size = span;
        platform::loader_control::RegisterSyntheticModule(base, size, "C:\\bin\\tests.exe", headers.bytes().data(),
                                                          headers.bytes().size());
    }
    // Without this the made-up module would go on covering the program's code, and stacks in later
    // tests would show its name.
    ~FakeModule() { platform::loader_control::UnregisterSyntheticModule(base); }
    test_images::ImageBuilder headers;
    void* base = nullptr;
    std::uint64_t size = 0;
};

TEST(Exceptions, FramesInsideAKnownModuleShowNameIdentityAndOffset) {
    // Has to exist before Recurse runs: the module table is already filled when PeekDetails is
    // read below, before any call to what().
    FakeModule module;
    ASSERT_NE(module.base, nullptr);
    std::vector<zul::exception> out;
    Recurse(2, out);
    const auto& d = *out[0].PeekDetails();
    ASSERT_FALSE(d.modules.empty());
    const auto* record = zul::detail::FindModule(d.modules, d.frames[0]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Str(record->name), "tests.exe");
    // SetIdentity got the bytes 0 to 15 in order. The first three groups are little-endian numbers
    // and print reversed, as 03020100, 0504 and 0706; the other eight bytes keep their order.
    EXPECT_EQ(Str(record->identity), "03020100-0504-0706-0809-0A0B0C0D0E0F,3");
    EXPECT_EQ(record->base, reinterpret_cast<std::uintptr_t>(module.base));

    const std::uint64_t offset = d.frames[0] - record->base;
    char expected[64];
    std::snprintf(expected, sizeof expected, " 0# tests.exe!03020100-0504-0706-0809-0A0B0C0D0E0F,3!%llx\n",
                  static_cast<unsigned long long>(offset));
    EXPECT_NE(std::string(out[0].what()).find(expected), std::string::npos) << out[0].what();
}

TEST(Exceptions, CallStackLinesForFramesWithAndWithoutModules) {
    zul::detail::module_vector_t modules;
    zul::detail::module_record_t a;
    a.name = zul::string8_t("a.dll");
    a.identity = zul::string8_t("ID,1");
    a.base = 0x10000;
    a.size = 0x30000;
    modules.push_back(std::move(a));
    zul::detail::frame_vector_t frames;
    for (int i = 0; i < 13; ++i) frames.push_back(0x900000);
    // The module covers 0x10000 up to but not including 0x40000. Frame 3 lies inside and prints as
    // its offset 1a2f0, and frame 5 sits on the base and prints as offset 0. Frame 4 is the first
    // address past the end, so it prints as the plain address 40000.
    frames[3] = 0x10000 + 0x1a2f0;
    frames[4] = 0x10000 + 0x30000;  // one past the end: outside
    frames[5] = 0x10000;
    std::string text;
    zul::detail::AppendCallStack(text, frames, modules);
    EXPECT_NE(text.find("\n 3# a.dll!ID,1!1a2f0\n"), std::string::npos);
    EXPECT_NE(text.find("\n 4# 40000\n"), std::string::npos);
    EXPECT_NE(text.find("\n 5# a.dll!ID,1!0\n"), std::string::npos);
    EXPECT_NE(text.find("\n12# 900000\n"), std::string::npos);
    // A match at position 0 shows that the text starts with the heading followed at once by frame
    // 0.
    EXPECT_EQ(text.rfind("Call stack:\n 0# 900000\n", 0), 0u);
}

TEST(Exceptions, ModuleTableStaysSortedAndIdentifiesEachModuleOnce) {
    test_images::ImageBuilder builderA, builderB;
    for (test_images::ImageBuilder* builder : {&builderA, &builderB}) {
        builder->SetSizeOfImage(0x600);
        builder->SetDirectoryCount(6);  // no debug directory: empty identity
    }
    std::vector<std::uint8_t>& imageA = builderA.bytes();
    std::vector<std::uint8_t>& imageB = builderB.bytes();
    platform::loader_control::RegisterSyntheticModule(imageA.data(), imageA.size(), "C:\\a.dll");
    platform::loader_control::RegisterSyntheticModule(imageB.data(), imageB.size(), "b.dll");
    zul::detail::module_vector_t modules;
    const auto a = reinterpret_cast<std::uintptr_t>(imageA.data());
    const auto b = reinterpret_cast<std::uintptr_t>(imageB.data());
    // Two addresses fall in each image, among them b + 0x5ff, the last byte of an image of size
    // 0x600. The second address of a module must find the record already there, so four calls
    // leave two records. Which image lies lower in memory is not known, so the order is checked by
    // base and the names by address.
    for (std::uint64_t address : {b + 5, a + 0x10, b + 0x5ff, a}) zul::detail::AddFrameModule(modules, address);
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_LT(modules[0].base, modules[1].base);
    EXPECT_EQ(Str(zul::detail::FindModule(modules, a + 1)->name), "a.dll");
    EXPECT_EQ(Str(zul::detail::FindModule(modules, b + 1)->name), "b.dll");
    EXPECT_TRUE(modules[0].identity.empty());
    platform::loader_control::Reset();
}

// The same image is registered again and again under another path, so each lookup of the one
// address meets a new name.
TEST(Exceptions, ModuleNamesOfLongPathsAndPathsEndingInASeparator) {
    host::ReportRecorder reports;
    test_images::ImageBuilder builder;
    builder.SetSizeOfImage(0);
    builder.SetDirectoryCount(0);
    std::vector<std::uint8_t>& image = builder.bytes();
    const auto address = reinterpret_cast<std::uintptr_t>(image.data()) + 1;

    // This path has 5012 characters and still yields its name; the one further down has 40009 and
    // ends in 0x8007000e, the Windows code for out of memory.
    const std::string longPath = "C:\\" + std::string(5000, 'd') + "\\long.dll";
    platform::loader_control::RegisterSyntheticModule(image.data(), image.size(), longPath);
    zul::detail::module_record_t record;
    ASSERT_EQ(zul::detail::IdentifyModule(address, record), zul::sOk);
    EXPECT_EQ(Str(record.name), "long.dll");

    const std::string tooLong = "C:\\" + std::string(40000, 'd') + "\\x.dll";
    platform::loader_control::RegisterSyntheticModule(image.data(), image.size(), tooLong);
    EXPECT_EQ(zul::detail::IdentifyModule(address, record), 0x8007000eu);

    // A path that ends in a separator has no short name. That is not a failure: the module is
    // identified with an empty name, and the failed check reports once for the two calls.
    platform::loader_control::RegisterSyntheticModule(image.data(), image.size(), "C:\\dir\\");
    ASSERT_EQ(zul::detail::IdentifyModule(address, record), zul::sOk);
    EXPECT_EQ(Str(record.name), "");
    ASSERT_EQ(zul::detail::IdentifyModule(address, record), zul::sOk);
    EXPECT_EQ(reports.CountOf("shortName != end"), 1u);

    // Replaces the 'M' of the "MZ" signature. The header is read again on each call, so the module
    // identified just before is now refused.
    image[0] = 'X';
    EXPECT_EQ(zul::detail::IdentifyModule(address, record), 0x8000005au);
    platform::loader_control::Reset();
}

// The checks sit in functions of their own so that repeated calls hit the same place, and with it
// the same gate. What is streamed after the macro becomes the message of the exception.
void FailCheck(bool ok) { ZUL_CHECK(ok) << "piece " << 1; }
void FailCheckResult(zul::result_t rc) { ZUL_CHECK_RESULT(rc); }

// The gate limits reports, not exceptions: the second failure at a place throws like the first but
// stays silent. A plain check reports 8000004b, while a result check reports the code it was
// given.
TEST(ThrowingChecks, OneReportPerPlaceAndAnExceptionEveryTime) {
    host::ReportRecorder reports;
    int thrown = 0;
    for (int i = 0; i < 2; ++i) {
        try {
            FailCheck(false);
        } catch (const zul::CheckFailedException& e) {
            ++thrown;
            EXPECT_EQ(Description(e), "piece 1");
            EXPECT_FALSE(e.HasDetails());
            EXPECT_GT(e.GetLine(), 0);
        }
    }
    EXPECT_NO_THROW(FailCheck(true));
    EXPECT_EQ(thrown, 2);
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);
    EXPECT_EQ(reports.Count(), 1u);

    for (int i = 0; i < 2; ++i) {
        try {
            FailCheckResult(0x80000046);
            ADD_FAILURE() << "no throw";
        } catch (const zul::CheckResultFailedException& e) {
            EXPECT_EQ(e.GetResult(), 0x80000046u);
            EXPECT_EQ(Description(e), "0x80000046 (Invalid argument)");
            ASSERT_NE(e.PeekDetails(), nullptr);
            // The detail block holds the fixed phrase, while the description is made from the
            // result code and any streamed text.
            EXPECT_EQ(std::string(e.PeekDetails()->message.data(), e.PeekDetails()->message.size()),
                      "Expression failed");
            EXPECT_FALSE(e.PeekDetails()->frames.empty());
        }
    }
    // 1 is a success code, so it neither throws nor adds a report.
    EXPECT_NO_THROW(FailCheckResult(1));
    EXPECT_EQ(reports.CountOf("80000046"), 1u);
    EXPECT_EQ(reports.Count(), 2u);
}

ZUL_SHARED_GATE(SharedCheckGate)

template <class T>
void CheckPositive(T value) {
    // A failed check throws, so the second one is reached just for values above 0. With 1 the
    // first passes and the second fails, because 1 > 1 is false; with 2 both pass.
    ZUL_CHECK_GATED(SharedCheckGate(), "helper", 10, value > 0);
    ZUL_CHECK_RESULT_GATED(SharedCheckGate(), "helper", 11, value > 1 ? zul::sOk : zul::eInvalidArgument);
}

TEST(ThrowingChecks, NamedGateSharedByEveryInstance) {
    host::ReportRecorder reports;
    EXPECT_THROW(CheckPositive(0), zul::CheckFailedException);
    EXPECT_THROW(CheckPositive(0.0), zul::CheckFailedException);
    // This failure comes from the other check and another instance, yet adds no report: the int
    // call spent the gate that both checks share. That is why the single report reads 8000004b,
    // the text of the first check.
    EXPECT_THROW(CheckPositive(1L), zul::CheckResultFailedException);
    EXPECT_NO_THROW(CheckPositive(2u));
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.CountOf("8000004b"), 1u);
}

TEST(ThrowingChecks, FixedSourceLocationForms) {
    try {
        // The file and line given to the macro replace those of the call, so the expected text
        // stays valid when this test moves. The streamed words go into the description, and what()
        // keeps "Expression failed".
        ZUL_CHECK_RESULT_AT("component\\x", 531, zul::result_t{0x8000004c}) << "failed to find " << 7;
        ADD_FAILURE() << "no throw";
    } catch (const zul::CheckResultFailedException& e) {
        EXPECT_STREQ(e.GetFile(), "component\\x");
        EXPECT_EQ(e.GetLine(), 531);
        EXPECT_EQ(Description(e), "failed to find 7: 0x8000004c (Not found)");
        EXPECT_EQ(Head(e.what()), "component\\x(531): Expression failed. Properties:\nzul.result=0x8000004c\nCall stack:\n");
    }
}

TEST(ExceptionsUnderExhaustion, BuildingFailsWithBadAllocAndLeavesNothingBehind) {
    // The baseline is taken before the first attempt. By the time of each comparison the exception
    // is gone, destroyed at the end of the try block or never completed, so any difference is a
    // leaked block.
    const std::int64_t live = platform::heap_control::LiveBlocks();
    // Every allocation a construction makes, failed in turn.
    for (std::uint64_t k = 1; k <= 8; ++k) {
        // Construction may need fewer than k allocations, in which case it succeeds. Both outcomes
        // are accepted, but a completed exception must hold the right result.
        platform::heap_control::FailAllocationNumber(k);
        try {
            const zul::GetInterfaceException e("f", 1, 0x2a, 0, 0x8000004c);
            EXPECT_EQ(e.GetResult(), 0x8000004cu);
        } catch (const std::bad_alloc&) {
        }
        // Turns the failure off again, so that a number not reached in this round cannot hit an
        // unrelated allocation.
        platform::heap_control::FailAllocationNumber(0);
        EXPECT_EQ(platform::heap_control::LiveBlocks(), live) << k;
    }
}

TEST(ExceptionsUnderExhaustion, TextsFallBackWhenMemoryRunsOut) {
    const zul::ResultCodeException e(0x8000004b, zul::string16_t(u"a long message here"));
    zul::exception plain("f", 1, "msg", 3);
    // Both exceptions are built before this point, so what fails is the building of their texts.
    // The results are stored and compared after memory is back, since the test framework may
    // allocate too.
    platform::heap_control::FailAllAllocations(true);
    const zul::string16_t text = zul::FormatExceptionText(e);
    const std::string what = plain.what();
    platform::heap_control::FailAllAllocations(false);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(what, "msg") << "the message alone when the full text cannot be built";
    // The short fallback was not kept as the final text: a later call tries again and gets the
    // full one.
    EXPECT_EQ(Head(plain.what()), "f(1): msg. Call stack:\n") << "built once memory is back";
}

}  // namespace

namespace {

// The module and property lists of the exception details report their contract checks through
// gates of their own; every other list shares the common ones.
TEST(ExceptionDetailLists, KeepContractGatesApartFromOtherVectors) {
    using zul::types::vector_gates;
    using Modules = vector_gates<zul::detail::module_record_t>;
    using Properties = vector_gates<zul::detail::property_entry_t>;
    using Common = vector_gates<std::uint32_t>;
    // Each entry pairs two functions that return the address of a gate, one for the module list
    // and one for an ordinary list. The captureless lambdas turn into plain function pointers,
    // which lets the loop compare gates by address.
    const std::pair<zul::detail::ReportGate* (*)(), zul::detail::ReportGate* (*)()> ownAndCommon[] = {
        {[] { return &Modules::SizeNow(); }, [] { return &Common::SizeNow(); }},
        {[] { return &Modules::CountLimit(); }, [] { return &Common::CountLimit(); }},
        {[] { return &Modules::SizeLimit(); }, [] { return &Common::SizeLimit(); }},
        {[] { return &Modules::NoRoom(); }, [] { return &Common::NoRoom(); }},
        {[] { return &Modules::StorageCount(); }, [] { return &Common::StorageCount(); }},
    };
    for (const auto& [own, common] : ownAndCommon) EXPECT_NE(own(), common());
    // The module and property lists share one set between them, so a contract failure in one also
    // silences the same check in the other.
    EXPECT_EQ(&Modules::SizeNow(), &Properties::SizeNow());
    EXPECT_EQ(&Modules::StorageCount(), &Properties::StorageCount());
    EXPECT_EQ(&Common::SizeNow(), &vector_gates<zul::string8_t>::SizeNow());
}

}  // namespace
