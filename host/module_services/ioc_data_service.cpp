/*
 * Keeps one block of bytes per profile in a map and answers a put with the block's lines as
 * UTF-16. Puts, reads and the test helpers all work on that one map under one mutex, so a block
 * set by a helper is what the next read returns. A put goes through the failure switches first,
 * then converts each line, and stores the bytes only when all of that has succeeded.
 */
#include "host/module_services/ioc_data_service.h"

#include "bridge/path_text_conversion.h"

namespace host::module_services {

namespace {

// A null name and an empty name give the same key, so they share one entry.
std::u16string NameOf(const char16_t* profileName) { return profileName ? std::u16string(profileName) : u""; }
// Widens each byte to one UTF-16 unit, which gives the right key for ASCII names only.
std::u16string NameOf(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Keeps data as the profile's entry, or removes the entry for empty data.
void Keep(std::map<std::u16string, std::vector<std::uint8_t>>& entries, const std::u16string& name,
          const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        entries.erase(name);
    else
        entries[name] = std::vector<std::uint8_t>(data, data + size);
}

}  // namespace

zul::result_t IocDataService::PutIocData(const char16_t* profileName, const zul::blob_t& data,
                                         zul::types::vector_t<zul::string16_t>& texts) {
    std::lock_guard lock(m_mutex);
    ++m_puts;
    // The put is counted before this test, so refused puts count too. A put refused here returns
    // before the countdown below and does not use up one of its steps.
    if (zul::Failed(m_failPut)) return m_failPut;
    // With k = 2 the first put lowers the counter to 1 and goes on, the second lowers it to 0 and
    // fails, and from then on 0 keeps the test off.
    if (m_failPutAt != 0 && --m_failPutAt == 0 && zul::Failed(m_failPutAtResult)) return m_failPutAtResult;
    zul::types::vector_t<zul::string16_t> lines;
    const auto* bytes = reinterpret_cast<const char*>(data.data());
    std::size_t start = 0;
    // Runs one step past the last byte so that a final line without a newline is closed too. For
    // "a\n\nbc", i = 1 gives "a", i = 2 finds nothing between the newlines, and i = 5, the end,
    // gives "bc" from start = 3.
    for (std::size_t i = 0; i <= data.size(); ++i) {
        if (i < data.size() && bytes[i] != '\n') continue;
        if (i > start) {
            zul::string16_t line;
            const zul::result_t rc =
                pex_settings_compatibility::response_task::ConvertUtf8ToUtf16(bytes + start, i - start, line);
            // One line that cannot be converted refuses the whole put, with the map and the
            // caller's texts still as they were.
            if (zul::Failed(rc)) return rc;
            lines.push_back(std::move(line));
        }
        start = i + 1;
    }
    Keep(m_data, NameOf(profileName), data.data(), data.size());
    texts = std::move(lines);
    return zul::sOk;
}

zul::result_t IocDataService::GetIocData(const char16_t* profileName, zul::blob_t& data) {
    std::lock_guard lock(m_mutex);
    ++m_gets;
    if (zul::Failed(m_failGet)) return m_failGet;
    zul::blob_t out;
    const auto found = m_data.find(NameOf(profileName));
    if (found != m_data.end() && !found->second.empty())
        out.append(found->second.data(), found->second.data() + found->second.size());
    // Replaces what the caller's blob held rather than adding to it; an injected failure returns
    // earlier and leaves it alone.
    data = std::move(out);
    return zul::sOk;
}

std::vector<std::uint8_t> IocDataService::Data(const std::string& profileName) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_data.find(NameOf(profileName));
    return found == m_data.end() ? std::vector<std::uint8_t>() : found->second;
}

void IocDataService::SetData(const std::string& profileName, const std::vector<std::uint8_t>& data) {
    std::lock_guard lock(m_mutex);
    Keep(m_data, NameOf(profileName), data.data(), data.size());
}

void IocDataService::FailPutNumber(std::uint32_t k, zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    // Overwrites a countdown still under way, so counting starts again at the next put.
    m_failPutAt = k;
    m_failPutAtResult = rc;
}

std::map<std::u16string, std::vector<std::uint8_t>> IocDataService::All() const {
    std::lock_guard lock(m_mutex);
    return m_data;
}

void IocDataService::Replace(std::map<std::u16string, std::vector<std::uint8_t>> data) {
    // The map is this call's own copy, so it is filtered before the lock is taken. erase returns
    // the following entry, which keeps the loop valid while entries go.
    for (auto it = data.begin(); it != data.end();) it = it->second.empty() ? data.erase(it) : std::next(it);
    std::lock_guard lock(m_mutex);
    m_data = std::move(data);
}

std::uint32_t IocDataService::PutCount() const {
    std::lock_guard lock(m_mutex);
    return m_puts;
}

std::uint32_t IocDataService::GetCount() const {
    std::lock_guard lock(m_mutex);
    return m_gets;
}

}  // namespace host::module_services
