#pragma once
// The application-control records, made from their definitions in application_control_records.def:
// the structs, their layout asserts, field copies and tables,
// tessel::descriptors::kApplicationControlDescriptors and tessel::registry::kApplicationControlTypes.
#include <cstdint>
#include <span>

#include "bridge/tessel/records.h"
#include "product/tessel/storage_records.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

#define TS_RECORDS_FILE "product/control/application_control_records.def"
#define TS_RECORDS_GROUP ApplicationControl
#include "bridge/tessel/define_records.h"

static_assert(offsetof(cEntAppControlSettings, m_CategoryList) + offsetof(cEntAppControlCategoryList, m_qwId) == 304);
static_assert(offsetof(cEntAppControlCriterion, m_FileInfo) + offsetof(cEntAppControlFileInfo, m_strCertificateSubject) ==
              360);

namespace product {

// The record types above, for a root object's registry.
inline std::span<const tessel::RecordType> ApplicationControlRecordTypes() {
    return tessel::registry::kApplicationControlTypes;
}

}  // namespace product
