#pragma once
// What the run-program, get-file, quarantine-file, delete-file and kill-process converters
// share: the failure sites of each converter, the hash bytes as vectors and the file identity in
// both directions.
//
//   const auto& r = ReadProfileRecord<ProductFileResponseTask>(storage, kProfile, sites.Read());
//   out.fileId = response_task::ReadFileIdentity<GetFile::GetFileId>(element.fileId, sites);
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "bridge/enum_conversion.h"
#include "bridge/hash_helpers.h"
#include "bridge/tessel/records.h"
#include "bridge/ts_zul_conversion.h"
#include "converters/common/converter_toolkit.h"
#include "bridge/path_text_conversion.h"
#include "product/tasks/response_task_records.h"
#include "schema/gen/schema/response_tasks.h"
#include "host_contract/settings_storage.h"
#include "zul/checks.h"
#include "zul/exceptions.h"

ZUL_ENUM_TYPE_NAME(xdr::agent::response::ObjectAddedBy, "xdr::agent::response::ObjectAddedBy");

namespace pex_settings_compatibility::response_task {

// The failure sites of one converter: its source file and a gate per reported check.
struct CheckSites {
    explicit constexpr CheckSites(const char* file) : sourceFile(file) {}
    CheckSites(const CheckSites&) = delete;
    CheckSites& operator=(const CheckSites&) = delete;

    // The checks of the settings record, for a read and for an apply.
    RecordCheck Read() { return RecordCheck{readRecord, sourceFile, 0}; }
    RecordCheck Apply() { return RecordCheck{applyRecord, sourceFile, 0}; }

    const char* sourceFile;
    zul::detail::ReportGate readRecord;
    zul::detail::ReportGate applyRecord;
    zul::detail::ReportGate readPath;
    zul::detail::ReportGate applyPath;
};

// The hash bytes as a new vector, first byte first.
template <std::size_t N>
zul::blob_t HashToVector(const std::array<std::uint8_t, N>& hash) {
    zul::blob_t out;
    out.append(hash.data(), hash.data() + N);
    return out;
}

// The compatible hashType of the product's hash kinds: 1 when its bit is set (also with the
// other one), else 2 when that bit is set, else 0.
std::uint32_t HashTypeOf(std::uint32_t hashKinds);
// The hash kinds of a hashType: one bit for 1 or 2, none for anything else.
std::uint32_t HashKindsOf(std::uint32_t hashType);

// The path as UTF-16; text that does not convert fails the check of its result code.
zul::string16_t ReadPath(const ProductFileIdentity& identity, CheckSites& sites);
// A whole new identity: the path as UTF-8 (a text that does not convert fails the check of its
// result code, one with a zero character is refused naming pathField), each hash present when its
// vector is not empty (another length than the hash's fails), and the hash kinds of hashType.
ProductFileIdentity BuildFileIdentity(const zul::string16_t& path, const TextField& pathField, const zul::blob_t& md5,
                                      const zul::blob_t& sha256, std::uint32_t hashType, CheckSites& sites);

// Reads an identity into a compatible identity of plain fields (get file, quarantine file) or
// of policy values, whose flags all stay false (delete file, kill process).
template <class Id>
Id ReadFileIdentity(const ProductFileIdentity& identity, CheckSites& sites) {
    Id out{};
    auto set = [](auto& target, auto value) {
        if constexpr (requires { target.value; }) {
            target = {static_cast<decltype(target.value)>(std::move(value)), false, false};
        } else {
            target = static_cast<std::remove_reference_t<decltype(target)>>(std::move(value));
        }
    };
    set(out.filePath, ReadPath(identity, sites));
    set(out.md5FileHash, identity.md5.present ? HashToVector(identity.md5.bytes) : zul::blob_t{});
    set(out.sha256FileHash, identity.sha256.present ? HashToVector(identity.sha256.bytes) : zul::blob_t{});
    set(out.hashType, HashTypeOf(identity.hashKinds));
    return out;
}

// The stored hash kinds where hashType still reads as they do (bits the compatible side cannot
// show, such as both bits, survive an unchanged apply), else the hash kinds of hashType.
std::uint32_t KeptHashKinds(std::uint32_t hashType, const ProductFileIdentity* stored);

// The identity applied from a compatible identity; flags of policy values are not applied.
// identity names the product field it goes to (its path is refused naming it); stored is the
// identity the record holds at that place, if any: its hash kinds stay while hashType reads
// unchanged.
template <class Id>
ProductFileIdentity ApplyFileIdentity(const Id& id, const TextField& identity, CheckSites& sites,
                                      const ProductFileIdentity* stored = nullptr) {
    auto get = [](const auto& source) -> const auto& {
        if constexpr (requires { source.value; }) {
            return source.value;
        } else {
            return source;
        }
    };
    const auto hashType = static_cast<std::uint32_t>(get(id.hashType));
    ProductFileIdentity out = BuildFileIdentity(get(id.filePath), identity.Part("path"), get(id.md5FileHash),
                                                get(id.sha256FileHash), hashType, sites);
    out.hashKinds = KeptHashKinds(hashType, stored);
    return out;
}

}  // namespace pex_settings_compatibility::response_task
