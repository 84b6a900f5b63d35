#pragma once
// The framework's exceptions. Each knows the source file and line that raised it and shares one
// detail block (8-bit message, named properties with the result code among them, and the call
// stack taken at construction with the module of each address) among all its copies.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "zul/checks.h"
#include "zul/result.h"
#include "zul/types/basic_string.h"

namespace zul {

namespace detail {
struct exception_details_t;

// Keys and tags of the properties the library sets.
inline constexpr char kResultPropertyKey[] = "zul.result";
inline constexpr char kIidPropertyKey[] = "zul.iid";
inline constexpr char kServiceKeyPropertyKey[] = "zul.serviceKey";
inline constexpr char kClsidPropertyKey[] = "zul.clsid";
inline constexpr char kTypeIdPropertyKey[] = "zul.typeid";
inline constexpr char kOsResultPropertyKey[] = "os.result";
inline constexpr std::uint32_t kResultPropertyTag = 0x2b193a6f;
inline constexpr std::uint32_t kIidPropertyTag = 0x7b884055;
inline constexpr std::uint32_t kServiceKeyPropertyTag = 0x674a5ef8;
inline constexpr std::uint32_t kClsidPropertyTag = 0x6a2ea93f;
inline constexpr std::uint32_t kTypeIdPropertyTag = 0x36034b4e;

// Builtin kinds of property values.
inline constexpr std::uint32_t kPropertyKindSigned32 = 20;
inline constexpr std::uint32_t kPropertyKindUnsigned32 = 21;

// The most return addresses an exception keeps, and the innermost frames it leaves out.
inline constexpr std::uint32_t kMaxCapturedFrames = 62;
inline constexpr std::uint32_t kSkippedFrames = 3;

ZUL_SHARED_GATE(ExceptionDetailsGate)  // "m_p"
}  // namespace detail

// Marks the constructors that take a serid or type id.
struct type_id_t {
    std::uint32_t value;
};

class exception : public std::exception {
public:
    // Details with the 8-bit message and the call stack; file is static text and is kept, not copied.
    exception(const char* file, std::int32_t line, const char* message, std::size_t messageLength);
    exception(const char* file, std::int32_t line, const char* message, std::size_t messageLength, result_t result);
    exception(const char* file, std::int32_t line, const char* message, std::size_t messageLength, type_id_t typeId);
    exception(const char* file, std::int32_t line, const char* message, std::size_t messageLength, result_t result,
              type_id_t typeId);

    // Copies share the detail block.
    exception(const exception& other) noexcept;
    exception& operator=(const exception& other) noexcept;
    ~exception() override;

    // "Unknown exception" without details; otherwise the full text, built once and kept in the
    // detail block (so every copy shares it).
    const char* what() const noexcept override;

    // The detail block, created when there is none.
    detail::exception_details_t& GetDetails();
    bool HasDetails() const noexcept { return m_details != nullptr; }
    // The detail block for reading, null when there is none.
    const detail::exception_details_t* PeekDetails() const noexcept { return m_details; }

    // Replaces or appends "zul.result" (signed 32-bit).
    void SetResult(result_t result);
    // Replaces or appends an unsigned 32-bit property; a key of 32 characters or more throws
    // std::bad_alloc. An existing entry keeps its tag.
    void AddProperty(const char* key, std::uint32_t value, std::uint32_t tag);
    // "zul.result", else the mapped "os.result", else 0x80000151.
    result_t GetResult() const noexcept;

    const char* GetFile() const noexcept { return m_file; }
    std::int32_t GetLine() const noexcept { return m_line; }

protected:
    struct no_details_t {};
    // Neither details nor call stack.
    exception(no_details_t, const char* file, std::int32_t line) noexcept : m_file(file ? file : ""), m_line(line) {}

private:
    void CaptureCallStack();

    const char* m_file;
    std::int32_t m_line;
    detail::exception_details_t* m_details = nullptr;
};

class Exception : public exception {
public:
    Exception(const char* file, std::int32_t line, const char* message, std::size_t messageLength)
        : exception(file, line, message, messageLength) {}
    Exception(const char* file, std::int32_t line, const char* message, std::size_t messageLength, result_t result)
        : exception(file, line, message, messageLength, result) {}

    // The 16-bit message.
    virtual void GetDescription(string16_t& out) const;

    const string16_t& GetMessage() const noexcept { return m_message; }
    void AppendMessage(const char16_t* text, std::size_t length) { m_message.append(text, length); }

protected:
    Exception(no_details_t tag, const char* file, std::int32_t line) noexcept : exception(tag, file, line) {}
    Exception(no_details_t tag, const char* file, std::int32_t line, const string16_t& message)
        : exception(tag, file, line), m_message(message) {}

    string16_t m_message;
};

// One more catchable type of Derived, between it and Base.
template <class Derived, class Base>
class ExceptionBase : public Base {
public:
    using Base::Base;
};

class ResultCodeException : public ExceptionBase<ResultCodeException, Exception> {
    using base_t = ExceptionBase<ResultCodeException, Exception>;

public:
    // Empty file, line 0, no call stack; the details come from SetResult.
    ResultCodeException(result_t result, const string16_t& message);
    // The compatibility layer's conversion failure (0xa07f0001) with an empty message.
    ResultCodeException();

