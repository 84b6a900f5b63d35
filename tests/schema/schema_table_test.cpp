// Generic checks over the generated table: every described structure and instance, of the
// library's schema and of the test schema, against its compiled descriptor and its objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/counting_allocator.h"
#include "host/report_recorder.h"
#include "schema/gen/fixture.h"
#include "schema/gen/schema.h"
#include "meta/object_operations.h"
#include "schema/schema_table.h"

namespace psc = pex_settings_compatibility;
using psc::schema_table::Entry;
using psc::schema_table::Group;
using psc::schema_table::Probe;
using psc::schema_table::ProbeKind;

namespace {

// Puts the library's entries before the fixture's. The pointers lead into the tables' own arrays,
// so they stay good after the returned vector is gone, and a loop may run over the temporary
// directly.
std::vector<const Entry*> AllEntries() {
    std::vector<const Entry*> out;
    for (const Group* g : {&psc::SchemaTable(), &psc::FixtureTable()})
        for (std::size_t i = 0; i < g->count; ++i) out.push_back(&g->entries[i]);
    return out;
}

// Searches both tables in order, so a fixture record may name a library structure and be resolved.
// Returns the first match, which is the sole one as long as the serid uniqueness test holds, and
// null for an unknown serid, so callers assert before they use the result.
const Entry* FindEntry(std::uint32_t serid) {
    for (const Entry* e : AllEntries())
        if (e->serid == serid) return e;
    return nullptr;
}

std::string Label(const Entry& e) { return e.name; }

const zul::FieldDescriptor* Records(const Entry& e) { return e.descriptor->fields; }

// Counts up to the end record without including it, so f[RecordCount(f)] is the end record itself.
// The array must have one, because nothing else stops the loop.
std::size_t RecordCount(const zul::FieldDescriptor* f) {
    std::size_t n = 0;
    while (!f[n].IsEnd()) ++n;
    return n;
}

// Owns one object made through the descriptor's Create. The entry and the allocator are kept as
// plain pointers because ending the object needs both, so the allocator has to outlive it.
struct Object {
    const Entry* entry;
    host::CountingAllocator* allocator;
    void* p;

