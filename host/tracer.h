#pragma once
// The host's tracer (ITracer): lends record buffers for the levels it accepts, grows open records
// on request (level 1000), and keeps every committed line with its level. Tests choose the levels
// it accepts and can make it lend no buffer or refuse to grow.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/ref_counted.h"

namespace host {

class Tracer final : public RefCounted<zul::ITracer> {
public:
    struct Line {
        std::uint32_t level;
        std::string text;
    };

    // The level with which an open record is grown.
    static constexpr std::uint32_t kGrowLevel = 1000;

    Tracer() = default;
    ~Tracer() override;

    zul::result_t BeginRecord(std::uint32_t level, zul::TraceRecord* record, std::uint64_t capacity) override;
    zul::result_t CommitRecord(char* buffer, std::uint64_t length) override;

    // Every level is accepted until this is called; afterwards only these, and every level up
    // to upTo when it is given (a host that shows calls or details on request).
    void AcceptLevels(std::set<std::uint32_t> levels, std::optional<std::uint32_t> upTo = std::nullopt);
    void AcceptAllLevels();
    // Records are granted with result 0 but without a buffer while set.
    void LendNoBuffer(bool on);
    // Growing an open record fails with this result while it is not 0.
    void FailGrowth(zul::result_t rc);

    std::vector<Line> Lines() const;
    std::vector<std::string> Texts(std::uint32_t level) const;
    std::size_t LineCount() const;
    // Capacities asked for by growth requests, in order.
    std::vector<std::uint64_t> GrowthRequests() const;
    // Buffers lent and neither committed nor freed.
    std::size_t OpenRecords() const;

private:
    struct Open {
        std::uint32_t level;
        std::uint64_t capacity;
    };
    bool Accepts(std::uint32_t level) const;

    mutable std::mutex m_mutex;
    std::optional<std::set<std::uint32_t>> m_levels;
    std::optional<std::uint32_t> m_upTo;
    bool m_noBuffer = false;
    zul::result_t m_growthFailure = 0;
    std::map<char*, Open> m_open;
    std::vector<Line> m_lines;
    std::vector<std::uint64_t> m_growth;
};

}  // namespace host
