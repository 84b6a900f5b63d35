/*
 * Builds the compile-time tables through which generic code can read, copy or walk the statistics
 * structures without knowing their C++ types. FieldOf turns a member's type into a type code, kind
 * flags and an extension pointer, Field adds its name, offset and size, and Describe ties a
 * finished field array to a serid, a name and the operations of one structure. Structures with the
 * same layout share a field array and differ only in serid and name. The finished descriptors
 * leave by two routes: LayerDescriptors returns the whole list, and the ElementSlot getters return
 * the descriptor of a vector's entry type. Everything is constant data with static lifetime, so no
 * call has to come first.
 */
#include "product/statistics/statistics_layer.h"

#include <type_traits>

namespace statistics_layer {
namespace {

namespace ff = zul::field_flags;
namespace ft = zul::field_type;
using pex_settings_compatibility::schema_detail::TypedObjectOperations;

// A field record from the member's type; the names are this stand-in's keys.
template <class T>
struct FieldOf;
// The primary FieldOf is declared but not defined, so a member whose type has no specialisation
// here stops the build instead of getting a wrong record. A new member type needs its own
// specialisation first.
template <>
struct FieldOf<std::uint8_t> {
    static constexpr std::uint32_t kType = ft::UInt8, kFlags = ff::KindPrimitive;
    static constexpr const void* Extension() { return nullptr; }
};
// Unsigned 32-bit members are described with the Int32 code. The bits are unchanged, but a reader
// that takes the code as signed would show 4294967295 as -1.
template <>
struct FieldOf<std::uint32_t> {
    static constexpr std::uint32_t kType = ft::Int32, kFlags = ff::KindPrimitive;
    static constexpr const void* Extension() { return nullptr; }
};
// As with the 32-bit case, the unsigned type goes under the Int64 code, and the width of 8 bytes
// comes from sizeof in Field.
template <>
struct FieldOf<std::uint64_t> {
    static constexpr std::uint32_t kType = ft::Int64, kFlags = ff::KindPrimitive;
    static constexpr const void* Extension() { return nullptr; }
};
// Dates have a type code of their own, so a walker can tell them from the plain 64-bit values that
// also take 8 bytes.
template <>
struct FieldOf<zul::datetime_t> {
    static constexpr std::uint32_t kType = ft::DateTime, kFlags = ff::KindPrimitive;
    static constexpr const void* Extension() { return nullptr; }
};
// The 8-bit and 16-bit strings have separate codes although both objects take 48 bytes in these
// layouts, so the code is what tells a reader the character width.
template <>
struct FieldOf<zul::string8_t> {
    static constexpr std::uint32_t kType = ft::String8, kFlags = ff::KindPrimitive;
    static constexpr const void* Extension() { return nullptr; }
};
template <>
struct FieldOf<zul::string16_t> {
    static constexpr std::uint32_t kType = ft::String16, kFlags = ff::KindPrimitive;
    static constexpr const void* Extension() { return nullptr; }
};
// A blob is described as a vector of bytes: the type code names the element, not the container,
// and the accessor in the extension is what gives generic code access to the contents.
template <>
struct FieldOf<zul::blob_t> {
    static constexpr std::uint32_t kType = ft::UInt8, kFlags = ff::KindPrimitiveVector;
    static constexpr const void* Extension() { return &zul::meta::kContainerAccessor<std::uint8_t>; }
};
// For a vector of structures the type code is the entry's serid, read from E::eIID, so an entry
// type must declare eIID. The same serid constant must be given to Describe for that entry, or the
// field would name a structure other than the one its descriptor describes.
template <class E>
struct FieldOf<zul::types::vector_t<E>> {
    static constexpr std::uint32_t kType = E::eIID, kFlags = ff::KindStructVector;
    static constexpr const void* Extension() { return &zul::meta::kContainerAccessor<E>; }
};

// An address is embedded by value, not pointed to. Its serid and extension come from the schema's
// own traits, so its fields are not listed again here.
template <>
struct FieldOf<pex_settings_compatibility::IpAddress> {
    using Traits = pex_settings_compatibility::SchemaTraits<pex_settings_compatibility::IpAddress>;
    static constexpr std::uint32_t kType = Traits::kSerid, kFlags = ff::KindNested;
    static constexpr const void* Extension() { return &Traits::kNestedExtension; }
};

// The unnamed member pointer only lets the compiler deduce T, so the record cannot disagree with
// the declared member type. The offset comes separately because a member pointer does not yield it
// in a constant expression. For value24 of ScanStatistics the result is the name "value24", type
// Int32, offset 24 and size 4.
template <class S, class T>
constexpr zul::FieldDescriptor Field(const char* name, T S::*, std::size_t offset) {
    // A nested structure's size is in its extension.
    constexpr std::uint64_t size = (FieldOf<T>::kFlags & ff::Extension) ? 0 : sizeof(T);
    // The initialiser is positional, so its order must follow the members of zul::FieldDescriptor.
    // The cast is explicit because brace initialisation rejects an implicit narrowing of a
    // function parameter.
    return zul::FieldDescriptor{
        FieldOf<T>::kType,       0, name, FieldOf<T>::kFlags, static_cast<std::uint32_t>(offset), size, 0, 0,
        FieldOf<T>::Extension(), 0};
}

// The field's name is the member's spelling, so renaming a member in the header also renames the
// field that readers of the descriptor see.
#define LAYER_FIELD(S, M) Field(#M, &S::M, offsetof(S, M))
// The header's four members inside a structure that begins with it.
#define LAYER_HEADER(S)                                                                   \
    Field("value0", &Header::value0, offsetof(S, header) + offsetof(Header, value0)),     \
        Field("value4", &Header::value4, offsetof(S, header) + offsetof(Header, value4)), \
        Field("time8", &Header::time8, offsetof(S, header) + offsetof(Header, time8)),    \
        Field("time16", &Header::time16, offsetof(S, header) + offsetof(Header, time16))

// Describe receives a field array as a bare pointer and stores no count, so kEndField is what
// marks the end. An array without it would be read past its last record.
constexpr zul::FieldDescriptor kHeaderFields[] = {LAYER_FIELD(Header, value0), LAYER_FIELD(Header, value4),
                                                  LAYER_FIELD(Header, time8), LAYER_FIELD(Header, time16),
                                                  zul::kEndField};
// The header's fields are listed flat, beside the structure's own, not as a nested structure:
// time16 gets 0 + 16 = 16. Bytes 52 to 55, the padding before text56, appear in no record.
constexpr zul::FieldDescriptor kScanFields[] = {
    LAYER_HEADER(ScanStatistics),         LAYER_FIELD(ScanStatistics, value24),
    LAYER_FIELD(ScanStatistics, value28), LAYER_FIELD(ScanStatistics, value32),
    LAYER_FIELD(ScanStatistics, value36), LAYER_FIELD(ScanStatistics, value40),
    LAYER_FIELD(ScanStatistics, value44), LAYER_FIELD(ScanStatistics, value48),
    LAYER_FIELD(ScanStatistics, text56),  zul::kEndField};
constexpr zul::FieldDescriptor kUpdaterFields[] = {
    LAYER_HEADER(UpdaterStatistics),         LAYER_FIELD(UpdaterStatistics, value24),
    LAYER_FIELD(UpdaterStatistics, value28), LAYER_FIELD(UpdaterStatistics, text32),
    LAYER_FIELD(UpdaterStatistics, text80),  zul::kEndField};
// Both values are listed for each serid that uses this array, including a kind that fills only one
// of them; the other then reads as its default of 0.
constexpr zul::FieldDescriptor kTwoValueFields[] = {LAYER_HEADER(TwoValueStatistics),
                                                    LAYER_FIELD(TwoValueStatistics, value24),
                                                    LAYER_FIELD(TwoValueStatistics, value28), zul::kEndField};
constexpr zul::FieldDescriptor kLogInspectorFields[] = {LAYER_HEADER(LogInspectorStatistics),
                                                        LAYER_FIELD(LogInspectorStatistics, value24),
                                                        LAYER_FIELD(LogInspectorStatistics, value32), zul::kEndField};
// The presence byte and the value are two independent fields. The descriptor does not link them,
// so a reader has to check present28 before it uses value32.
constexpr zul::FieldDescriptor kIdsFields[] = {LAYER_HEADER(IdsStatistics), LAYER_FIELD(IdsStatistics, value24),
                                               LAYER_FIELD(IdsStatistics, present28),
                                               LAYER_FIELD(IdsStatistics, value32), zul::kEndField};
constexpr zul::FieldDescriptor kFourValueFields[] = {
    LAYER_HEADER(FourValueStatistics),         LAYER_FIELD(FourValueStatistics, value24),
    LAYER_FIELD(FourValueStatistics, value28), LAYER_FIELD(FourValueStatistics, value32),
    LAYER_FIELD(FourValueStatistics, value36), zul::kEndField};
// The unused header is left out on purpose of the field list, so a walker sees only text24. The
// structure's size in the descriptor still counts those 24 bytes.
constexpr zul::FieldDescriptor kModifyInstallationFields[] = {LAYER_FIELD(ModifyInstallationStatistics, text24),
                                                              zul::kEndField};
constexpr zul::FieldDescriptor kRunProgramFields[] = {LAYER_HEADER(RunProgramStatistics),
                                                      LAYER_FIELD(RunProgramStatistics, value24),
                                                      LAYER_FIELD(RunProgramStatistics, text32),
                                                      LAYER_FIELD(RunProgramStatistics, text80),
                                                      LAYER_FIELD(RunProgramStatistics, value128),
                                                      LAYER_FIELD(RunProgramStatistics, value129),
                                                      LAYER_FIELD(RunProgramStatistics, base64Text136),
                                                      LAYER_FIELD(RunProgramStatistics, base64Text184),
                                                      zul::kEndField};
// Entries carry no header, so the list starts directly with the member at offset 0. The two
// digests are byte vectors here, not strings.
constexpr zul::FieldDescriptor kQuarantineEntryFields[] = {
    LAYER_FIELD(QuarantineFileEntry, text0),    LAYER_FIELD(QuarantineFileEntry, md5),
    LAYER_FIELD(QuarantineFileEntry, sha256),   LAYER_FIELD(QuarantineFileEntry, value112),
    LAYER_FIELD(QuarantineFileEntry, value120), zul::kEndField};
// The files field has the entry's serid as its type, and the entry's own fields are reached
// through its descriptor rather than being repeated in this array.
constexpr zul::FieldDescriptor kQuarantineFields[] = {LAYER_HEADER(QuarantineFileStatistics),
                                                      LAYER_FIELD(QuarantineFileStatistics, files), zul::kEndField};
constexpr zul::FieldDescriptor kFdeDiskFields[] = {
    LAYER_FIELD(FdeDiskEntry, text0),    LAYER_FIELD(FdeDiskEntry, text48),   LAYER_FIELD(FdeDiskEntry, value96),
    LAYER_FIELD(FdeDiskEntry, value100), LAYER_FIELD(FdeDiskEntry, value104), zul::kEndField};
constexpr zul::FieldDescriptor kFdeDeviceFields[] = {
    LAYER_FIELD(FdeDeviceEntry, text0),    LAYER_FIELD(FdeDeviceEntry, text48),   LAYER_FIELD(FdeDeviceEntry, text96),
    LAYER_FIELD(FdeDeviceEntry, value144), LAYER_FIELD(FdeDeviceEntry, value148), zul::kEndField};
// Both disk lists have the same element type, so they differ only in name and offset, and one
// entry descriptor serves the two.
constexpr zul::FieldDescriptor kFdeFields[] = {LAYER_FIELD(FdeStatistics, disks0), LAYER_FIELD(FdeStatistics, disks32),
                                               LAYER_FIELD(FdeStatistics, devices64), zul::kEndField};
constexpr zul::FieldDescriptor kFleEntryFields[] = {
    LAYER_FIELD(FleEntry, text0),    LAYER_FIELD(FleEntry, text48),       LAYER_FIELD(FleEntry, value96),
    LAYER_FIELD(FleEntry, value100), LAYER_FIELD(FleEntry, timeOfDay104), LAYER_FIELD(FleEntry, timeOfDay112),
    LAYER_FIELD(FleEntry, value120), LAYER_FIELD(FleEntry, value124),     zul::kEndField};
constexpr zul::FieldDescriptor kFleFields[] = {LAYER_FIELD(FleStatistics, files0), zul::kEndField};
// The two addresses are nested fields with size 0 in their records. Their real extent shows in the
// offsets: 8 + 80 = 88 for the second address and 88 + 80 = 168 for the value after it.
constexpr zul::FieldDescriptor kFirewallConnectionFields[] = {
    LAYER_FIELD(FirewallConnection, value0),   LAYER_FIELD(FirewallConnection, value1),
    LAYER_FIELD(FirewallConnection, value2),   LAYER_FIELD(FirewallConnection, value4),
    LAYER_FIELD(FirewallConnection, address8), LAYER_FIELD(FirewallConnection, address88),
    LAYER_FIELD(FirewallConnection, value168), LAYER_FIELD(FirewallConnection, value176),
    LAYER_FIELD(FirewallConnection, value184), zul::kEndField};
// The two connection lists again share one element type. Together with the entries of
// FirewallStatistics this gives two levels of vectors for a walker to follow.
constexpr zul::FieldDescriptor kFirewallEntryFields[] = {
    LAYER_FIELD(FirewallEntry, value0),        LAYER_FIELD(FirewallEntry, value8),
    LAYER_FIELD(FirewallEntry, text16),        LAYER_FIELD(FirewallEntry, connections64),
    LAYER_FIELD(FirewallEntry, connections96), zul::kEndField};
constexpr zul::FieldDescriptor kFirewallFields[] = {LAYER_HEADER(FirewallStatistics),
                                                    LAYER_FIELD(FirewallStatistics, entries24), zul::kEndField};

#undef LAYER_HEADER
#undef LAYER_FIELD

// One operations object exists for each structure type, with static storage, so a descriptor can
// hold its address as a constant. Descriptors of the same type, such as kOds and kOas, point to
// the same object.
template <class T>
inline constexpr TypedObjectOperations<T> kOperations{};

// T supplies the size and the operations, while the field array is passed separately. The compiler
// does not check that the two belong together, so an array for another structure would compile and
// give wrong offsets. Describe<ScanStatistics> records a size of 104.
template <class T>
constexpr zul::StructDescriptor Describe(std::uint32_t serid, const char* name, const zul::FieldDescriptor* fields) {
    return zul::StructDescriptor{serid, name, sizeof(T), fields, &kOperations<T>};
}

}  // namespace

namespace descriptors {
constexpr zul::StructDescriptor kHeaderOnly =
    Describe<Header>(serid::kHeaderOnly, "statistics::TaskStatistics", kHeaderFields);
// This descriptor and the next two share type, fields and operations. Only the serid and the name
// tell them apart, so the structure's type alone does not identify the kind, and a change to
// ScanStatistics or kScanFields reaches all three.
constexpr zul::StructDescriptor kOds = Describe<ScanStatistics>(serid::kOds, "statistics::OdsStatistics", kScanFields);
constexpr zul::StructDescriptor kOas = Describe<ScanStatistics>(serid::kOas, "statistics::OasStatistics", kScanFields);
constexpr zul::StructDescriptor kInventory =
    Describe<ScanStatistics>(serid::kInventory, "statistics::InventoryStatistics", kScanFields);
constexpr zul::StructDescriptor kUpdater =
    Describe<UpdaterStatistics>(serid::kUpdater, "statistics::UpdaterStatistics", kUpdaterFields);
// Shares its layout with kDeleteFile below, so a member added for one kind would also appear in
// the other.
constexpr zul::StructDescriptor kIntegrityCheck =
    Describe<TwoValueStatistics>(serid::kIntegrityCheck, "statistics::IntegrityCheckStatistics", kTwoValueFields);
constexpr zul::StructDescriptor kDeleteFile =
    Describe<TwoValueStatistics>(serid::kDeleteFile, "statistics::DeleteFileStatistics", kTwoValueFields);
constexpr zul::StructDescriptor kLogInspector =
    Describe<LogInspectorStatistics>(serid::kLogInspector, "statistics::LogInspectorStatistics", kLogInspectorFields);
constexpr zul::StructDescriptor kIds = Describe<IdsStatistics>(serid::kIds, "statistics::IdsStatistics", kIdsFields);
// Device control and application control use one field array in the same way, told apart by serid.
constexpr zul::StructDescriptor kDeviceControl =
    Describe<FourValueStatistics>(serid::kDeviceControl, "statistics::DeviceControlStatistics", kFourValueFields);
constexpr zul::StructDescriptor kAppControl =
    Describe<FourValueStatistics>(serid::kAppControl, "statistics::AppControlStatistics", kFourValueFields);
constexpr zul::StructDescriptor kModifyInstallation = Describe<ModifyInstallationStatistics>(
    serid::kModifyInstallation, "statistics::ModifyInstallationStatistics", kModifyInstallationFields);
constexpr zul::StructDescriptor kRunProgram =
    Describe<RunProgramStatistics>(serid::kRunProgram, "statistics::RunProgramStatistics", kRunProgramFields);
// The serid here has to stay equal to QuarantineFileEntry::eIID, since the files vector names its
// element by that value. The other entry descriptors follow the same rule.
constexpr zul::StructDescriptor kQuarantineEntry = Describe<QuarantineFileEntry>(
    serid::kQuarantineFileEntry, "statistics::QuarantineFileEntry", kQuarantineEntryFields);
constexpr zul::StructDescriptor kQuarantineFile = Describe<QuarantineFileStatistics>(
    serid::kQuarantineFile, "statistics::QuarantineFileStatistics", kQuarantineFields);
constexpr zul::StructDescriptor kFdeDisk =
    Describe<FdeDiskEntry>(serid::kFdeDiskEntry, "statistics::FdeDiskEntry", kFdeDiskFields);
constexpr zul::StructDescriptor kFdeDevice =
    Describe<FdeDeviceEntry>(serid::kFdeDeviceEntry, "statistics::FdeDeviceEntry", kFdeDeviceFields);
constexpr zul::StructDescriptor kFde = Describe<FdeStatistics>(serid::kFde, "statistics::FdeStatistics", kFdeFields);
constexpr zul::StructDescriptor kFleEntry =
    Describe<FleEntry>(serid::kFleEntry, "statistics::FleEntry", kFleEntryFields);
constexpr zul::StructDescriptor kFle = Describe<FleStatistics>(serid::kFle, "statistics::FleStatistics", kFleFields);
constexpr zul::StructDescriptor kFirewallConnection = Describe<FirewallConnection>(
    serid::kFirewallConnection, "statistics::FirewallConnection", kFirewallConnectionFields);
constexpr zul::StructDescriptor kFirewallEntry =
    Describe<FirewallEntry>(serid::kFirewallEntry, "statistics::FirewallEntry", kFirewallEntryFields);
constexpr zul::StructDescriptor kFirewall =
    Describe<FirewallStatistics>(serid::kFirewall, "statistics::FirewallStatistics", kFirewallFields);

// A new descriptor must be added here as well, or LayerDescriptors will not return it. Entry
// descriptors stand before the structures that contain them: the connection first, then the
// firewall entry, then the firewall statistics.
constexpr const zul::StructDescriptor* kAll[] = {&kHeaderOnly,
                                                 &kOds,
                                                 &kOas,
                                                 &kInventory,
                                                 &kUpdater,
                                                 &kIntegrityCheck,
                                                 &kDeleteFile,
                                                 &kLogInspector,
                                                 &kIds,
                                                 &kDeviceControl,
                                                 &kAppControl,
                                                 &kModifyInstallation,
                                                 &kRunProgram,
                                                 &kQuarantineEntry,
                                                 &kQuarantineFile,
                                                 &kFdeDisk,
                                                 &kFdeDevice,
                                                 &kFde,
                                                 &kFleEntry,
                                                 &kFle,
                                                 &kFirewallConnection,
                                                 &kFirewallEntry,
                                                 &kFirewall};

// The getters below return references, so each slot must be an object with static storage and not
// a temporary. constinit makes the build fail if a slot would need initialising at run time, so
// code that runs during static initialisation already finds it filled.
constinit const zul::DescriptorSlot kQuarantineEntrySlot = &kQuarantineEntry;
constinit const zul::DescriptorSlot kFdeDiskSlot = &kFdeDisk;
constinit const zul::DescriptorSlot kFdeDeviceSlot = &kFdeDevice;
constinit const zul::DescriptorSlot kFleEntrySlot = &kFleEntry;
constinit const zul::DescriptorSlot kFirewallEntrySlot = &kFirewallEntry;
constinit const zul::DescriptorSlot kFirewallConnectionSlot = &kFirewallConnection;
}  // namespace descriptors

// Returns a view of the constant array without copying it. The count comes from the array itself,
// so it follows when kAll grows.
DescriptorList LayerDescriptors() { return {descriptors::kAll, std::size(descriptors::kAll)}; }

}  // namespace statistics_layer

