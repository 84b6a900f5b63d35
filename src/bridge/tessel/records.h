#pragma once
// The catalogue of the task manager's record types that the library defines, laid out byte for
// byte as the host exchanges them. Each record has one definition, in catalogue_records.def; the
// hand-written rules it names (clearing, the tree's copy, extra operations) are in records.cpp.
#include <cstddef>
#include <cstdint>

#include "bridge/tessel/record.h"
#include "bridge/tessel/record_definition.h"
#include "bridge/tessel/zul_schedule.h"

namespace tessel {
// Operations 14 and 15 of the profile records' tables.
std::uint32_t ProfileOp14(const SO* self);
bool AnyInTree(const SO* self);
}  // namespace tessel

#define TS_RECORDS_FILE "bridge/tessel/catalogue_records.def"
#define TS_RECORDS_GROUP Catalogue
#include "bridge/tessel/define_records.h"

namespace tessel {

// Every record type of the catalogue, the record base first, for the root object's registry.
const RecordType* CatalogueRecordTypes(std::size_t& count);

}  // namespace tessel