    // The message and ": " when it is not empty, "0x" and the result as 8 hexadecimal digits,
    // " (", the result's system text, ")".
    void GetDescription(string16_t& out) const override;

protected:
    // A source location, the result and a 16-bit message; no call stack.
    ResultCodeException(const char* file, std::int32_t line, result_t result, const string16_t& message);
    // With the 8-bit message in the details and a call stack.
    ResultCodeException(const char* file, std::int32_t line, const char* message, std::size_t messageLength,
                        result_t result)
        : base_t(file, line, message, messageLength, result) {}
};

class CheckResultFailedException : public ExceptionBase<CheckResultFailedException, ResultCodeException> {
    using base_t = ExceptionBase<CheckResultFailedException, ResultCodeException>;

public:
    CheckResultFailedException(const char* file, std::int32_t line, const char* expression, std::size_t length,
                               result_t result)
        : base_t(file, line, expression, length, result) {}
};

class SystemException : public ExceptionBase<SystemException, ResultCodeException> {
    using base_t = ExceptionBase<SystemException, ResultCodeException>;

public:
    SystemException(const char* file, std::int32_t line, result_t result, const string16_t& message)
        : base_t(file, line, result, message) {}
};

class CheckFailedException : public ExceptionBase<CheckFailedException, Exception> {
    using base_t = ExceptionBase<CheckFailedException, Exception>;

public:
    // No details and no call stack; the thrower appends the message.
    CheckFailedException(const char* file, std::int32_t line) noexcept : base_t(no_details_t{}, file, line) {}
};

class RuntimeError : public ExceptionBase<RuntimeError, Exception> {
    using base_t = ExceptionBase<RuntimeError, Exception>;

public:
    explicit RuntimeError(const string16_t& message) : base_t(no_details_t{}, "", 0, message) {}
    RuntimeError(const char* file, std::int32_t line, const string16_t& message)
        : base_t(no_details_t{}, file, line, message) {}
};

class GetInterfaceException : public exception {
public:
    // "Can't get interface" with "zul.iid", "zul.serviceKey" and the result.
    GetInterfaceException(const char* file, std::int32_t line, std::uint32_t iid, std::uint32_t serviceKey,
                          result_t result);
};

class CreateInstanceException : public exception {
public:
    // "Can't create object" with "zul.clsid" and the result.
    CreateInstanceException(const char* file, std::int32_t line, std::uint32_t clsid, result_t result);
};

namespace text {
class bad_base64_character_exception : public exception {
public:
    bad_base64_character_exception(const char* file, std::int32_t line);
};
}  // namespace text

// GetDescription, ". At ", the file, "(", the line, ") "; empty when memory runs out.
string16_t FormatExceptionText(const Exception& e);

namespace detail {
// Appends the text of a wide standard stream to the message as UTF-16 units.
void AppendWide(Exception& e, const std::wstring& text);
}  // namespace detail

// Formats value with a wide standard stream under its default settings and appends the text to
// the exception's message; gives back the same exception, so a thrower may chain pieces.
template <class E, class T>
    requires std::derived_from<std::remove_cvref_t<E>, Exception> &&
             requires(std::wostream& stream, const T& value) { stream << value; }
E&& operator<<(E&& e, const T& value) {
    std::wostringstream stream;
    stream << value;
    detail::AppendWide(e, stream.str());
    return std::forward<E>(e);
}

namespace detail {

// The throwing checks: report once for the place, then build the exception to throw.
CheckFailedException CheckFailed(ReportGate& gate, const char* file, std::int32_t line);
CheckResultFailedException CheckResultFailed(ReportGate& gate, const char* file, std::int32_t line, result_t rc);

}  // namespace detail

}  // namespace zul

// Sites whose file and line texts are fixed pass them as constants to the _AT forms; ZUL_CHECK and
// ZUL_CHECK_RESULT name the site as compiled. Each expansion has a gate of its own, so inside a
// template every instance has its own: use the _GATED forms where the instances must share one.
#define ZUL_DETAIL_PLACE_GATE() \
    ([]() -> ::zul::detail::ReportGate& { static ::zul::detail::ReportGate zul_check_gate_; return zul_check_gate_; }())

// Throws CheckFailedException when cond is false, after reporting 0x8000004b once for the place.
// Message pieces may follow: ZUL_CHECK(x) << "text" << value;
#define ZUL_CHECK_AT(file, line, cond) \
    if (static_cast<bool>(cond)) {     \
    } else                             \
        throw ::zul::detail::CheckFailed(ZUL_DETAIL_PLACE_GATE(), (file), (line))

// Throws CheckResultFailedException ("Expression failed") when the result of expr is a failure,
// after reporting the failed code once for the place.
#define ZUL_CHECK_RESULT_AT(file, line, expr)                                        \
    if (const ::zul::result_t zul_check_rc_ = (expr); ZUL_SUCCEEDED(zul_check_rc_)) { \
    } else                                                                           \
        throw ::zul::detail::CheckResultFailed(ZUL_DETAIL_PLACE_GATE(), (file), (line), zul_check_rc_)

// The same with a named gate (ZUL_SHARED_GATE), for checks in templates or helpers whose uses
// must share one place.
#define ZUL_CHECK_GATED(gate, file, line, cond) \
    if (static_cast<bool>(cond)) {              \
    } else                                      \
        throw ::zul::detail::CheckFailed((gate), (file), (line))
#define ZUL_CHECK_RESULT_GATED(gate, file, line, expr)                                \
    if (const ::zul::result_t zul_check_rc_ = (expr); ZUL_SUCCEEDED(zul_check_rc_)) { \
    } else                                                                            \
        throw ::zul::detail::CheckResultFailed((gate), (file), (line), zul_check_rc_)

#define ZUL_CHECK(cond) ZUL_CHECK_AT(__FILE__, __LINE__, cond)
#define ZUL_CHECK_RESULT(expr) ZUL_CHECK_RESULT_AT(__FILE__, __LINE__, expr)
