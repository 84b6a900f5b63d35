#pragma once
// What every converter family uses, in one include: fields with their lock and mandatory bits,
// switch words and bytes, the profile's enabled state and level, product texts, product
// operations that fail the call, and the checked settings record of a profile. Each piece has its
// own header beside this one for a unit that needs only it.
#include "converters/common/field_flags.h"
#include "converters/common/product_operations.h"
#include "converters/common/product_text.h"
#include "converters/common/product_words.h"
#include "converters/common/profile_data_fields.h"
#include "converters/common/profile_records.h"
