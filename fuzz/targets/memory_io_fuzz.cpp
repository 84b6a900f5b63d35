// The memory stream against a model (a std::string and a position), driven by the input as a
// list of operations. Properties: every read, write, seek, size change and result matches the
// model; the read-only stream refuses every change; a released stream leaves the string alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "fuzz_check.h"
#include "zul/memory_io.h"

namespace {

// Positions and sizes stay small enough for the process: growth is what is tested, not memory.
constexpr std::uint64_t kRoom = 1 << 16;

// A cursor over the fuzzer's bytes that never fails: past the end it hands out zeros and empty
// ranges. It borrows the bytes, so they must outlive it.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_at >= m_size; }
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::uint32_t Small() { return static_cast<std::uint32_t>(Byte() | (Byte() << 8)); }
    // Lowers n to what is left: with 3 bytes remaining, a request for 10 comes back as 3. The
    // pointer leads into the input itself, and at the end it must not be read, since n is then 0.
    const std::uint8_t* Take(std::size_t& n) {
        n = std::min(n, m_size - std::min(m_at, m_size));
        const std::uint8_t* p = m_data + m_at;
        m_at += n;
        return p;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// Applies each operation to the stream and to the model, then compares the contents. A read-only
// stream refuses writes, so its text is put in place before binding.
void Run(Input& in, bool readOnly) {
    zul::string8_t target;
    std::string model;
    if (readOnly) {
        std::size_t n = in.Byte();
        const std::uint8_t* p = in.Take(n);
        target.append(reinterpret_cast<const char*>(p), n);
        model.assign(reinterpret_cast<const char*>(p), n);
    }
    std::uint64_t position = 0;
    zul::MemoryIO* io = nullptr;
    FUZZ_CHECK((readOnly ? zul::CreateReadOnlyMemoryIO(nullptr, &io) : zul::CreateMemoryIO(nullptr, &io)) == zul::sOk);
    FUZZ_CHECK(io->Bind(target) == zul::sOk);

    // Every pass consumes at least the operation byte, so the loop ends.
    while (!in.empty()) {
        switch (in.Byte() % 6) {
            case 0: {  // write
                std::size_t n = in.Byte();
                const std::uint8_t* p = in.Take(n);
                std::uint32_t written = 7;
                const zul::result_t rc = io->Write(p, static_cast<std::uint32_t>(n), &written);
                // Neither model nor position moves on a refusal, so later position checks also
                // show that the stream stayed put.
                if (readOnly) {
                    FUZZ_CHECK(rc == static_cast<zul::result_t>(0x80000042));
                    break;
                }
                FUZZ_CHECK(rc == zul::sOk && written == n);
                // A write past the end fills the gap with zeros: at size 4 and position 10, three
                // bytes give size 13 with zeros at 4 to 9. Even an empty write there grows the
                // text to 10. The resize must come first, because replace throws when position
                // exceeds the size.
                if (position + n > model.size()) model.resize(position + n, '\0');
                model.replace(position, n, reinterpret_cast<const char*>(p), n);
                position += n;
                break;
            }
            case 1: {  // read
                // At most 255, so the read fits the buffer.
                const std::uint32_t n = in.Byte();
                char buffer[256];
                std::uint32_t read = 7;
                FUZZ_CHECK(io->Read(buffer, n, &read) == zul::sOk);
                // Testing the position first keeps the unsigned subtraction from wrapping. At size
                // 10 and position 8, a request for 5 expects 2.
                const std::uint64_t expected =
                    position >= model.size() ? 0 : std::min<std::uint64_t>(n, model.size() - position);
                FUZZ_CHECK(read == expected);
                FUZZ_CHECK(std::memcmp(buffer, model.data() + std::min<std::uint64_t>(position, model.size()), read) == 0);
                position += read;
                break;
            }
            case 2: {  // seek
                const std::int32_t origin = in.Byte() % 3;
                // The cast gives offsets from -32768 to 32767.
                const std::int64_t offset = static_cast<std::int16_t>(in.Small());
                std::uint64_t now = 0;
                const std::uint64_t base = origin == 0 ? 0 : origin == 1 ? position : model.size();
                const zul::result_t rc = io->Seek(origin, offset, &now);
                if (origin == 0) {
                    if (offset < 0) {
                        // A negative absolute position is taken as given; put it back in room.
                        FUZZ_CHECK(rc == zul::sOk);
                        FUZZ_CHECK(io->Seek(0, 0, &now) == zul::sOk);
                        position = 0;
                        break;
                    }
                } else if (offset < 0 && base < static_cast<std::uint64_t>(-offset)) {
                    // A relative seek may reach zero but not pass it: from 5, an offset of -5
                    // works and -6 is refused.
                    FUZZ_CHECK(rc == static_cast<zul::result_t>(0x80000046));
                    std::uint64_t stayed = 0;
                    FUZZ_CHECK(io->GetPosition(&stayed) == zul::sOk && stayed == position);
                    break;
                }
                FUZZ_CHECK(rc == zul::sOk);
                // Unsigned wraparound handles negative offsets: 10 plus -3 gives 7.
                position = base + static_cast<std::uint64_t>(offset);
                FUZZ_CHECK(now == position);
                // Without this reset, repeated forward seeks and a write would make the
                // zero-filled gap ever larger.
                if (position > kRoom) {
                    FUZZ_CHECK(io->Seek(0, 0, &now) == zul::sOk);
                    position = 0;
                }
                break;
            }
            case 3: {  // set size
                const std::uint64_t size = in.Small() % kRoom;
                const zul::result_t rc = io->SetSize(size);
                if (readOnly) {
                    FUZZ_CHECK(rc == static_cast<zul::result_t>(0x80000042));
                    break;
                }
                FUZZ_CHECK(rc == zul::sOk);
                // The position stays where it was, so shrinking can leave it past the end.
                model.resize(size, '\0');
                break;
            }
            case 4: {  // position and size
                std::uint64_t at = 0, size = 0;
                FUZZ_CHECK(io->GetPosition(&at) == zul::sOk && at == position);
                FUZZ_CHECK(io->GetSize(&size) == zul::sOk && size == model.size());
                FUZZ_CHECK(io->Flush() == zul::sOk);
                break;
            }
            default: {  // interfaces
                // Starts non-null, so a refusal must clear it to pass.
                void* out = reinterpret_cast<void*>(1);
                const std::uint32_t iid = in.Byte();
                const zul::result_t rc = io->QueryInterface(iid, &out);
                if (iid == 0 || iid == zul::MemoryIO::kIid) {
                    FUZZ_CHECK(rc == zul::sOk && out == io);
                    // Gives back the reference taken by the successful query, leaving the one from
                    // creation for the final release.
                    io->Release();
                } else {
                    FUZZ_CHECK(rc == static_cast<zul::result_t>(0x80000001) && out == nullptr);
                }
                break;
            }
        }
        // Sizes are compared first, which keeps the memcmp within both buffers.
        FUZZ_CHECK(target.size() == model.size());
        FUZZ_CHECK(std::memcmp(target.data(), model.data(), model.size()) == 0);
    }
    io->Release();
    FUZZ_CHECK(target.size() == model.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    // The first byte's low bit picks the read-only stream; empty input gives the writable one and
    // no operations.
    Run(in, in.Byte() & 1);
    return 0;
}
