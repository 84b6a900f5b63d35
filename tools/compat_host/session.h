#pragma once
// One run of compat-host: the host environment over the store, the loaded module and its
// facade, and the helpers that every verb shares (labels, result texts, JSON in and out).
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/meta/json_document.h"
#include "tools/compat_host/commands.h"
#include "tools/compat_host/host_environment.h"
#include "tools/compat_host/key_file.h"
#include "tools/compat_host/loaded_module.h"
#include "zul/settings_compatibility_facade.h"

namespace compat_host {

// "0x80000151 (Not implemented)", the text when the code has one.
std::string DescribeResult(zul::result_t rc);
// "Wipe (0x39a99fee)".
std::string KindLabel(std::uint32_t serid);
std::string TypeLabel(std::uint32_t type);
std::string Utf8(const zul::string16_t& text);
std::string Utf8(const zul::string8_t& text);
zul::string16_t Utf16(const std::string& text);

void Print(std::ostream& out, const Json::Value& value);
// Reads a JSON file whole into a document (CommandError naming the file: unreadable, not JSON,
// not an object); a large input is not held as JsonCpp's tree.
host::JsonDocument ParseJsonDocumentFile(const std::string& path, const char* what);
// A structure as the host's serializer writes it (JSON text; CommandError on failure).
std::string StructureText(HostEnvironment& environment, const zul::anydescrptr_t& object, const std::string& what);
// A structure lent for one write: the object stays the caller's.
std::string StructureText(HostEnvironment& environment, const void* object, const zul::StructDescriptor& descriptor,
                          const std::string& what);

class Session {
public:
    // What runs in the host once the module is loaded and before the store is: it reads the
    // structure that the request applies (CommandError passes out of the constructor).
    using BeforeStore = std::function<zul::anydescrptr_t(HostEnvironment&)>;

    // Sets the key's service keys on the host (when key is given), runs beforeStore (when
    // given) and keeps what it read, loads the store (when paths.store is not empty) and
    // creates the facade; CommandError otherwise. The tracer keeps the failure levels and,
    // when traceLevel is given, every level up to it.
    Session(const RunPaths& paths, KeyFile* key, std::optional<std::uint32_t> traceLevel = std::nullopt,
            const BeforeStore& beforeStore = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    pex_settings_compatibility::ISettingsCompatibilityFacade& Facade() { return *m_facade; }
    // A new object of the module's class clsid with interface iid (CommandError when none).
    void* CreateObject(std::uint32_t clsid, std::uint32_t iid, const char* what);
    // The lines traced so far, to find what a call traced.
    std::size_t TraceMark() const { return m_environment.Tracer().LineCount(); }
    // "0x80000151 (text); the module traced: <line>".
    std::string Failure(zul::result_t rc, std::size_t mark) const;
    HostEnvironment& Environment() { return m_environment; }
    // What beforeStore read (empty without one), handed over once.
    zul::anydescrptr_t TakeReadBeforeStore() { return std::move(m_readBeforeStore); }
    const HostEnvironment& Environment() const { return m_environment; }
    // After a request that changed the store succeeded: writes the key file when the run made
    // its key, then the store, atomically (CommandError; the store and the key file are then as
    // they were).
    void Save(const std::string& store);

private:
    KeyFile* m_key = nullptr;
    // Destroyed in reverse: the facade, then the module, then the host it ran in.
    HostEnvironment m_environment;
    LoadedModule m_module;
    zul::anydescrptr_t m_readBeforeStore;
    pex_settings_compatibility::ISettingsCompatibilityFacade* m_facade = nullptr;
};

// The verbs of the other units.
void RunTaskGet(Session& session, const Options& options, std::ostream& out);
void RunTaskApply(Session& session, const Options& options, const host::DocumentValue& input, const RunPaths& paths,
                  std::ostream& out);
void RunTaskList(Session& session, const Options& options, std::ostream& out);
void RunTaskDelete(Session& session, const Options& options, const RunPaths& paths, std::ostream& out);
void RunTaskStatistics(Session& session, const Options& options, std::ostream& out);
void RunExportList(Session& session, const Options& options, const Json::Value& input, std::ostream& out);
void RunImportList(Session& session, const Options& options, std::ostream& out);

}  // namespace compat_host
