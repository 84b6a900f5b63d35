/*
 * Lends heap buffers for trace records and turns them into stored lines. BeginRecord enters each
 * buffer in m_open, keyed by its address; a growth request swaps that entry for a larger buffer,
 * and CommitRecord copies the text to m_lines, frees the buffer and drops the entry. One mutex
 * guards this state, so records can be open on several threads at once.
 */
#include "host/tracer.h"

#include <algorithm>
#include <cstring>

namespace host {

Tracer::~Tracer() {
    for (auto& [buffer, open] : m_open) delete[] buffer;
}

// Takes no lock: BeginRecord calls it with the non-recursive m_mutex already held. With levels
// {500} and upTo 300, 200 and 500 pass and 400 does not.
bool Tracer::Accepts(std::uint32_t level) const {
    return !m_levels || m_levels->count(level) != 0 || (m_upTo && level <= *m_upTo);
}

zul::result_t Tracer::BeginRecord(std::uint32_t level, zul::TraceRecord* record, std::uint64_t capacity) {
    std::lock_guard lock(m_mutex);
    // Without a record this only asks whether the level is wanted, and nothing is lent.
    if (!record) return (capacity == 0 && Accepts(level)) ? zul::eTraceLevelOk : zul::eTraceLevelProhibited;

    // Tested before Accepts, so growth works even when the level filter leaves out 1000.
    if (level == kGrowLevel) {
        m_growth.push_back(capacity);
        if (m_growthFailure != 0) return m_growthFailure;
        const auto it = m_open.find(record->buffer);
        if (it == m_open.end()) return zul::eInvalidArgument;
        if (capacity <= it->second.capacity) return zul::sOk;
        char* grown = new char[capacity];
        // The length written so far is unknown here, so the whole old capacity is copied.
        std::memcpy(grown, it->first, it->second.capacity);
        // Built before the erase, which makes the iterator invalid.
        const Open open{it->second.level, capacity};
        delete[] it->first;
        m_open.erase(it);
        m_open.emplace(grown, open);
        record->buffer = grown;
        return zul::sOk;
    }

    if (!Accepts(level)) return zul::eTraceLevelProhibited;
    if (m_noBuffer) return zul::sOk;
    char* buffer = new char[std::max<std::uint64_t>(capacity, 1)];
    m_open.emplace(buffer, Open{level, std::max<std::uint64_t>(capacity, 1)});
    record->buffer = buffer;
    return zul::sOk;
}

zul::result_t Tracer::CommitRecord(char* buffer, std::uint64_t length) {
    std::lock_guard lock(m_mutex);
    // An address with no open entry, null included, is refused and not freed.
    const auto it = m_open.find(buffer);
    if (it == m_open.end()) return zul::eInvalidArgument;
    // A length past the lent buffer is taken only up to the buffer's end.
    const std::uint64_t n = std::min(length, it->second.capacity);
    m_lines.push_back(Line{it->second.level, std::string(buffer, static_cast<std::size_t>(n))});
    delete[] buffer;
    m_open.erase(it);
    return zul::sOk;
}

void Tracer::AcceptLevels(std::set<std::uint32_t> levels, std::optional<std::uint32_t> upTo) {
    std::lock_guard lock(m_mutex);
    m_levels = std::move(levels);
    m_upTo = upTo;
}

void Tracer::AcceptAllLevels() {
    std::lock_guard lock(m_mutex);
    m_levels.reset();
    m_upTo.reset();
}

void Tracer::LendNoBuffer(bool on) {
    std::lock_guard lock(m_mutex);
    m_noBuffer = on;
}

void Tracer::FailGrowth(zul::result_t rc) {
    std::lock_guard lock(m_mutex);
    m_growthFailure = rc;
}

std::vector<Tracer::Line> Tracer::Lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

std::vector<std::string> Tracer::Texts(std::uint32_t level) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (const Line& l : m_lines)
        if (l.level == level) texts.push_back(l.text);
    return texts;
}

std::size_t Tracer::LineCount() const {
    std::lock_guard lock(m_mutex);
    return m_lines.size();
}

std::vector<std::uint64_t> Tracer::GrowthRequests() const {
    std::lock_guard lock(m_mutex);
    return m_growth;
}

std::size_t Tracer::OpenRecords() const {
    std::lock_guard lock(m_mutex);
    return m_open.size();
}

}  // namespace host
