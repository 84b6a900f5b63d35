/*
 * Defines plain data structures whose memory layout is fixed, one for each shape of task
 * statistics. Most embed Header as their first member and place their own values from offset 24.
 * Kinds with lists hold vectors of entry structures, and an entry names its serid in eIID so that
 * a vector's field can refer to it. The static assertions pin sizes and offsets, so a change that
 * moves a checked member stops the build. LayerDescriptors gives access to the matching
 * descriptors, and the ElementSlot specialisations at the end lead from an entry type to its
 * descriptor.
 */
#pragma once
// The layer structures of task statistics: the zul structures that consoles and the web API see,
// described by the host (the library registers none of these descriptors). A build without the
// host lays them out byte for byte as the host does; the conversions know only these offsets.
// Members are named by their byte offsets.
#include <cstddef>
#include <cstdint>

#include "meta/container_accessor.h"
#include "meta/descriptors.h"
#include "schema/gen/schema/ip_address.h"
#include "schema/typed_operations.h"
#include "zul/datetime.h"
#include "zul/types/basic_string.h"
#include "zul/types/vector.h"

namespace statistics_layer {

// Serids of the layer structures.
namespace serid {
// A serid identifies a structure independently of its C++ type, which is why several of them can
// share one layout. Each value has to be unique in this list.
inline constexpr std::uint32_t kHeaderOnly = 0x1c5dbc9bu;
inline constexpr std::uint32_t kOds = 0x86c95488u;
inline constexpr std::uint32_t kOas = 0x147c8527u;
inline constexpr std::uint32_t kInventory = 0x880e0c8du;
inline constexpr std::uint32_t kUpdater = 0x4907b9c4u;
inline constexpr std::uint32_t kIntegrityCheck = 0x582e90bcu;
inline constexpr std::uint32_t kFde = 0x6e8e07dau;
inline constexpr std::uint32_t kFle = 0xa31a9afcu;
inline constexpr std::uint32_t kRunProgram = 0x16a52ca1u;
inline constexpr std::uint32_t kQuarantineFile = 0x92a500cbu;
inline constexpr std::uint32_t kDeleteFile = 0x8137b2aau;
inline constexpr std::uint32_t kModifyInstallation = 0x6341e174u;
inline constexpr std::uint32_t kLogInspector = 0x33f2043fu;
inline constexpr std::uint32_t kIds = 0x343cb34du;
inline constexpr std::uint32_t kDeviceControl = 0xd0cbe5ccu;
inline constexpr std::uint32_t kAppControl = 0x0940b11bu;
inline constexpr std::uint32_t kFirewall = 0xebc65390u;
// The entries of the vectors; this stand-in's ids.
inline constexpr std::uint32_t kQuarantineFileEntry = 0x92a500ccu;
// Entry ids count up from the structure that holds them: kFde ends in da, its disks in db and its
// devices in dc. A new entry type must not run into an id already taken.
inline constexpr std::uint32_t kFdeDiskEntry = 0x6e8e07dbu;
inline constexpr std::uint32_t kFdeDeviceEntry = 0x6e8e07dcu;
inline constexpr std::uint32_t kFleEntry = 0xa31a9afdu;
inline constexpr std::uint32_t kFirewallEntry = 0xebc65391u;
inline constexpr std::uint32_t kFirewallConnection = 0xebc65392u;
}  // namespace serid

// The common header that most kinds begin with.
struct Header {
    // Two 4-byte values fill the first 8 bytes, so both dates fall on 8-byte boundaries without
    // padding, and the header takes exactly 24 bytes.
    std::uint32_t value0 = 0;
    std::uint32_t value4 = 0;
    zul::datetime_t time8;
    zul::datetime_t time16;
};

// Used for on-demand, on-access and inventory kinds alike, so the type does not say which one an
// object holds; the serid of the descriptor does.
struct ScanStatistics {
    Header header;
    std::uint32_t value24 = 0;
    std::uint32_t value28 = 0;
    std::uint32_t value32 = 0;
    std::uint32_t value36 = 0;
    std::uint32_t value40 = 0;
    std::uint32_t value44 = 0;
    std::uint32_t value48 = 0;
    // value48 ends at 52, and alignment moves the string to 56. With its 48 bytes the structure
    // ends at 104.
    zul::string16_t text56;
};

// The two strings follow each other directly: 32 + 48 = 80, and 80 + 48 = 128, the whole size.
struct UpdaterStatistics {
    Header header;
    std::uint32_t value24 = 0;
    std::uint32_t value28 = 0;
    zul::string16_t text32;
    zul::string16_t text80;
};

// The header and two counters (integrity check), or one (delete file).
struct TwoValueStatistics {
    Header header;
    std::uint32_t value24 = 0;
    // Described for both serids, so where a kind does not fill it, readers still see the field
    // with the value 0.
    std::uint32_t value28 = 0;
};

struct LogInspectorStatistics {
    Header header;
    std::uint32_t value24 = 0;
    // Needs 8-byte alignment, so bytes 28 to 31 before it are padding, unlike in
    // TwoValueStatistics, where a counter stands there.
    std::uint64_t value32 = 0;
};

// A counter and an optional 64-bit value: whether it is present at 28, the value at 32.
struct IdsStatistics {
    Header header;
    std::uint32_t value24 = 0;
    // A value of 0 and an absent value look the same in value32; only this byte tells them apart,
    // so both must be set together.
    std::uint8_t present28 = 0;
    std::uint64_t value32 = 0;
};

// Device control and application control.
struct FourValueStatistics {
    Header header;
    std::uint32_t value24 = 0;
    std::uint32_t value28 = 0;
    std::uint32_t value32 = 0;
    std::uint32_t value36 = 0;
};

// No header is filled: the first 24 bytes stay zero.
struct ModifyInstallationStatistics {
    // Kept only to hold text24 at offset 24. Removing it would move the string to 0 and break the
    // size of 72; the field table does not list it.
    Header unused0;
    zul::string16_t text24;
};

// Its strings are 8-bit, unlike the 16-bit ones of the scan and updater structures. The two single
// bytes at 128 and 129 are followed by padding up to 136, where the next string begins.
struct RunProgramStatistics {
    Header header;
    std::uint32_t value24 = 0;
    zul::string8_t text32;
    zul::string8_t text80;
    std::uint8_t value128 = 0;
    std::uint8_t value129 = 0;
    zul::string8_t base64Text136;
    zul::string8_t base64Text184;
};

struct QuarantineFileEntry {
    // Being static, eIID takes no room in the object, so text0 still lies at offset 0. FieldOf
    // reads it as the type code of a vector of these entries.
    static constexpr std::uint32_t eIID = serid::kQuarantineFileEntry;
    zul::string8_t text0;
    // Each blob object takes 32 bytes whatever the length of its content, which gives the offsets
    // 48, 80 and 112.
    zul::blob_t md5;
    zul::blob_t sha256;
    std::uint64_t value112 = 0;
    std::uint32_t value120 = 0;
};

struct QuarantineFileStatistics {
    Header header;
    zul::types::vector_t<QuarantineFileEntry> files;
};

// The last member is a single byte at 104, and tail padding brings the entry to 112. That padded
// size is the distance between neighbouring entries in contiguous storage.
struct FdeDiskEntry {
    static constexpr std::uint32_t eIID = serid::kFdeDiskEntry;
    zul::string16_t text0;
    zul::string16_t text48;
    std::uint32_t value96 = 0;
    std::uint32_t value100 = 0;
    std::uint8_t value104 = 0;
};

// Three strings of 48 bytes put value144 at 3 * 48 = 144. The byte at 148 and its padding end the
// entry at 152.
struct FdeDeviceEntry {
    static constexpr std::uint32_t eIID = serid::kFdeDeviceEntry;
    zul::string16_t text0;
    zul::string16_t text48;
    zul::string16_t text96;
    std::uint32_t value144 = 0;
    std::uint8_t value148 = 0;
};

// No header.
struct FdeStatistics {
    // A vector object takes 32 bytes however many entries it holds, hence the offsets 0, 32 and 64
    // and the fixed size of 96.
    zul::types::vector_t<FdeDiskEntry> disks0;
    zul::types::vector_t<FdeDiskEntry> disks32;
    zul::types::vector_t<FdeDeviceEntry> devices64;
};

struct FleEntry {
    static constexpr std::uint32_t eIID = serid::kFleEntry;
    zul::string16_t text0;
    zul::string16_t text48;
    std::uint32_t value96 = 0;
    std::uint32_t value100 = 0;
    // Both times are plain 64-bit numbers and not zul::datetime_t, so they are described as Int64
    // and not as dates.
    std::uint64_t timeOfDay104 = 0;
    std::uint64_t timeOfDay112 = 0;
    std::uint32_t value120 = 0;
    std::uint32_t value124 = 0;
};

// No header.
struct FleStatistics {
    zul::types::vector_t<FleEntry> files0;
};

// A connection of the firewall statistics between two addresses.
struct FirewallConnection {
    static constexpr std::uint32_t eIID = serid::kFirewallConnection;
    std::uint8_t value0 = 0;
    std::uint8_t value1 = 0;
    // One byte of padding follows, because value4 must start on a 4-byte boundary.
    std::uint8_t value2 = 0;
    std::uint32_t value4 = 0;
    // Addresses are embedded whole, so the size of the schema's IpAddress, 80 bytes, decides every
    // offset after them.
    pex_settings_compatibility::IpAddress address8;
    pex_settings_compatibility::IpAddress address88;
    std::uint64_t value168 = 0;
    std::uint64_t value176 = 0;
    std::uint64_t value184 = 0;
};

// The string at 16 ends at 64, and the two vectors follow at 64 and 96, for a size of 128.
struct FirewallEntry {
    static constexpr std::uint32_t eIID = serid::kFirewallEntry;
    std::uint32_t value0 = 0;
    std::uint64_t value8 = 0;
    zul::string16_t text16;
    zul::types::vector_t<FirewallConnection> connections64;
    zul::types::vector_t<FirewallConnection> connections96;
};

// The top of a three-level tree: the statistics hold entries, and each entry holds two lists of
// connections.
struct FirewallStatistics {
    Header header;
    zul::types::vector_t<FirewallEntry> entries24;
};

// The layouts the host fixes.
static_assert(sizeof(Header) == 24 && offsetof(Header, time8) == 8 && offsetof(Header, time16) == 16);
// Checking the ends is enough for the values between them: from 24 to 48 there is room for exactly
// six 4-byte members, so none of them can move unnoticed.
static_assert(sizeof(ScanStatistics) == 104 && offsetof(ScanStatistics, value24) == 24 &&
              offsetof(ScanStatistics, value48) == 48 && offsetof(ScanStatistics, text56) == 56);
static_assert(sizeof(UpdaterStatistics) == 128 && offsetof(UpdaterStatistics, text32) == 32 &&
              offsetof(UpdaterStatistics, text80) == 80);
static_assert(sizeof(TwoValueStatistics) == 32 && offsetof(TwoValueStatistics, value28) == 28);
static_assert(sizeof(LogInspectorStatistics) == 40 && offsetof(LogInspectorStatistics, value32) == 32);
static_assert(sizeof(IdsStatistics) == 40 && offsetof(IdsStatistics, present28) == 28 &&
              offsetof(IdsStatistics, value32) == 32);
static_assert(sizeof(FourValueStatistics) == 40 && offsetof(FourValueStatistics, value36) == 36);
static_assert(sizeof(ModifyInstallationStatistics) == 72 && offsetof(ModifyInstallationStatistics, text24) == 24);
static_assert(sizeof(RunProgramStatistics) == 232 && offsetof(RunProgramStatistics, text32) == 32 &&
              offsetof(RunProgramStatistics, text80) == 80 && offsetof(RunProgramStatistics, value128) == 128 &&
              offsetof(RunProgramStatistics, value129) == 129 && offsetof(RunProgramStatistics, base64Text136) == 136 &&
              offsetof(RunProgramStatistics, base64Text184) == 184);
static_assert(sizeof(QuarantineFileEntry) == 128 && offsetof(QuarantineFileEntry, md5) == 48 &&
              offsetof(QuarantineFileEntry, sha256) == 80 && offsetof(QuarantineFileEntry, value112) == 112 &&
              offsetof(QuarantineFileEntry, value120) == 120);
static_assert(sizeof(QuarantineFileStatistics) == 56 && offsetof(QuarantineFileStatistics, files) == 24);
static_assert(sizeof(FdeDiskEntry) == 112 && offsetof(FdeDiskEntry, text48) == 48 &&
              offsetof(FdeDiskEntry, value96) == 96 && offsetof(FdeDiskEntry, value100) == 100 &&
              offsetof(FdeDiskEntry, value104) == 104);
static_assert(sizeof(FdeDeviceEntry) == 152 && offsetof(FdeDeviceEntry, text96) == 96 &&
              offsetof(FdeDeviceEntry, value144) == 144 && offsetof(FdeDeviceEntry, value148) == 148);
static_assert(sizeof(FdeStatistics) == 96 && offsetof(FdeStatistics, disks32) == 32 &&
              offsetof(FdeStatistics, devices64) == 64);
static_assert(sizeof(FleEntry) == 128 && offsetof(FleEntry, value96) == 96 && offsetof(FleEntry, timeOfDay104) == 104 &&
              offsetof(FleEntry, timeOfDay112) == 112 && offsetof(FleEntry, value120) == 120 &&
              offsetof(FleEntry, value124) == 124);
static_assert(sizeof(FleStatistics) == 32);
// IpAddress comes from the compatible schema and can change without an edit here. This check
// reports such a change directly, before the offsets in FirewallConnection fail.
static_assert(sizeof(pex_settings_compatibility::IpAddress) == 80);
// The zoneIPv6 check also looks inside the nested address: 88 + 32 = 120, so that member has to
// stay at offset 32 of IpAddress.
static_assert(sizeof(FirewallConnection) == 192 && offsetof(FirewallConnection, value1) == 1 &&
              offsetof(FirewallConnection, value2) == 2 && offsetof(FirewallConnection, value4) == 4 &&
              offsetof(FirewallConnection, address8) == 8 && offsetof(FirewallConnection, address88) == 88 &&
              offsetof(FirewallConnection, address88) + offsetof(pex_settings_compatibility::IpAddress, zoneIPv6) ==
                  120 &&
              offsetof(FirewallConnection, value168) == 168 && offsetof(FirewallConnection, value176) == 176 &&
              offsetof(FirewallConnection, value184) == 184);
static_assert(sizeof(FirewallEntry) == 128 && offsetof(FirewallEntry, value8) == 8 &&
              offsetof(FirewallEntry, text16) == 16 && offsetof(FirewallEntry, connections64) == 64 &&
              offsetof(FirewallEntry, connections96) == 96);
static_assert(sizeof(FirewallStatistics) == 56 && offsetof(FirewallStatistics, entries24) == 24);

// The descriptors the host stand-in registers, every layer structure and entry type once per
// serid (the scan layout serves three serids, the two-value and four-value layouts two each).
// The firewall connections' addresses are described by the compatible schema's IpAddress.
struct DescriptorList {
    // Points to a constant array with static lifetime that the caller does not own and must not
    // free; valid indexes run from 0 to count - 1.
    const zul::StructDescriptor* const* items;
    std::size_t count;
};
DescriptorList LayerDescriptors();

}  // namespace statistics_layer

