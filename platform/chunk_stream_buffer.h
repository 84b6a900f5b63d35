#pragma once
// A stream buffer that hands what is written to it on to a chunk writer in large writes, so a
// whole file can be written from a stream without its text held in memory. The first failed
// write is kept and every later byte refused.
#include <cstddef>
#include <functional>
#include <streambuf>
#include <vector>

namespace platform {

class ChunkStreamBuffer : public std::streambuf {
public:
    // Writes all of the chunk; false when it cannot.
    using ChunkWriter = std::function<bool(const char* data, std::size_t size)>;

    explicit ChunkStreamBuffer(ChunkWriter write, std::size_t size = std::size_t{1} << 20)
        : m_write(std::move(write)), m_buffer(size) {
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    }

    // Writes what is still buffered; false when a write failed, now or before.
    bool Finish() { return Drain(); }

protected:
    int_type overflow(int_type c) override {
        if (!Drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    bool Drain() {
        if (!m_failed && pptr() > pbase())
            m_failed = !m_write(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
        return !m_failed;
    }

    ChunkWriter m_write;
    std::vector<char> m_buffer;
    bool m_failed = false;
};

}  // namespace platform
