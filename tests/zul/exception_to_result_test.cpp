/*
 * Pins how an exception in flight becomes a result code and, when a tracer is at hand, one line of
 * text. Handle throws and converts inside its own catch block, so a test can compare the returned
 * code with the line the tracer kept at level 300. The tests vary the exception type, the nesting,
 * repeated reports and the way the tracer is found. The returned code must not depend on tracing:
 * a tracer that is absent, cannot be looked up or ignores the level costs the line and nothing
 * else.
 */
#include "zul/exception_to_result.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/tracer.h"
#include "zul/exceptions.h"
#include "zul/std_exceptions.h"

namespace {

// The conversion has to run inside the catch block, because TraceCurrentException is handed no
// exception and works on the one being handled. If the thrower returns normally the test fails,
// and the 0 returned here matches none of the codes the callers expect.
zul::result_t Handle(const std::function<void()>& thrower, zul::ITracer* tracer, const char* prefix) {
    try {
        thrower();
    } catch (...) {
        return zul::TraceCurrentException(tracer, prefix);
    }
    ADD_FAILURE() << "nothing was thrown";
    return 0;
}

TEST(ExceptionToResult, OutsideAHandlerThereIsNoCurrentException) {
    auto tracer = host::MakeRef<host::Tracer>();
    // No handler is active here, so there is nothing to convert; the call answers with a code of
    // its own, with or without a tracer, instead of rethrowing into nothing.
    EXPECT_EQ(zul::TraceCurrentException(tracer.get(), "p"), 0x80000150u);
    EXPECT_EQ(zul::TraceCurrentException(), 0x80000150u);
}

TEST(ExceptionToResult, LadderTable) {
    struct Case {
        const char* what;
        std::function<void()> thrower;
        zul::result_t result;
        const char* text;  // the start of the traced text after the prefix
    };
    // A failing result code passes through unchanged, but 1 counts as success and comes back as
    // 0x80000152 while its text still shows 0x00000001. A zul::exception that holds no result
    // falls back to 0x80000151. Standard exceptions map by type, and a thrown int, which has no
    // text to offer, gives 0x80000072.
    const Case cases[] = {
        {"result code", [] { throw zul::ResultCodeException(0x8000004c, zul::string16_t(u"m")); }, 0x8000004c,
         "m: 0x8000004c (Not found). At (0) "},
        {"result code 1", [] { throw zul::ResultCodeException(1, zul::string16_t(u"")); }, 0x80000152,
         "0x00000001 (False). At (0) "},
        {"check failed", [] { throw zul::CheckFailedException("f.cpp", 9) << "bad"; }, 0x80000151, "bad. At f.cpp(9) "},
        {"runtime error", [] { throw zul::RuntimeError(u"r"); }, 0x80000151, "r. At (0) "},
        {"get interface", [] { throw zul::GetInterfaceException("o", 103, 1, 0, 0x8000004c); }, 0x8000004c,
         "o(103): Can't get interface. Properties:"},
        {"plain exception", [] { throw zul::exception("p", 1, "m", 1); }, 0x80000151, "p(1): m. Call stack:\n"},
        {"bad_alloc", [] { throw zul::bad_alloc(); }, 0x80000041, "bad allocation"},
        {"bad_cast", [] { throw std::bad_cast(); }, 0x80000047, "std::bad_cast"},
        {"length_error", [] { throw zul::length_error("vector::append"); }, 0x8000005c, "vector::append"},
        {"out_of_range", [] { throw std::out_of_range("zul::vector_t::at() const"); }, 0x8000005e,
         "zul::vector_t::at() const"},
        {"invalid_argument", [] { throw std::invalid_argument("arg"); }, 0x80000046, "arg"},
        {"runtime_error", [] { throw std::runtime_error("rt"); }, 0x80000151, "rt"},
        {"int", [] { throw 42; }, 0x80000072, "unknown exception"},
    };
    for (const Case& c : cases) {
        auto tracer = host::MakeRef<host::Tracer>();
        EXPECT_EQ(Handle(c.thrower, tracer.get(), "[Ns::Class::Method]"), c.result) << c.what;
        const auto lines = tracer->Texts(300);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        // Matching the start alone is enough: rows that go on with a call stack have frames that
        // differ from build to build.
        const std::string expected = std::string("[Ns::Class::Method] ") + c.text;
        EXPECT_EQ(lines[0].substr(0, expected.size()), expected) << c.what;
        // Without a tracer the result is the same.
        EXPECT_EQ(Handle(c.thrower, nullptr, "x"), c.result) << c.what;
    }
}

// Two places can report here: "rc != sOk" for a thrown code of 0, and "false" for an exception of
// unknown type. Each is hit twice but reports once. Code 1 is replaced by 0x80000152 as well, yet
// silently, which is why five conversions leave a total of two reports.
TEST(ExceptionToResult, SuccessfulResultCodesAndUnknownExceptionsReportOnce) {
    host::ReportRecorder reports;
    auto zero = [] { throw zul::ResultCodeException(0, zul::string16_t(u"")); };
    EXPECT_EQ(Handle(zero, nullptr, nullptr), 0x80000152u);
    EXPECT_EQ(Handle(zero, nullptr, nullptr), 0x80000152u);
    EXPECT_EQ(Handle([] { throw 1; }, nullptr, nullptr), 0x80000072u);
    EXPECT_EQ(Handle([] { throw 1; }, nullptr, nullptr), 0x80000072u);
    EXPECT_EQ(Handle([] { throw zul::ResultCodeException(1, zul::string16_t(u"")); }, nullptr, nullptr), 0x80000152u);
    EXPECT_EQ(reports.CountOf("rc != sOk"), 1u);
    EXPECT_EQ(reports.CountOf("false"), 1u);
    EXPECT_EQ(reports.Count(), 2u);
}

TEST(ExceptionToResult, NestedTextsFollowTheOuterOneOnTheSameLine) {
    auto thrower = [] {
        try {
            throw zul::bad_alloc();
        } catch (...) {
            std::throw_with_nested(zul::ResultCodeException(0x80000046, zul::string16_t(u"outer")));
        }
    };
    auto tracer = host::MakeRef<host::Tracer>();
    EXPECT_EQ(Handle(thrower, tracer.get(), "[A::B]"), 0x80000046u);
    EXPECT_EQ(tracer->Texts(300),
              std::vector<std::string>{"[A::B] outer: 0x80000046 (Invalid argument). At (0) bad allocation"});

    // Three deep; the result stays that of the outermost.
    auto deeper = [] {
        try {
            try {
                throw std::length_error("inner");
            } catch (...) {
                std::throw_with_nested(std::invalid_argument("middle"));
            }
        } catch (...) {
            std::throw_with_nested(zul::CheckFailedException("f", 2) << "outer");
        }
    };
    auto second = host::MakeRef<host::Tracer>();
    EXPECT_EQ(Handle(deeper, second.get(), nullptr), 0x80000151u);
    // Nested texts are appended with no separator, so "middle" and "inner" run together. The space
    // before them belongs to the outer text, which ends in "At f(2) ".
    EXPECT_EQ(second->Texts(300), std::vector<std::string>{"outer. At f(2) middleinner"});
}

TEST(ExceptionToResult, LocatorFormFindsTheTracerOrTracesNothing) {
    auto locator = host::MakeRef<host::ServiceLocator>();
    auto tracer = host::MakeRef<host::Tracer>();
    auto thrower = [] { throw std::invalid_argument("arg"); };
    auto viaLocator = [&](zul::IServiceLocator* sl) {
        try {
            thrower();
        } catch (...) {
            return zul::TraceCurrentException(sl, "[P]");
        }
        return zul::result_t{0};
    };
    EXPECT_EQ(viaLocator(locator.get()), 0x80000046u) << "no tracer registered";
    EXPECT_EQ(tracer->LineCount(), 0u);

    locator->Register<zul::ITracer>(tracer.get());
    EXPECT_EQ(viaLocator(locator.get()), 0x80000046u);
    EXPECT_EQ(tracer->Texts(300), std::vector<std::string>{"[P] arg"});
    // One reference is held by the test and one by the locator's registration. A third would mean
    // that the conversion kept the reference it got from the lookup.
    EXPECT_EQ(tracer->RefCount(), 2u) << "the looked-up reference was released";

    // A failing lookup and a null locator both have to end in the plain conversion; the line count
    // stays at the one line written above.
    locator->FailLookup(zul::ITracer::kIid, 0x8000004c);
    EXPECT_EQ(viaLocator(locator.get()), 0x80000046u);
    EXPECT_EQ(viaLocator(nullptr), 0x80000046u);
    EXPECT_EQ(tracer->LineCount(), 1u);

    // A tracer that does not trace level 300 gives the result without a line.
    locator->FailLookup(zul::ITracer::kIid, 0);
    tracer->AcceptLevels({700});
    EXPECT_EQ(viaLocator(locator.get()), 0x80000046u);
    EXPECT_EQ(tracer->LineCount(), 1u);
}

}  // namespace
