#pragma once
// The member records of the "Product" settings record that the application settings read, made
// from application_settings_records.def: the structs, their layout asserts, field copies and
// tables, tessel::descriptors::kApplicationSettingsDescriptors and
// tessel::registry::kApplicationSettingsTypes.
#include <array>
#include <cstdint>

#include "bridge/tessel/records.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace product {
// A switch and its number, one member with one set of bits.
using limit_pair = std::array<std::uint32_t, 2>;
}  // namespace product

#define TS_RECORDS_FILE "product/tessel/application_settings_records.def"
#define TS_RECORDS_GROUP ApplicationSettings
#include "bridge/tessel/define_records.h"
