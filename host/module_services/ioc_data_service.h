#pragma once
// The host's IOC data service, in memory: the indicator data of each task profile by name. An
// apply's data is kept as given and answered with its indicator texts, one per non-empty line
// (the bytes of a line as UTF-8); a read gives the kept data back, empty for a profile never
// given any. A profile holds an entry only while it has data: empty data removes its entry, so
// that putting back what a read gave leaves the service exactly as it was. Failure injection:
// either operation answering a failure, or only the k-th put from now on.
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
    // The k-th put from now on (1-based) answers rc; 0 turns it off.
    void FailPutNumber(std::uint32_t k, zul::result_t rc);

    // The data kept for a profile (by its UTF-16 name read as ASCII), empty when none; empty
    // data given to SetData removes the profile's entry.
    std::vector<std::uint8_t> Data(const std::string& profileName) const;
    void SetData(const std::string& profileName, const std::vector<std::uint8_t>& data);
    // Every profile's data by its UTF-16 name; Replace puts it in place of all that was kept
    // (profiles given empty data get no entry).
    std::map<std::u16string, std::vector<std::uint8_t>> All() const;
    void Replace(std::map<std::u16string, std::vector<std::uint8_t>> data);
    std::uint32_t PutCount() const;
    std::uint32_t GetCount() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::u16string, std::vector<std::uint8_t>> m_data;
    zul::result_t m_failPut = 0;
    zul::result_t m_failGet = 0;
    std::uint32_t m_failPutAt = 0;  // the put number that fails, 0 for none
    zul::result_t m_failPutAtResult = 0;
    std::uint32_t m_puts = 0;
    std::uint32_t m_gets = 0;
};

}  // namespace host::module_services
