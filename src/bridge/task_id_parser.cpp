/*
 * Takes apart task ids of the form number@type@profile and profile names that carry a group task
 * number after a marker. The constructor sends the id through Split, which cuts it at the "@"
 * signs, checks the first part and parses it as hexadecimal, and then moves the finished parts
 * into the members. SplitGroupTaskProfileName works on its own and reads its number as decimal.
 * Both number parsers share ReadDigits and throw the standard invalid_argument for no digits and
 * out_of_range for a value past 32 bits.
 */
#include "bridge/task_id_parser.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "zul/exceptions.h"
#include "zul/std_exceptions.h"

namespace pex_settings_compatibility {
namespace {

constexpr char kSource[] = "include/components/compatibility_layer/task_id_parser";
constexpr std::int32_t kTooFewPartsLine = 42;
constexpr std::int32_t kNotHexadecimalLine = 46;

constexpr char kGroupTaskMarker[] = "$ak";
// The terminator is not counted, which leaves 3.
constexpr std::size_t kGroupTaskMarkerLength = sizeof(kGroupTaskMarker) - 1;
// The number starts one character after the marker, whatever that character is.
constexpr std::size_t kGroupTaskNumberOffset = kGroupTaskMarkerLength + 1;

constexpr std::uint64_t kMaxValue = 0xffffffffu;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The character must have passed IsHexDigit; whatever is not a digit or a to f is treated as A to
// F.
unsigned HexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

// Digits of the given base from first; the value grows no further once it is past 32 bits, so
// any number of leading zeros is accepted and any overflow detected.
template <class Digit, class Value>
const char* ReadDigits(const char* first, const char* last, unsigned base, Digit isDigit, Value valueOf,
                       std::uint64_t& value, bool& overflow) {
    value = 0;
    overflow = false;
    for (; first != last && isDigit(*first); ++first) {
        // Later digits are still stepped over, so the returned pointer marks the end of the whole
        // run. The 64-bit value cannot wrap: it is at most 0xffffffff before the next digit is
        // added.
        if (overflow) continue;
        value = value * base + valueOf(*first);
        if (value > kMaxValue) overflow = true;
    }
    return first;
}

// The first part of a task id, every character already known to be a hexadecimal digit.
std::uint32_t ParseHexSettingsId(const zul::string8_t& text) {
    std::uint64_t value = 0;
    bool overflow = false;
    const char* end = ReadDigits(text.begin(), text.end(), 16, IsHexDigit, HexValue, value, overflow);
    // Only an empty text gets here, because Split's digit check passes when there are no
    // characters. "@type@name" therefore ends in invalid_argument, not in the failed check.
    if (end == text.begin()) throw std::invalid_argument(kInvalidStoulText);
    if (overflow) throw std::out_of_range(kStoulOutOfRangeText);
    return static_cast<std::uint32_t>(value);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// As a 32-bit strtoul reads decimal text: white space, a sign, digits up to the first other
// character. A negative number wraps as strtoul wraps it.
std::uint32_t ParseDecimalLikeStoul(const char* first, const char* last) {
    while (first != last && IsSpace(*first)) ++first;
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    std::uint64_t value = 0;
    bool overflow = false;
    const char* end = ReadDigits(
        first, last, 10, [](char c) { return c >= '0' && c <= '9'; },
        [](char c) { return static_cast<unsigned>(c - '0'); }, value, overflow);
    // Reached for empty text, for a sign alone and for text such as "x12"; in "12x" the digits
    // count and the rest is ignored.
    if (end == first) throw std::invalid_argument(kInvalidStoulText);
    if (overflow) throw std::out_of_range(kStoulOutOfRangeText);
    const auto magnitude = static_cast<std::uint32_t>(value);
    // "-1" gives 0xffffffff and "-4294967295" gives 1. The range test above applies to the
    // magnitude, so "-4294967296" throws.
    return negative ? static_cast<std::uint32_t>(0u - magnitude) : magnitude;
}

}  // namespace

// Carries the finished split into the second constructor, so that nothing is left to parse while
// the members are initialised.
struct task_id_parser::Parts {
    zul::string8_t settingsIdText;
    zul::string8_t taskType;
    zul::string8_t profileName;
    std::uint32_t settingsId = 0;
};

task_id_parser::task_id_parser(const zul::string8_t& taskId) : task_id_parser(Split(taskId)) {}

task_id_parser::task_id_parser(Parts&& parts)
    : settingsIdText(std::move(parts.settingsIdText)),
      taskType(std::move(parts.taskType)),
      profileName(std::move(parts.profileName)),
      settingsId(parts.settingsId) {}

task_id_parser::Parts task_id_parser::Split(const zul::string8_t& taskId) {
    // Only the first three parts matter: the third ends at the next "@", what follows is ignored.
    constexpr std::size_t kWanted = 3;
    // The pairs point into taskId; the texts are copied out of it below.
    std::vector<std::pair<const char*, const char*>> parts;
    const char* start = taskId.begin();
    for (const char* p = taskId.begin(); p != taskId.end() && parts.size() < kWanted; ++p) {
        if (*p != '@') continue;
        parts.emplace_back(start, p);
        start = p + 1;
    }
    // Adds the tail when fewer than three "@" were met: "1f@type@name" gets its third part here,
    // while "1f@type" reaches only two and fails the check. Parts may be empty, so "1f@@" passes
    // with an empty type and profile name.
    if (parts.size() < kWanted) parts.emplace_back(start, taskId.end());
    ZUL_CHECK_AT(kSource, kTooFewPartsLine, parts.size() >= kWanted);

    Parts result;
    result.settingsIdText = zul::string8_t(parts[0].first, parts[0].second);
    result.taskType = zul::string8_t(parts[1].first, parts[1].second);
    result.profileName = zul::string8_t(parts[2].first, parts[2].second);
    // Needed before the parse, because ReadDigits would just stop at a wrong character and read
    // "12xy" as 0x12.
    bool allHex = true;
    for (char c : result.settingsIdText) allHex = allHex && IsHexDigit(c);
    ZUL_CHECK_AT(kSource, kNotHexadecimalLine, allHex);
    result.settingsId = ParseHexSettingsId(result.settingsIdText);
    return result;
}

GroupTaskProfileName SplitGroupTaskProfileName(const zul::string8_t& profileName) {
    const char* begin = profileName.begin();
    const char* end = profileName.end();
    const std::size_t size = profileName.size();
    std::size_t found = size;
    // The first marker wins. Adding the length to i, not subtracting it from size, keeps names
    // shorter than the marker from wrapping below zero.
    for (std::size_t i = 0; i + kGroupTaskMarkerLength <= size; ++i) {
        if (begin[i] == kGroupTaskMarker[0] && begin[i + 1] == kGroupTaskMarker[1] &&
            begin[i + 2] == kGroupTaskMarker[2]) {
            found = i;
            break;
        }
    }
    GroupTaskProfileName result;
    if (found == size) {
        // Without a marker the whole name is the base name, and groupTaskId stays as
        // GroupTaskProfileName initialises it.
        result.baseName = profileName;
        return result;
    }
    // In "base$ak_12" the marker is found at 4 and the number starts at 8, giving "base" and 12.
    const std::size_t numberStart = found + kGroupTaskNumberOffset;
    // "base$ak" ends with the marker, so 8 is past its size of 7 and this throws. "base$ak_"
    // passes with nothing left to read, and the parser throws invalid_argument.
    if (numberStart > size) throw zul::out_of_range("zul::basic_string_t::append()");
    result.baseName = zul::string8_t(begin, begin + found);
    result.groupTaskId = ParseDecimalLikeStoul(begin + numberStart, end);
    return result;
}

}  // namespace pex_settings_compatibility