    // A null source asks for the defaults. Any other source must be an object of the same entry's
    // structure, since the type is lost in the void pointer. When Create gets no storage, p stays
    // null and release has nothing to do.
    Object(const Entry& e, host::CountingAllocator& a, const void* source = nullptr)
        : entry(&e), allocator(&a), p(e.descriptor->operations->Create(source, &a)) {}
    Object(const Object&) = delete;
    ~Object() { release(); }
    // Destroy runs first, while the block still exists, and only then is the block returned to the
    // allocator that supplied it. Clearing p lets a test end an object early without the
    // destructor ending it a second time.
    void release() {
        if (p == nullptr) return;
        entry->descriptor->operations->Destroy(p);
        allocator->Free(p);
        p = nullptr;
    }
};

// Follows a probe's steps from the object's start.
const unsigned char* Locate(const void* object, const Probe& probe) {
    auto* at = static_cast<const unsigned char*>(object);
    for (std::uint32_t i = 0; i < probe.depth; ++i) {
        // Each step adds its offset first. A non-negative index then says that a vector lies
        // there, whose first word is its begin pointer, and the walk goes on in the element
        // storage. Steps {16, no index} and {8, index 2, element size 40} lead to object + 24,
        // load begin from there and end at begin + 80. The index is not compared with the vector's
        // length.
        at += probe.steps[i].offset;
        if (probe.steps[i].index >= 0) {
            const unsigned char* begin;
            std::memcpy(&begin, at, sizeof(begin));
            at = begin + std::size_t(probe.steps[i].index) * probe.steps[i].elementSize;
        }
    }
    return at;
}

// Copies the bytes out, so the address needs neither the alignment of T nor a live T behind it. T
// has to be trivially copyable.
template <class T>
T Read(const unsigned char* at) {
    T v;
    std::memcpy(&v, at, sizeof(T));
    return v;
}

// The leaves of a structure with their absolute offsets, following bases and nested structures
// through their descriptors.
struct Leaf {
    // Counted from the start of the outermost object, unlike record->offset, which is relative to
    // the structure that holds the record.
    std::uint32_t offset;
    const zul::FieldDescriptor* record;
    std::string path;
};

// Recurses wherever a record has a type extension and sums the offsets on the way: a nested
// structure at 16 with a member at 8 gives a leaf at 24. A record without an extension becomes a
// leaf. Results are appended, so the caller passes an empty vector.
void CollectLeaves(const zul::StructDescriptor& d, std::uint32_t base, const std::string& prefix, std::vector<Leaf>& out) {
    for (const zul::FieldDescriptor* f = d.fields; !f->IsEnd(); ++f) {
        const std::string name = prefix + (f->name ? f->name : "<base>");
        if (const zul::TypeExtension* ext = f->typeExtension()) {
            // The nested descriptor is reached through its slot, which is null until the type is
            // registered. A failed ASSERT returns from this call alone, so the levels above carry
            // on with the leaves they can still reach.
            ASSERT_NE(*ext->slot, nullptr) << name;
            CollectLeaves(**ext->slot, base + f->offset, name + ".", out);
        } else {
            out.push_back({base + f->offset, f, name});
        }
    }
}

// A structure's descriptor name as an instance name spells the type:
// "pex_settings_compatibility__Area__Name" reads "pex_settings_compatibility::Area::Name".
std::string SpelledStructure(std::string_view descriptorName) {
    constexpr std::string_view prefix = "pex_settings_compatibility__";
    if (!descriptorName.starts_with(prefix)) return "<not a structure name: " + std::string(descriptorName) + ">";
    std::string rest(descriptorName.substr(prefix.size()));
    // The search starts after the prefix, so it finds the separator between area and name. A name
    // outside any area has none and just gets the new prefix:
    // "pex_settings_compatibility__IpAddress" becomes "pex_settings_compatibility::IpAddress".
    const std::size_t sep = rest.find("__");
    if (sep != std::string::npos) rest.replace(sep, 2, "::");
    return "pex_settings_compatibility::" + rest;
}

// The casts matter because the cctype functions are undefined for negative char values.
// Underscores are accepted anywhere, so a doubled underscore inside a name passes.
bool IsIdentifier(std::string_view s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// An enum of an area as instance names spell it: "pex_settings_compatibility::Area::Enum",
// where Area is an area that has described structures.
bool IsSpelledEnum(std::string_view s, const std::set<std::string>& areas) {
    // Splits at the first "::" after the prefix: "FileAv::ScanFilter" gives the area "FileAv" and
    // the identifier "ScanFilter". A deeper qualification fails because a colon is no identifier
    // character. Only the spelling and the area are checked, not that the name really denotes an
    // enum.
    constexpr std::string_view prefix = "pex_settings_compatibility::";
    if (!s.starts_with(prefix)) return false;
    s.remove_prefix(prefix.size());
    const std::size_t sep = s.find("::");
    if (sep == std::string_view::npos) return false;
    return areas.count(std::string(s.substr(0, sep))) && IsIdentifier(s.substr(sep + 2));
}

// The spelling of a primitive value type by its type code and signed flag.
std::string SpelledPrimitive(std::uint32_t code, bool isSigned) {
    // The signed flag matters only for codes 18 and 19. An unknown code gives a text that no
    // instance name contains, so the comparison fails and its message shows the code.
    switch (code) {
        case 38: return "bool_t";
        case 15: return "uint8_t";
        case 17: return "uint16_t";
        case 18: return isSigned ? "int32_t" : "uint32_t";
        case 19: return isSigned ? "int64_t" : "uint64_t";
        case 39: return "datetime_t";
        case 33: return "zul::string8_t";
        case 64: return "zul::string16_t";
        case 1: return "zul::any_struct_t";
        default: return "<code " + std::to_string(code) + ">";
    }
}

// Works in two passes over the library's table. The first checks the plain structures and gathers
// their areas; the second needs the complete set of areas to judge the enum names inside the
// instances, wherever those stand in the table.
TEST(SchemaTable, DescriptorNamesFollowTheNamingRules) {
    const Group& g = psc::SchemaTable();
    std::set<std::string> areas;
    for (std::size_t i = 0; i < g.count; ++i) {
        const Entry& e = g.entries[i];
        if (e.instance) continue;
        std::string_view name = e.name;
        ASSERT_TRUE(name.starts_with("pex_settings_compatibility__")) << name;
        name.remove_prefix(std::string_view("pex_settings_compatibility__").size());
        const std::size_t sep = name.find("__");
        if (sep == std::string_view::npos) {
            // Outside any area: only the two address structures.
            EXPECT_TRUE(name == "IpAddress" || name == "IpAddressWithMask") << e.name;
        } else {
            EXPECT_TRUE(IsIdentifier(name.substr(0, sep))) << e.name;
            EXPECT_TRUE(IsIdentifier(name.substr(sep + 2))) << e.name;
            areas.insert(std::string(name.substr(0, sep)));
        }
    }
    for (std::size_t i = 0; i < g.count; ++i) {
        const Entry& e = g.entries[i];
        if (!e.instance) continue;
        SCOPED_TRACE(e.name);
        std::string_view name = e.name;
        constexpr std::string_view open = "pex_settings_compatibility::PolicyValue<";
        ASSERT_TRUE(name.starts_with(open) && name.ends_with(">"));
        // Cuts off the opening text and the final bracket, so that
        // "pex_settings_compatibility::PolicyValue<uint32_t>" leaves "uint32_t". The value's own
        // record must then account for this text.
        const std::string_view value = name.substr(open.size(), name.size() - open.size() - 1);
        const zul::FieldDescriptor& v = e.descriptor->fields[0];
        const bool isSigned = (v.flags & zul::field_flags::Signed) != 0;
        // A vector of structures is handled first because its type is the element's serid, not a
        // type code that SpelledPrimitive could spell. Next come byte vectors, whose instance
        // names say zul::blob_t rather than a vector of uint8_t, and then the remaining vectors.
        if (v.flags == zul::field_flags::KindStructVector) {
            const Entry* element = FindEntry(v.type);
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(value, "zul::vector_t<" + SpelledStructure(element->name) + ">");
        } else if (v.flags == zul::field_flags::KindPrimitiveVector && v.type == 15) {
            EXPECT_EQ(value, "zul::blob_t");
        } else if (v.flags & zul::field_flags::Container) {
            ASSERT_TRUE(value.starts_with("zul::vector_t<") && value.ends_with(">"));
            // "zul::vector_t<" has 14 characters and the closing bracket is one more.
            // "zul::vector_t<uint32_t>" has 23, so the 8 characters from position 14 are
            // "uint32_t".
            const std::string_view element = value.substr(14, value.size() - 15);
            if (v.type == 18 && element != "uint32_t") {
                EXPECT_TRUE(IsSpelledEnum(element, areas)) << "a vector of an enum of an area";
            } else {
                EXPECT_EQ(element, SpelledPrimitive(v.type, isSigned));
            }
        } else if (v.type == 18 && !isSigned && value != "uint32_t") {
            // An enum's record looks just like that of an unsigned 32-bit number, so the record
            // cannot tell them apart. Any name other than uint32_t must therefore be the spelling
            // of an enum.
            EXPECT_TRUE(IsSpelledEnum(value, areas)) << "an enum of an area";
        } else {
            EXPECT_EQ(value, SpelledPrimitive(v.type, isSigned));
        }
    }
    // The example that the naming rules give.
    EXPECT_STREQ(psc::SchemaTraits<psc::PolicyValue<zul::types::vector_t<psc::Hips::Privilege>>>::descriptor.name,
                 "pex_settings_compatibility::PolicyValue<zul::vector_t<pex_settings_compatibility::Hips::Privilege>>");
}

TEST(SchemaTable, EveryInstanceIsAValueFollowedByItsTwoFlags) {
    for (const Entry* e : AllEntries()) {
        if (!e->instance) continue;
        SCOPED_TRACE(Label(*e));
        const zul::FieldDescriptor* f = Records(*e);
        // An ASSERT, because the checks below index records 0 to 2 directly.
        ASSERT_EQ(RecordCount(f), 3u);
        EXPECT_STREQ(f[0].name, "ZRPRSS_Val");
        EXPECT_EQ(f[0].offset, 0u);
        EXPECT_EQ(f[0].flags & zul::field_flags::Extension, 0u) << "a value is never a nested structure";
        // The value's size, and the instance's size padded to the value's alignment.
        std::uint64_t valueSize = 0, size = 0;
        if (f[0].flags & zul::field_flags::Container) {
            // A vector is four 8-byte words. With the two flag bytes that makes 34, padded to 40
            // for 8-byte alignment.
            valueSize = 32, size = 40;
        } else {
            // The instance takes the value's size plus two flag bytes, rounded up to the value's
            // alignment: 1 + 2 stays 3, 4 + 2 = 6 becomes 8, 8 + 2 = 10 becomes 16, and a string's
            // 48 + 2 = 50 becomes 56.
            switch (f[0].type) {
                case 38: case 15: valueSize = 1, size = 3; break;
                case 17: valueSize = 2, size = 4; break;
                case 18: valueSize = 4, size = 8; break;
                case 19: case 39: valueSize = 8, size = 16; break;
                case 33: case 64: valueSize = 48, size = 56; break;
                default: ADD_FAILURE() << "value type " << f[0].type;
            }
        }
        EXPECT_EQ(f[0].size, valueSize);
        EXPECT_EQ(e->descriptor->size, size);
        const char* flagKeys[] = {"ZRPRSS_Mnd", "ZRPRSS_ValLck"};
        for (std::uint32_t i = 0; i < 2; ++i) {
            EXPECT_STREQ(f[1 + i].name, flagKeys[i]);
            EXPECT_EQ(f[1 + i].type, zul::field_type::Bool);
            EXPECT_EQ(f[1 + i].flags, zul::field_flags::KindPrimitive);
            // The flags follow the value without a gap, and padding comes after them. For a 4-byte
            // value they lie at 4 and 5, and no record covers bytes 6 and 7.
            EXPECT_EQ(f[1 + i].offset, valueSize + i);
            EXPECT_EQ(f[1 + i].size, 1u);
            EXPECT_EQ(f[1 + i].extension, nullptr);
        }
    }
}

TEST(SchemaTable, SeridsAreUniqueAndDescriptorsMatchTheTable) {
    std::set<std::uint32_t> serids;
    for (const Entry* e : AllEntries()) {
        SCOPED_TRACE(Label(*e));
        EXPECT_TRUE(serids.insert(e->serid).second);
        const zul::StructDescriptor& d = *e->descriptor;
        EXPECT_EQ(d.serid, std::uint64_t{e->serid});  // zero-extended
        EXPECT_STREQ(d.name, e->name);
        EXPECT_EQ(d.size, e->size);
        EXPECT_NE(d.operations, nullptr);
        // Must stop the test on a mismatch: the loop indexes the compiled records and the table's
        // rows side by side, and the end record is then fetched at rowCount.
        ASSERT_EQ(RecordCount(d.fields), e->rowCount);
        for (std::size_t i = 0; i < e->rowCount; ++i) {
            const zul::FieldDescriptor& f = d.fields[i];
            const auto& row = e->rows[i];
            SCOPED_TRACE(row.key ? row.key : "<base>");
            EXPECT_EQ(f.type, row.type);
            EXPECT_EQ(f.flags, row.flags);
            EXPECT_EQ(f.offset, row.offset);  // compiled offsetof against the generator's layout
            EXPECT_EQ(f.size, row.size);
            if (row.key) {
                EXPECT_STREQ(f.name, row.key);
            } else {
                EXPECT_EQ(f.name, nullptr);
            }
            EXPECT_EQ(f.reserved0, 0u);
            EXPECT_EQ(f.reserved1, 0u);
            EXPECT_EQ(f.reserved2, 0u);
            EXPECT_EQ(f.reserved3, 0u);
        }
        const zul::FieldDescriptor& end = d.fields[e->rowCount];
        EXPECT_EQ(end.type, 0u);
        EXPECT_EQ(end.flags, zul::field_flags::End);
        EXPECT_EQ(end.name, nullptr);
        EXPECT_EQ(end.offset, 0u);
        EXPECT_EQ(end.size, 0u);
        EXPECT_EQ(end.extension, nullptr);
    }
}

TEST(SchemaTable, RecordsFollowTheLayoutRules) {
    for (const Entry* e : AllEntries()) {
        SCOPED_TRACE(Label(*e));
        const zul::FieldDescriptor* f = Records(*e);
        // Starts below zero so that a first field at offset 0 counts as ascending. A base entry
        // leaves it at -1. The signed 64-bit type holds both this start value and any 32-bit
        // offset without wrapping.
        std::int64_t last = -1;
        for (std::size_t i = 0; !f[i].IsEnd(); ++i) {
            const zul::FieldDescriptor& r = f[i];
            SCOPED_TRACE(r.name ? r.name : "<base>");
            if (r.flags == zul::field_flags::KindBase) {
                EXPECT_EQ(i, 0u) << "a base entry comes first";
                EXPECT_EQ(r.offset, 0u);
                EXPECT_EQ(r.name, nullptr);
            } else {
                EXPECT_GT(std::int64_t{r.offset}, last) << "offsets ascend";
                last = r.offset;
                ASSERT_NE(r.name, nullptr);
            }
            if (r.flags & zul::field_flags::Extension) {
                // The record itself carries no size for a nested structure; the size is in the
                // extension. It can thus be read there even while the slot is still null.
                EXPECT_EQ(r.size, 0u);
                const zul::TypeExtension* ext = r.typeExtension();
                ASSERT_NE(ext, nullptr);
                EXPECT_EQ(ext->kind, 2u);
                EXPECT_EQ(ext->constant2, 2u);
                EXPECT_EQ(ext->flags, r.flags);
                EXPECT_EQ(ext->reserved0, 0u);
                EXPECT_EQ(ext->reserved1, 0u);
                // For a nested structure the type field holds the serid of that structure, which
                // leads back to its table entry. The extension must point at the very slot the
                // entry names, so that filling this one slot reaches each record that uses the
                // type.
                const Entry* nested = FindEntry(r.type);
                ASSERT_NE(nested, nullptr) << "nested type 0x" << std::hex << r.type;
                EXPECT_EQ(ext->slot, nested->slot);
                EXPECT_EQ(ext->size, nested->size);
                // The slot of a host root stays empty until the host registers it, so its content
                // can be compared only for the other structures.
                if (!nested->hostRoot) {
                    EXPECT_EQ(*ext->slot, nested->descriptor);
                }
            } else if (r.flags & zul::field_flags::Container) {
                EXPECT_EQ(r.size, 32u);
            } else if (r.flags == zul::field_flags::KindAnyStruct) {
                EXPECT_EQ(r.type, zul::field_type::AnyStruct);
                EXPECT_EQ(r.size, 24u);
                EXPECT_EQ(r.extension, nullptr);
            } else {
                EXPECT_LT(r.type, zul::field_type::FirstStructure);
                EXPECT_EQ(r.extension, nullptr);
            }
            if ((r.flags & zul::field_flags::Container) && (r.flags & zul::field_flags::Structure) &&
                !(r.flags & zul::field_flags::TypeErased)) {
                EXPECT_NE(FindEntry(r.type), nullptr) << "element structure is described";
            }
            if (r.flags & zul::field_flags::TypeErased) {
                EXPECT_EQ(r.type, zul::field_type::AnyStruct);
            }
        }
    }
}

TEST(SchemaTable, OneTypeExtensionPerNestedTypeAndKind) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, const void*> seen;
    for (const Entry* e : AllEntries()) {
        for (const zul::FieldDescriptor* f = Records(*e); !f->IsEnd(); ++f) {
            if (!(f->flags & zul::field_flags::Extension)) continue;
            // emplace does not replace an existing value, so the iterator yields the extension of
            // the first record seen with this type and flags, and each later record is compared
            // with that pointer. The flags belong to the key because a type may serve both as a
            // base and as a nested member, with an extension for each.
            auto [it, fresh] = seen.emplace(std::make_pair(f->type, f->flags), f->extension);
            EXPECT_EQ(it->second, f->extension) << e->name << " " << (f->name ? f->name : "<base>");
        }
    }
    // Without a single extension record the loop would pass while checking nothing.
    EXPECT_FALSE(seen.empty());
}

TEST(SchemaTable, SlotsHoldTheirDescriptorsAndRegisteringAgainChangesNothing) {
    for (const Entry* e : AllEntries()) {
        SCOPED_TRACE(Label(*e));
        if (e->hostRoot) {
            EXPECT_EQ(*e->slot, nullptr) << "the host registers this root";
        } else {
            EXPECT_EQ(*e->slot, e->descriptor);
        }
    }
    // The slots were found filled above, so these calls are repeats. They must leave the same
    // pointers in place and must not fill the slots of the host roots.
    psc::SchemaTable().registerAll();
    psc::FixtureTable().registerAll();
    for (const Entry* e : AllEntries()) EXPECT_EQ(*e->slot, e->hostRoot ? nullptr : e->descriptor) << e->name;
}

// Checks a default object in two halves: the probes cover the non-zero defaults, and the walk over
// the leaves expects everything they did not touch to be empty.
TEST(SchemaTable, ConstructWithoutSourceGivesTheDefaults) {
    host::CountingAllocator allocator;
    std::size_t probesSeen = 0;
    for (const Entry* e : AllEntries()) {
        SCOPED_TRACE(Label(*e));
        Object object(*e, allocator);
        ASSERT_NE(object.p, nullptr);
        // The generator's non-zero defaults, wherever they lie.
        std::set<std::uint32_t> probed;
        for (std::size_t i = 0; i < e->probeCount; ++i, ++probesSeen) {
            const Probe& probe = e->probes[i];
            const unsigned char* at = Locate(object.p, probe);
            // The member at the top level that this default lives in (a vector for its elements).
            probed.insert(probe.steps[0].offset);
            SCOPED_TRACE(i);
            switch (probe.kind) {
            case ProbeKind::Bool: EXPECT_EQ(Read<std::uint8_t>(at), probe.bits); break;
            case ProbeKind::U8: EXPECT_EQ(Read<std::uint8_t>(at), probe.bits); break;
            case ProbeKind::U16: EXPECT_EQ(Read<std::uint16_t>(at), probe.bits); break;
            case ProbeKind::U32: EXPECT_EQ(Read<std::uint32_t>(at), probe.bits); break;
            case ProbeKind::U64: EXPECT_EQ(Read<std::uint64_t>(at), probe.bits); break;
            // The stored value is sign-extended before the comparison: a default of -1 is read as
            // 0xFFFFFFFF in 32 bits, widens to -1, and must equal the probe's bits taken as a
            // signed 64-bit number.
            case ProbeKind::I32: EXPECT_EQ(std::int64_t{Read<std::int32_t>(at)}, std::int64_t(probe.bits)); break;
            case ProbeKind::I64: EXPECT_EQ(Read<std::int64_t>(at), std::int64_t(probe.bits)); break;
            case ProbeKind::Str8: {
                const auto& s = *reinterpret_cast<const zul::string8_t*>(at);
                EXPECT_EQ(std::string(s.data(), s.size()), probe.text8);
                break;
            }
            case ProbeKind::Str16: {
                const auto& s = *reinterpret_cast<const zul::string16_t*>(at);
                EXPECT_EQ(std::u16string(s.data(), s.size()), probe.text16);
                break;
            }
            case ProbeKind::Count: {
                // The first two words of a vector are its begin and end pointers. Their distance
                // in bytes divided by the element size is the count: 80 bytes of 40-byte elements
                // make 2. The ASSERT below keeps a zero size from becoming a divisor.
                const auto* begin = Read<const unsigned char*>(at);
                const auto* end = Read<const unsigned char*>(at + 8);
                ASSERT_NE(probe.elementSize, 0u);
                EXPECT_EQ(std::uint64_t(end - begin) / probe.elementSize, probe.bits);
                break;
            }
            case ProbeKind::End: ADD_FAILURE() << "end row counted as a probe"; break;
            }
        }
        // Everything else at the top level is zero, false, empty or absent.
        std::vector<Leaf> leaves;
        // Starts from the entry's own descriptor rather than from its slot, so a host root is
        // walked too although its slot is null.
        CollectLeaves(*e->descriptor, 0, "", leaves);
        const auto* bytes = static_cast<const unsigned char*>(object.p);
        for (const Leaf& leaf : leaves) {
            // Leaf offsets and the first step of a probe both count from the start of the object,
            // so they can be compared. Probes into the elements of a vector at offset 40 all
            // record 40, and that vector is then not expected to be empty.
            if (probed.count(leaf.offset)) continue;
            SCOPED_TRACE(leaf.path);
            const zul::FieldDescriptor& r = *leaf.record;
            const unsigned char* at = bytes + leaf.offset;
            if (r.flags & zul::field_flags::Container) {
                EXPECT_EQ(Read<void*>(at), nullptr);
                EXPECT_EQ(Read<void*>(at + 8), nullptr);
                EXPECT_EQ(Read<void*>(at + 16), nullptr);
                EXPECT_EQ(Read<void*>(at + 24), nullptr) << "no allocator";
            } else if (r.type == zul::field_type::String8 || r.type == zul::field_type::String16) {
                // The inline buffer fills the last 16 of the string's 48 bytes and includes the
                // terminator: 15 + 1 characters of one byte, or 7 + 1 of two bytes.
                const std::size_t capacity = r.type == zul::field_type::String8 ? 15 : 7;
                EXPECT_EQ(Read<std::uint64_t>(at + 8), 0u) << "size";
                EXPECT_EQ(Read<std::uint64_t>(at + 16), capacity);
                EXPECT_EQ(Read<void*>(at + 24), nullptr) << "no allocator";
                // An empty string points into its own object, so its correct bytes depend on where
                // the object lies and cannot be compared with a fixed pattern.
                EXPECT_EQ(Read<const unsigned char*>(at), at + 32) << "inline buffer";
            } else {
                for (std::uint64_t b = 0; b < r.size; ++b) EXPECT_EQ(at[b], 0) << "byte " << b;
            }
        }
    }
    EXPECT_GT(probesSeen, 0u);
    EXPECT_EQ(allocator.LiveBlocks(), 0u);
}

TEST(SchemaTable, CreateAsksForTheDescriptorSizeAndGivesNullWithoutStorage) {
    for (const Entry* e : AllEntries()) {
        SCOPED_TRACE(Label(*e));
        // A new allocator for each entry, so that the count below starts at zero. The refused
        // request is counted as well, which is why one is expected.
        host::CountingAllocator allocator;
        allocator.FailAll(true);
        EXPECT_EQ(e->descriptor->operations->Create(nullptr, &allocator), nullptr);
        EXPECT_EQ(allocator.LastAllocBytes(), e->descriptor->size);
        EXPECT_EQ(allocator.AllocCount(), 1u) << "Construct is not called";
    }
}

TEST(SchemaTable, CopyMoveAndDestroyOfFilledObjectsBalanceEveryBlockAndReference) {
    for (const Entry* e : AllEntries()) {
        SCOPED_TRACE(Label(*e));
        auto allocator = host::MakeRef<host::CountingAllocator>();
        const zul::ObjectOperations& ops = *e->descriptor->operations;
        {
            Object source(*e, *allocator);
            // The number selects the contents. Filling two objects with the same number must give
            // equal ones, which the comparisons with fresh rely on; 9 stands for contents that
            // differ from those of 3.
            e->fill(source.p, allocator.get(), 3);
            Object copy(*e, *allocator, source.p);  // Construct with a source
            ASSERT_NE(copy.p, nullptr);
            EXPECT_TRUE(e->same(source.p, copy.p));

            Object assigned(*e, *allocator);
            ops.Copy(source.p, assigned.p);
            EXPECT_TRUE(e->same(source.p, assigned.p));
            // Copying an object onto itself must not release the contents before they have been
            // read.
            ops.Copy(assigned.p, assigned.p);  // onto itself
            EXPECT_TRUE(e->same(source.p, assigned.p));

            Object moved(*e, *allocator);
            e->fill(moved.p, allocator.get(), 9);  // former contents to be given up
            EXPECT_TRUE(ops.Move(assigned.p, moved.p));
            EXPECT_TRUE(e->same(source.p, moved.p));

            // The copies own their storage: they outlive the source unchanged.
            source.release();
            // The source is gone by now, so a new object filled with the same number 3 takes its
            // place in the comparison.
            Object fresh(*e, *allocator);
            e->fill(fresh.p, allocator.get(), 3);
            EXPECT_TRUE(e->same(fresh.p, copy.p));
            EXPECT_TRUE(e->same(fresh.p, moved.p));
        }
        // The inner block has ended, so all the objects are destroyed and anything still counted
        // is a leak. The single reference that remains is the one this test holds.
        EXPECT_EQ(allocator->LiveBlocks(), 0u);
        EXPECT_EQ(allocator->ForeignFrees(), 0u);
        EXPECT_EQ(allocator->RefCount(), 1u) << "every allocator reference is released";
    }
}

TEST(SchemaTable, FailingAllocationsHalfWayLeakNothing) {
    for (const Entry* e : AllEntries()) {
        SCOPED_TRACE(Label(*e));
        auto allocator = host::MakeRef<host::CountingAllocator>();
        const zul::ObjectOperations& ops = *e->descriptor->operations;
        {
            Object source(*e, *allocator);
            e->fill(source.p, allocator.get(), 5);
            const std::size_t live = allocator->LiveBlocks();
            // Lets the k-th allocation of a copy fail, for k = 1, 2, 3 and so on, until a copy
            // finishes before reaching it. If a copy needs 3 blocks, k = 1 refuses the object's
            // own block, 2 and 3 fail inside its construction, and at 4 the copy succeeds and the
            // loop ends.
            for (std::uint64_t k = 1;; ++k) {
                SCOPED_TRACE(k);
                const std::uint64_t before = allocator->AllocCount();
                allocator->FailAllocationNumber(k);
                void* copy = nullptr;
                bool threw = false;
                try {
                    copy = ops.Create(source.p, allocator.get());
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
                // Disarms the failure before anything else is allocated, so that it cannot strike
                // in a later step.
                allocator->FailAllocationNumber(0);
                const bool reachedFailure = allocator->AllocCount() - before >= k;
                if (copy != nullptr) {
                    EXPECT_FALSE(reachedFailure && k == 1);
                    ops.Destroy(copy);
                    allocator->Free(copy);
                }
                // The two kinds of failure are reported differently: a refusal of the object's own
                // block gives null, while one during the construction of its contents throws
                // bad_alloc.
                if (k == 1) {
                    EXPECT_EQ(copy, nullptr) << "the object's own block failed";
                }
                if (k > 1 && reachedFailure) {
                    EXPECT_TRUE(threw);
                }
                // Holds for each outcome. After a throw, Create itself must have given back the
                // object's block and whatever the unfinished copy had acquired, since the caller
                // received no pointer to free.
                EXPECT_EQ(allocator->LiveBlocks(), live);
                if (!reachedFailure) break;  // the copy needed fewer than k blocks
                // Keeps the test from running forever if copies never stop reaching the failure.
                ASSERT_LT(k, 10000u);
            }
            // The same for copy assignment onto a constructed object.
            for (std::uint64_t k = 1;; ++k) {
                SCOPED_TRACE(k);
                // Each round takes a new target, created before the failure is armed, because a
                // failed assignment may leave the old one partly changed. Such a target must still
                // be fit to be destroyed.
                Object target(*e, *allocator);
                const std::size_t withTarget = allocator->LiveBlocks();
                const std::uint64_t before = allocator->AllocCount();
                allocator->FailAllocationNumber(k);
                try {
                    ops.Copy(source.p, target.p);
                } catch (const std::bad_alloc&) {
                }
                allocator->FailAllocationNumber(0);
                const bool reachedFailure = allocator->AllocCount() - before >= k;
                // The target goes before the count is taken, so that only the blocks of the source
                // remain to be compared with live.
                target.release();
                EXPECT_EQ(allocator->LiveBlocks(), live);
                (void)withTarget;
                if (!reachedFailure) break;
                ASSERT_LT(k, 10000u);
            }
        }
        EXPECT_EQ(allocator->LiveBlocks(), 0u);
        EXPECT_EQ(allocator->RefCount(), 1u);
    }
}

// Each Construct must return without touching the null object, and all structures must share one
// report that is given once. A separate report for each structure would make the count grow with
// the table.
TEST(SchemaTable, ConstructOfANullObjectReportsOnceForTheWholeSchema) {
    host::ReportRecorder recorder;
    for (const Entry* e : AllEntries()) e->descriptor->operations->Construct(nullptr, nullptr);
    EXPECT_EQ(recorder.CountOf("obj != nullptr"), 1u);
}

TEST(SchemaTable, HostRootsAreListedApartFromTheLibrarysDescriptors) {
    for (const Group* g : {&psc::SchemaTable(), &psc::FixtureTable()}) {
        const bool fixture = g == &psc::FixtureTable();
        const auto all = fixture ? psc::FixtureDescriptors() : psc::SchemaDescriptors();
        const auto roots = fixture ? psc::FixtureHostRootDescriptors() : psc::SchemaHostRootDescriptors();
        EXPECT_EQ(all.count, g->count);
        std::set<const zul::StructDescriptor*> rootSet(roots.items, roots.items + roots.count);
        std::size_t hostRoots = 0;
        for (std::size_t i = 0; i < g->count; ++i) {
            const Entry& e = g->entries[i];
            // The descriptor list runs parallel to the table: item i belongs to entry i.
            EXPECT_EQ(all.items[i], e.descriptor);
            EXPECT_EQ(rootSet.count(e.descriptor), e.hostRoot ? 1u : 0u) << e.name;
            hostRoots += e.hostRoot;
        }
        // The list may also hold a root's further settings ids: the same layout under another serid.
        std::set<const zul::StructDescriptor*> listed(all.items, all.items + all.count);
        std::size_t aliases = 0;
        for (std::size_t i = 0; i < roots.count; ++i) {
            const zul::StructDescriptor* d = roots.items[i];
            if (listed.count(d)) continue;
            ++aliases;
            // A root missing from the list is accepted only as another id of a listed host root.
            // The two are matched by the address of their field array, so equal but separate
            // arrays would not do.
            const auto twin = std::find_if(g->entries, g->entries + g->count, [&](const Entry& e) {
                return e.hostRoot && e.descriptor->fields == d->fields;
            });
            ASSERT_NE(twin, g->entries + g->count) << std::hex << d->Serid();
            EXPECT_NE(twin->descriptor->Serid(), d->Serid());
            EXPECT_STREQ(twin->descriptor->name, d->name);
            EXPECT_EQ(twin->descriptor->size, d->size);
            EXPECT_EQ(twin->descriptor->operations, d->operations);
        }
        // Each root is either an entry's descriptor or an alias, so 54 host root entries and one
        // alias would need a count of 55. A root listed twice breaks the sum too, which the set
        // above would hide.
        EXPECT_EQ(roots.count, hostRoots + aliases);
    }
}

TEST(SchemaTable, TheAccountTasksShareOneRootUnderTwoSettingsIds) {
    const auto roots = psc::SchemaHostRootDescriptors();
    const zul::StructDescriptor* local = nullptr;
    const zul::StructDescriptor* group = nullptr;
    for (std::size_t i = 0; i < roots.count; ++i) {
        // Looks the two roots up by serid, since their positions in the list are not fixed here.
        // If either is missing, its pointer stays null and the assertions below end the test.
        if (roots.items[i]->Serid() == 0xd132bb71u) local = roots.items[i];
        if (roots.items[i]->Serid() == 0x0c7176d5u) group = roots.items[i];
    }
    ASSERT_NE(local, nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->name, "pex_settings_compatibility__FdeAccountsTask__Settings");
    EXPECT_EQ(group->fields, local->fields);
    EXPECT_EQ(group->size, sizeof(psc::FdeAccountsTask::Settings));
}

TEST(SchemaTable, TheLibraryDescribesEveryStructureAndInstanceOnce) {
    const Group& g = psc::SchemaTable();
    std::size_t described = 0, instances = 0, hostRoots = 0;
    std::set<std::uint32_t> serids;
    for (std::size_t i = 0; i < g.count; ++i) {
        const Entry& e = g.entries[i];
        EXPECT_TRUE(serids.insert(e.serid).second) << std::hex << e.serid << " " << e.name;
        // The host root flag is tested first, so each entry falls into exactly one of the three
        // counts.
        if (e.hostRoot)
            ++hostRoots;
        else if (e.instance)
            ++instances;
        else
            ++described;
    }
    // These totals cover the library's table without the fixture, 507 entries together. Adding or
    // removing a structure, an instance or a host root in the schema means changing the matching
    // number here.
    EXPECT_EQ(described, 276u);  // with the encryption task's two state structures
    EXPECT_EQ(instances, 177u);
    EXPECT_EQ(hostRoots, 54u);
}

}  // namespace
