#pragma once
// The host's list importer and exporter targets: they keep what each call was given (the path
// and the serid and vector of every list entry), answer a result a test chooses, and let a test
// act on the lists (fill the importer's vectors, read the exporter's).
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/ref_counted.h"
#include "host_contract/settings_importer.h"

namespace host::module_services {

struct ListCall {
    std::string path;  // UTF-8
    std::vector<compatibility_layer::ListVectorRef> lists;
};

template <class Interface>
class ListTarget : public RefCounted<Interface> {
public:
    using Action = std::function<void(const compatibility_layer::ListVectorRefs&)>;

    void Fail(zul::result_t rc) { m_result = rc; }
    void OnCall(Action action) { m_action = std::move(action); }
    std::vector<ListCall> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    zul::result_t ReservedOperation() override { return zul::eNotImplemented; }

protected:
    zul::result_t Record(const zul::string16_t& path, const compatibility_layer::ListVectorRefs& lists);

private:
    mutable std::mutex m_mutex;
    std::vector<ListCall> m_calls;
    zul::result_t m_result = 0;
    Action m_action;
};

class ListsImporter final : public ListTarget<compatibility_layer::ISettingsListsImporter> {
public:
    // The list is this target's own copy; it goes when the call returns.
    zul::result_t ImportLists(const zul::string16_t& filePath, compatibility_layer::ListVectorRefs vectors) override {
        return Record(filePath, vectors);
    }
};

class ListsExporter final : public ListTarget<compatibility_layer::ISettingsListsExporter> {
public:
    zul::result_t ExportLists(const zul::string16_t& filePath, const compatibility_layer::ListVectorRefs& vectors) override {
        return Record(filePath, vectors);
    }
};

}  // namespace host::module_services
