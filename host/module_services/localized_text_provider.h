#pragma once
// The host's localisation service, as this stand-in gives it: a table of texts by section and
// key. A placeholder is a name in braces ("{FirewallType}"); GetFormattedText asks the caller's
// resolver for each one it meets and keeps a placeholder the resolver cannot answer as written
// (as does an unclosed brace). A key missing from the table answers 0x8000004c. Either operation,
// or one key, can be made to fail with a chosen result; every call is kept in order.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/ref_counted.h"
#include "host_contract/host_service_interfaces.h"

namespace host::module_services {

class LocalizedTextProvider final : public RefCounted<pex_settings_compatibility::ILocalizedTextProvider> {
public:
    enum class Operation { GetText, GetFormattedText };
    struct Call {
        Operation operation;
        std::u16string section;
        std::u16string key;
    };

    zul::result_t GetText(const zul::string16_t& section, const zul::string16_t& key, zul::string16_t& out) override;
    zul::result_t GetFormattedText(const zul::string16_t& section, const zul::string16_t& key,
                                   pex_settings_compatibility::ILocalizedTextResolver* resolver,
                                   zul::string16_t& out) override;

    void SetText(const std::u16string& section, const std::u16string& key, const std::u16string& text);
    void RemoveText(const std::u16string& section, const std::u16string& key);
    // 0 turns a failure off.
    void FailGetText(zul::result_t rc);
    void FailGetFormattedText(zul::result_t rc);
    void FailKey(const std::u16string& section, const std::u16string& key, zul::result_t rc);

    std::vector<Call> Calls() const;
    // The placeholder names handed to resolvers, with what each answered.
    std::vector<std::pair<std::u16string, zul::result_t>> Resolutions() const;

private:
    using Key = std::pair<std::u16string, std::u16string>;
    zul::result_t Find(Operation operation, const zul::string16_t& section, const zul::string16_t& key,
                       std::u16string& text);

    mutable std::mutex m_mutex;
    std::map<Key, std::u16string> m_texts;
    std::map<Key, zul::result_t> m_failKey;
    zul::result_t m_failGetText = 0;
    zul::result_t m_failGetFormattedText = 0;
    std::vector<Call> m_calls;
    std::vector<std::pair<std::u16string, zul::result_t>> m_resolutions;
};

}  // namespace host::module_services
