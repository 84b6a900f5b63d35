#pragma once
// Task ids and group-task profile names: pure text functions shared by the facade's task methods,
// the profile storage and the task statistics.
//
// A task id is "<settings id in hexadecimal>@<task type>@<profile name>[@anything]". A task that
// a console distributes to a group lives under a profile name "<base>$ak<c><decimal number>".
#include <cstdint>

#include "zul/types/basic_string.h"

namespace pex_settings_compatibility {

// The parts of one task id; read-only once built.
class task_id_parser {
public:
    // Throws zul::CheckFailedException (source "task_id_parser", after a one-time report of
    // 0x8000004b) when the id has fewer than three parts (line 42) or its first part holds a
    // character that is not a hexadecimal digit (line 46); std::invalid_argument "invalid stoul
    // argument" when the first part is empty; std::out_of_range "stoul argument out of range" when
    // its value does not fit in 32 bits.
    explicit task_id_parser(const zul::string8_t& taskId);

    const zul::string8_t settingsIdText;
    const zul::string8_t taskType;
    const zul::string8_t profileName;
    const std::uint32_t settingsId;

private:
    struct Parts;
    static Parts Split(const zul::string8_t& taskId);
    explicit task_id_parser(Parts&& parts);
};

struct GroupTaskProfileName {
    zul::string8_t baseName;
    std::uint32_t groupTaskId = 0;  // 0: the name carries no group-task marker
};

// Splits name at the first "$ak": the text before it, and the decimal number that starts one
// character after the marker, read as a 32-bit strtoul reads it (leading white space and a sign
// accepted, reading stops at the first non-digit). Throws zul::out_of_range
// "zul::basic_string_t::append()" when the name ends within a character of the marker's end,
// std::invalid_argument "invalid stoul argument" when no digit follows, std::out_of_range
// "stoul argument out of range" when the number needs more than 32 bits.
GroupTaskProfileName SplitGroupTaskProfileName(const zul::string8_t& profileName);

// Task settings of a profile whose group-task number is not 0 are group-task settings.
inline bool IsGroupTaskProfileName(const GroupTaskProfileName& name) { return name.groupTaskId != 0; }

// The texts of the 32-bit string-to-number conversions.
inline constexpr char kInvalidStoulText[] = "invalid stoul argument";
inline constexpr char kStoulOutOfRangeText[] = "stoul argument out of range";

}  // namespace pex_settings_compatibility
