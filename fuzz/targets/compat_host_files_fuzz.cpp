// The two files that compat-host reads from outside: the profile store (the task manager's tree,
// task types, tasks and policies, read by the host's profile store) and the input of apply (a
// settings structure of one kind, strict JSON read by the host's structure serializer). The
// first byte chooses: even, the rest is a store; odd, the next byte picks the kind (in the
// kinds table's order) and the rest is its input.
// Store properties: a store that loads formats as text that loads into a fresh task manager and
// formats to the same text; a store that does not load leaves the task manager as it was (its
// formatted text is unchanged); once the task managers are gone the root's heap is as before.
// A store is read by the text rules, so the text of a store that loaded must keep them too.
// Input properties: an input that reads gives a structure whose JSON reads back into a fresh
// structure of the kind and writes the same JSON; an input that does not read leaves the
// structure at its defaults; every block taken from the allocator is given back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "host/counting_allocator.h"
#include "host/meta/json_document.h"
#include "host/meta/json_writer.h"
#include "host/meta/meta_info_provider.h"
#include "host/meta/struct_serializer.h"
#include "host/profile_store/profile_store.h"
#include "host/report_recorder.h"
#include "host/service_locator.h"
#include "host/storage/storage_services.h"
#include "host/tessel/tessel_root.h"
#include "host/tessel/tessel_task_manager.h"
#include "host/tessel/trusted_zone_records_registration.h"
#include "host/tracer.h"
#include "meta/zul_struct_to_json.h"
#include "product/tessel/integrity_monitor_records.h"
#include "product/tessel/storage_records.h"

namespace {

using host::profile_store::ProfileStore;
using host::profile_store::StoreError;

// The records and structures compat-host's host knows, set up once.
struct FilesHost {
    host::ReportRecorder reports;
    host::ScopedGRoot bind{&root};
    host::TesselRoot root;

    host::Ref<host::ServiceLocator> locator = host::MakeRef<host::ServiceLocator>();
    host::Ref<host::MetaInfoProvider> meta = host::MakeRef<host::MetaInfoProvider>();
    host::Ref<host::FallbackMetaInfoProvider> fallback = host::MakeRef<host::FallbackMetaInfoProvider>();
    host::Ref<host::JsonFormatFactory> json = host::MakeRef<host::JsonFormatFactory>();
    host::Ref<host::StructSerializer> serializer{new host::StructSerializer(meta.get())};
    host::Ref<host::Tracer> tracer = host::MakeRef<host::Tracer>();
    host::Ref<host::CountingAllocator> allocator = host::MakeRef<host::CountingAllocator>();
    // The kinds' serids in table order, each once; a serid whose structure the host lacks stays,
    // so that a byte names the same kind whatever the host has.
    std::vector<std::uint32_t> kinds;

    FilesHost() {
        for (const tessel::RecordType& type : product::StorageRecordTypes()) root.RegisterRecordType(type);
        for (const zul::StructDescriptor* d : tessel::descriptors::kStorageDescriptors) root.RegisterDescriptor(d);
        host::RegisterTrustedZoneRecords(root);
        meta->RegisterSchema();
        meta->RegisterProductRecords();
        locator->Register<zul::IMetaInfoProvider>(meta.get());
        locator->Register<zul::IFallbackMetaInfoProvider>(fallback.get());
        locator->Register<zul::IJsonFormatFactory>(json.get());
        locator->Register<zul::IStructSerializer>(serializer.get());
        locator->Register<zul::ITracer>(tracer.get());
        root.SetServiceLocator(locator.get());

        const std::uint32_t serids[] = {
#define PEX_SETTINGS_KIND(Converter, family, serid, l, p, lt, gt, c, form, conversion, classKey, name) serid,
#include "kinds/settings_kinds.def"
#undef PEX_SETTINGS_KIND
        };
        for (std::uint32_t serid : serids)
            if (std::find(kinds.begin(), kinds.end(), serid) == kinds.end()) kinds.push_back(serid);
    }

    static FilesHost& Get() {
        static FilesHost* host = new FilesHost;  // never destroyed: live until the process ends
        return *host;
    }
};

// One task manager as compat-host keeps it, with the policies beside it.
struct StoreHost {
    host::TesselTaskManager tessel;
    host::storage::PolicyTaskManager policies{tessel};
    ProfileStore store;

    explicit StoreHost(host::TesselRoot& root) : tessel(root) {}
    std::string Format() { return store.Format(tessel, &policies); }
};

void CheckStore(FilesHost& files, const std::string& text) {
    const std::size_t liveBefore = files.root.LiveBlocks();
    {
        StoreHost first(files.root);
        const std::string empty = first.Format();
        bool loaded = true;
        try {
            first.store.LoadText(text, first.tessel, "store", &first.policies);
        } catch (const StoreError&) {
            loaded = false;
        }
        const std::string formatted = first.Format();
        if (!loaded) {
            FUZZ_CHECK(formatted == empty);
        } else {
            StoreHost second(files.root);
            try {
                second.store.LoadText(formatted, second.tessel, "store", &second.policies);
            } catch (const StoreError& e) {
                std::fprintf(stderr, "the formatted store does not load: %s\n", e.what());
                FUZZ_CHECK(false);
            }
            FUZZ_CHECK(second.Format() == formatted);
        }
    }
    FUZZ_CHECK(files.root.LiveBlocks() == liveBefore);
}

std::string JsonOf(FilesHost& files, const zul::anydescrptr_t& value) {
    const zul::string8_t text = meta::helpers::ToJson(files.locator.get(), value);
    return std::string(text.data() ? text.data() : "", text.size());
}

void CheckInput(FilesHost& files, const zul::StructDescriptor& kind, const std::string& text) {
    // compat-host reads the file as strict JSON by the text rules of every file it reads, and
    // takes only an object.
    std::string errors;
    const std::optional<host::JsonDocument> document =
        host::JsonDocument::Parse(text, errors, host::JsonTextRules::WellFormed);
    if (!document || !document->Root().IsObject()) return;

    const std::size_t liveBefore = files.allocator->LiveBlocks();
    {
        zul::anydescrptr_t settings(&kind, files.allocator.get());
        const std::string defaults = JsonOf(files, settings);
        const zul::result_t rc = files.serializer->Deserialize(text, settings);
        const std::string after = JsonOf(files, settings);
        if (zul::Failed(rc)) {
            FUZZ_CHECK(after == defaults);
        } else {
            FUZZ_CHECK(!after.empty());
            zul::anydescrptr_t again(&kind, files.allocator.get());
            FUZZ_CHECK(files.serializer->Deserialize(after, again) == zul::sOk);
            FUZZ_CHECK(JsonOf(files, again) == after);
        }
    }
    FUZZ_CHECK(files.allocator->LiveBlocks() == liveBefore);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    FilesHost& files = FilesHost::Get();
    files.reports.Clear();
    if (data[0] % 2 == 0) {
        CheckStore(files, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    } else if (size >= 2) {
        const zul::StructDescriptor* kind = files.meta->Peek(files.kinds[data[1] % files.kinds.size()]);
        if (kind) CheckInput(files, *kind, std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
    }
    return 0;
}