// The vectors' element descriptors, for walkers that know the structures only by descriptor.
template <>
struct zul::meta::ElementSlot<statistics_layer::QuarantineFileEntry> {
    // The specialisation is declared in the header because it must be visible before the first use
    // that would otherwise instantiate the primary template. The definition, which needs the
    // descriptors, can then stay in the source file.
    static const zul::DescriptorSlot& Get() noexcept;
};
template <>
struct zul::meta::ElementSlot<statistics_layer::FdeDiskEntry> {
    static const zul::DescriptorSlot& Get() noexcept;
};
template <>
struct zul::meta::ElementSlot<statistics_layer::FdeDeviceEntry> {
    static const zul::DescriptorSlot& Get() noexcept;
};
template <>
struct zul::meta::ElementSlot<statistics_layer::FleEntry> {
    static const zul::DescriptorSlot& Get() noexcept;
};
template <>
struct zul::meta::ElementSlot<statistics_layer::FirewallEntry> {
    static const zul::DescriptorSlot& Get() noexcept;
};
// A new entry type needs the same three parts as this one: an eIID, a descriptor with that serid,
// and a specialisation whose getter returns its slot.
template <>
struct zul::meta::ElementSlot<statistics_layer::FirewallConnection> {
    static const zul::DescriptorSlot& Get() noexcept;
};
