#pragma once
// Reads a word out of storage whose object has already been destroyed, to see what its
// destructor left there. The compiler treats storage as dead once its object's lifetime has
// ended and would warn that it holds nothing, although the destructor's marking store (a
// volatile one) was made; the pointer is passed through an empty asm so that the compiler no
// longer knows which object it points into.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace test_support {

inline std::uintptr_t ReadWordAfterLifetime(const unsigned char* storage, std::size_t offset) {
    const unsigned char* bytes = storage + offset;
    asm volatile("" : "+r"(bytes) : : "memory");
    std::uintptr_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

}  // namespace test_support
