// The facade's translation of failures into result codes: which code and which trace level each
// kind of failure gets.
#include "module/facade_exception_ladder.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "bridge/compatibility_result.h"
#include "host/tracer.h"
#include "zul/exceptions.h"
#include "zul/std_exceptions.h"

namespace {

using namespace pex_settings_compatibility;

// Passed by Run unless a test gives another prefix, and expected at the very start of the traced
// line.
constexpr char kPrefix[] = "[Facade::Op] ";

struct Case {
    const char* name;
    std::function<void()> raise;
    zul::result_t result;
    std::uint32_t level;
    const char* text;  // what the line holds after the prefix
};

class FacadeExceptionLadderTest : public ::testing::Test {
protected:
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();

    // The translator is given no exception, so it has to be called inside the handler, where the
    // current one can be thrown again. The two listed codes are those a caller expects; a result
    // exception carrying one of them is traced at 500 instead of 300.
    zul::result_t Run(const std::function<void()>& raise, const char* prefix = kPrefix) {
        try {
            raise();
        } catch (...) {
            return FacadeExceptionToResult(tracer.get(), prefix,
                                           {eNotSupportedOrNotInstalled, eCompatibilitySpecificNotFound});
        }
        // Reached only when raise did not throw; 1 differs from the results these tests expect, so
        // a missing throw fails the check.
        return 1;
    }
};

// Special kinds must be told apart from their bases: length_error gives eOutOfMemory, while
// out_of_range, a logic error as well, gives eExceptionHasNoResultCode. A carried code is not
// always used either: GetInterfaceException is built with eNotFound and still ends as
// eExceptionHasNoResultCode.
TEST_F(FacadeExceptionLadderTest, EachKindOfFailureHasItsCodeAndLevel) {
    const Case cases[] = {
        {"expected code", [] { throw zul::ResultCodeException(eNotSupportedOrNotInstalled, zul::string16_t(u"m")); },
         eNotSupportedOrNotInstalled, 500, "m: 0xa07f0002"},
        {"other code", [] { throw zul::ResultCodeException(eConversionFailed, zul::string16_t()); }, eConversionFailed,
         300, "0xa07f0001"},
        {"check result", [] { throw zul::CheckResultFailedException("src", 7, "e", 1, zul::eAccessDenied); },
         zul::eAccessDenied, 300, "src(7)"},
        {"runtime error", [] { throw zul::RuntimeError(zul::string16_t(u"Not implemented")); },
         zul::eExceptionHasNoResultCode, 300, "Not implemented"},
        {"framework base", [] { throw zul::GetInterfaceException("f", 1, 0x1234u, 0, zul::eNotFound); },
         zul::eExceptionHasNoResultCode, 300, "Can't get interface"},
        {"bad alloc", [] { throw zul::bad_alloc(); }, zul::eOutOfMemory, 300, "bad alloc"},
        {"std bad alloc", [] { throw std::bad_alloc(); }, zul::eOutOfMemory, 300, "bad alloc"},
        {"bad cast", [] { throw std::bad_cast(); }, zul::eExceptionHasNoResultCode, 300, "bad"},
        {"length error", [] { throw std::length_error("vector::append"); }, zul::eOutOfMemory, 300, "length error"},
        {"out of range", [] { throw std::out_of_range("index"); }, zul::eExceptionHasNoResultCode, 300, "index"},
        {"invalid argument", [] { throw std::invalid_argument("arg"); }, zul::eExceptionHasNoResultCode, 300, "arg"},
        {"std exception", [] { throw std::runtime_error("other"); }, zul::eExceptionHasNoResultCode, 300, "other"},
        {"anything else", [] { throw 42; }, zul::eUnknownException, 300, "unknown exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tracer is shared by all cases, so the count is taken anew to show that each failure
        // writes exactly one line.
        const std::size_t before = tracer->LineCount();
        EXPECT_EQ(Run(c.raise), c.result);
        const auto lines = tracer->Lines();
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_EQ(lines.back().level, c.level);
        // A search limited to position 0 yields 0 only when the line starts with the prefix.
        EXPECT_EQ(lines.back().text.rfind(kPrefix, 0), 0u) << lines.back().text;
        EXPECT_NE(lines.back().text.find(c.text), std::string::npos) << lines.back().text;
    }
}

// Returning the carried sOk would make a thrown failure look like success to the caller, so
// another code takes its place.
TEST_F(FacadeExceptionLadderTest, AResultExceptionCarryingSuccessStillFails) {
    EXPECT_EQ(Run([] { throw zul::ResultCodeException(zul::sOk, zul::string16_t()); }),
              zul::eExceptionWithSuccessfulResult);
}

// Tracing is optional: without a prefix the line holds the message alone, and without a tracer the
// code is still worked out. The last call also passes an empty list of expected codes.
TEST_F(FacadeExceptionLadderTest, ANullPrefixOrTracerIsNoProblem) {
    EXPECT_EQ(Run([] { throw std::bad_alloc(); }, nullptr), zul::eOutOfMemory);
    EXPECT_EQ(tracer->Texts(300), (std::vector<std::string>{"bad alloc"}));
    try {
        throw std::length_error("x");
    } catch (...) {
        // Called directly because Run always passes the fixture's tracer.
        EXPECT_EQ(FacadeExceptionToResult(nullptr, kPrefix, {}), zul::eOutOfMemory);
    }
}

// The code thrown is one of Run's expected ones and so belongs to level 500, which is not accepted
// here. The result must not depend on whether the line was written.
TEST_F(FacadeExceptionLadderTest, ALevelTheTracerRefusesWritesNothing) {
    tracer->AcceptLevels({300});
    EXPECT_EQ(Run([] { throw zul::ResultCodeException(eCompatibilitySpecificNotFound, zul::string16_t()); }),
              eCompatibilitySpecificNotFound);
    EXPECT_EQ(tracer->LineCount(), 0u);
}

}  // namespace