// The getters stand outside the statistics_layer namespace because they define members of
// specialisations that belong to zul::meta. Each one has to return the slot of its own entry type;
// a mix-up would still compile, because the slots all have the same type.
const zul::DescriptorSlot& zul::meta::ElementSlot<statistics_layer::QuarantineFileEntry>::Get() noexcept {
    return statistics_layer::descriptors::kQuarantineEntrySlot;
}
// Serves both disk lists of FdeStatistics, since the lookup is by element type and not by field.
const zul::DescriptorSlot& zul::meta::ElementSlot<statistics_layer::FdeDiskEntry>::Get() noexcept {
    return statistics_layer::descriptors::kFdeDiskSlot;
}
const zul::DescriptorSlot& zul::meta::ElementSlot<statistics_layer::FdeDeviceEntry>::Get() noexcept {
    return statistics_layer::descriptors::kFdeDeviceSlot;
}
const zul::DescriptorSlot& zul::meta::ElementSlot<statistics_layer::FleEntry>::Get() noexcept {
    return statistics_layer::descriptors::kFleEntrySlot;
}
const zul::DescriptorSlot& zul::meta::ElementSlot<statistics_layer::FirewallEntry>::Get() noexcept {
    return statistics_layer::descriptors::kFirewallEntrySlot;
}
// Serves both connection lists of a firewall entry, the innermost level of the firewall
// statistics.
const zul::DescriptorSlot& zul::meta::ElementSlot<statistics_layer::FirewallConnection>::Get() noexcept {
    return statistics_layer::descriptors::kFirewallConnectionSlot;
}
