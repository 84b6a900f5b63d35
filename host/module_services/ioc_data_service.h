#pragma once
// The host's IOC data service, in memory: the indicator data of each task profile by name. An
// apply's data is kept as given and answered with its indicator texts, one per non-empty line
// (the bytes of a line as UTF-8); a read gives the kept data back, empty for a profile never
// given any. Failure injection: either operation answering a failure.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host_contract/ioc_data_service.h"
#include "host/ref_counted.h"

namespace host::module_services {

class IocDataService final : public RefCounted<pex_settings_compatibility::IIocDataService> {
public:
    zul::result_t PutIocData(const char16_t* profileName, const zul::blob_t& data,
                             zul::types::vector_t<zul::string16_t>& texts) override;
    zul::result_t GetIocData(const char16_t* profileName, zul::blob_t& data) override;

    void FailPut(zul::result_t rc) { m_failPut = rc; }
    void FailGet(zul::result_t rc) { m_failGet = rc; }

    // The data kept for a profile (by its UTF-16 name read as ASCII), empty when none.
    std::vector<std::uint8_t> Data(const std::string& profileName) const;
    void SetData(const std::string& profileName, const std::vector<std::uint8_t>& data);
    // Every profile's data by its UTF-16 name; Replace puts it in place of all that was kept.
    std::map<std::u16string, std::vector<std::uint8_t>> All() const;
    void Replace(std::map<std::u16string, std::vector<std::uint8_t>> data);
    std::uint32_t PutCount() const;
    std::uint32_t GetCount() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::u16string, std::vector<std::uint8_t>> m_data;
    zul::result_t m_failPut = 0;
    zul::result_t m_failGet = 0;
    std::uint32_t m_puts = 0;
    std::uint32_t m_gets = 0;
};

}  // namespace host::module_services
