#pragma once
// Checks one group of record definitions as the host stand-in registers it: every type once,
// every descriptor for a registered type of its size, its members inside the record, in order,
// without overlap; the types without a descriptor are returned for the caller to name.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <span>

#include "bridge/tessel/records.h"

namespace test_support {

inline std::set<std::uint32_t> CheckRecordGroup(std::span<const tessel::RecordType> types,
                                                std::span<const zul::StructDescriptor* const> descriptors) {
    std::set<std::uint32_t> undescribed;
    for (const tessel::RecordType& type : types) {
        EXPECT_TRUE(undescribed.insert(type.serid).second) << std::hex << type.serid;
        EXPECT_EQ(type.table->GetSize(nullptr), type.size) << std::hex << type.serid;
    }
    for (const zul::StructDescriptor* d : descriptors) {
        EXPECT_EQ(undescribed.erase(d->Serid()), 1u) << d->name;
        const tessel::RecordType* type = nullptr;
        for (const tessel::RecordType& t : types)
            if (t.serid == d->Serid()) type = &t;
        if (!type) continue;
        EXPECT_EQ(d->size, type->size) << d->name;
        std::uint64_t end = 0;
        for (const zul::FieldDescriptor* f = d->fields; !f->IsEnd(); ++f) {
            EXPECT_GE(f->offset, end) << d->name << " " << (f->name ? f->name : "base");
            end = f->offset + f->size;
            EXPECT_LE(end, d->size) << d->name;
        }
    }
    return undescribed;
}

}  // namespace test_support
