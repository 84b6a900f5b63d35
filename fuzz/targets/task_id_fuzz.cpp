// Task ids ("<settings id hex>@<task type>@<profile name>[@anything]") and the group-task
// profile names ("<base>$ak<c><decimal number>") that the facade's task methods read from the
// host. Properties, against a model written here over std::string and the C library:
// - an id reads exactly when it has three parts and a first part of hexadecimal digits whose
//   value fits in 32 bits, and then gives the model's parts and number; otherwise it fails with
//   the model's exception (the check at its line, or the conversion's text);
// - the parts of an id that read, joined again, read to the same parts, and so does the id
//   written with the number in lower-case hexadecimal;
// - a profile name splits at its first "$ak" into the text before it and the number that
//   strtoull reads one character past the marker (taken as 32 bits: a magnitude past 32 bits
//   is out of range, a negative number wraps), with the model's exception otherwise.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/task_id_parser.h"
#include "fuzz_check.h"
#include "host/report_recorder.h"
#include "zul/exceptions.h"
#include "zul/std_exceptions.h"

namespace {

namespace psc = pex_settings_compatibility;

constexpr char kParserSource[] = "include/components/compatibility_layer/task_id_parser";

std::string Str(const zul::string8_t& s) { return std::string(s.begin(), s.end()); }
zul::string8_t Zul(const std::string& s) { return zul::string8_t(s.data(), s.data() + s.size()); }

// What reading a text gave: its parts, or the kind of failure and its detail.
enum class Failure { None, CheckLine, InvalidArgument, OutOfRange, StringAppend };
struct Outcome {
    Failure failure = Failure::None;
    std::int32_t line = 0;
    std::vector<std::string> parts;
    std::uint32_t number = 0;
};

bool SameOutcome(const Outcome& a, const Outcome& b) {
    return a.failure == b.failure && a.line == b.line && a.parts == b.parts && a.number == b.number;
}

template <class Read>
Outcome Catching(Read read) {
    Outcome outcome;
    try {
        read(outcome);
    } catch (const zul::CheckFailedException& e) {
        FUZZ_CHECK(std::strcmp(e.GetFile(), kParserSource) == 0);
        outcome = Outcome{Failure::CheckLine, e.GetLine(), {}, 0};
    } catch (const std::invalid_argument& e) {
        FUZZ_CHECK(std::strcmp(e.what(), psc::kInvalidStoulText) == 0);
        outcome = Outcome{Failure::InvalidArgument, 0, {}, 0};
    } catch (const zul::out_of_range& e) {
        FUZZ_CHECK(std::strcmp(e.what(), "zul::basic_string_t::append()") == 0);
        outcome = Outcome{Failure::StringAppend, 0, {}, 0};
    } catch (const std::out_of_range& e) {
        FUZZ_CHECK(std::strcmp(e.what(), psc::kStoulOutOfRangeText) == 0);
        outcome = Outcome{Failure::OutOfRange, 0, {}, 0};
    }
    return outcome;
}

Outcome ParseTaskId(const std::string& id) {
    return Catching([&](Outcome& out) {
        const psc::task_id_parser parsed(Zul(id));
        out.parts = {Str(parsed.settingsIdText), Str(parsed.taskType), Str(parsed.profileName)};
        out.number = parsed.settingsId;
    });
}

Outcome ModelTaskId(const std::string& id) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() < 3) {
        const std::size_t at = id.find('@', start);
        if (at == std::string::npos) {
            parts.push_back(id.substr(start));
            break;
        }
        parts.push_back(id.substr(start, at - start));
        start = at + 1;
    }
    if (parts.size() < 3) return Outcome{Failure::CheckLine, 42, {}, 0};
    if (parts[0].find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return Outcome{Failure::CheckLine, 46, {}, 0};
    if (parts[0].empty()) return Outcome{Failure::InvalidArgument, 0, {}, 0};
    const std::size_t significant = parts[0].find_first_not_of('0');
    const std::string digits = significant == std::string::npos ? "0" : parts[0].substr(significant);
    if (digits.size() > 8) return Outcome{Failure::OutOfRange, 0, {}, 0};
    const auto number = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    return Outcome{Failure::None, 0, parts, number};
}

Outcome SplitProfileName(const std::string& name) {
    return Catching([&](Outcome& out) {
        const psc::GroupTaskProfileName split = psc::SplitGroupTaskProfileName(Zul(name));
        out.parts = {Str(split.baseName)};
        out.number = split.groupTaskId;
        FUZZ_CHECK(psc::IsGroupTaskProfileName(split) == (split.groupTaskId != 0));
    });
}

Outcome ModelProfileName(const std::string& name) {
    const std::size_t marker = name.find("$ak");
    if (marker == std::string::npos) return Outcome{Failure::None, 0, {name}, 0};
    const std::size_t numberStart = marker + 4;
    if (numberStart > name.size()) return Outcome{Failure::StringAppend, 0, {}, 0};
    // strtoull stops at a zero character as the parser stops at any character not a digit.
    const std::string rest = name.substr(numberStart);
    const char* text = rest.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text) return Outcome{Failure::InvalidArgument, 0, {}, 0};
    if (errno == ERANGE) return Outcome{Failure::OutOfRange, 0, {}, 0};
    const char* sign = text + std::strspn(text, " \t\n\v\f\r");
    const bool negative = *sign == '-';
    const unsigned long long magnitude = negative ? 0ull - value : value;
    if (magnitude > 0xffffffffull) return Outcome{Failure::OutOfRange, 0, {}, 0};
    const auto number = static_cast<std::uint32_t>(negative ? 0u - static_cast<std::uint32_t>(magnitude)
                                                            : static_cast<std::uint32_t>(magnitude));
    return Outcome{Failure::None, 0, {name.substr(0, marker)}, number};
}

void CheckTaskId(const std::string& id) {
    const Outcome parsed = ParseTaskId(id);
    FUZZ_CHECK(SameOutcome(parsed, ModelTaskId(id)));
    if (parsed.failure != Failure::None) return;

    const std::string joined = parsed.parts[0] + "@" + parsed.parts[1] + "@" + parsed.parts[2];
    FUZZ_CHECK(SameOutcome(ParseTaskId(joined), parsed));

    char hex[9];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(parsed.number));
    const Outcome canonical = ParseTaskId(std::string(hex) + "@" + parsed.parts[1] + "@" + parsed.parts[2]);
    FUZZ_CHECK(canonical.failure == Failure::None);
    FUZZ_CHECK(canonical.number == parsed.number);
    FUZZ_CHECK(canonical.parts[0] == hex);
    FUZZ_CHECK(canonical.parts[1] == parsed.parts[1] && canonical.parts[2] == parsed.parts[2]);

    // The facade takes the task settings type from the profile name of the id.
    FUZZ_CHECK(SameOutcome(SplitProfileName(parsed.parts[2]), ModelProfileName(parsed.parts[2])));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A failed check reports once and throws; the recorder lets the report return.
    static host::ReportRecorder* reports = new host::ReportRecorder;  // lives as long as the process
    reports->Clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckTaskId(text);
    FUZZ_CHECK(SameOutcome(SplitProfileName(text), ModelProfileName(text)));
    return 0;
}
