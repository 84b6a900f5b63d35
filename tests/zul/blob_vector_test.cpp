// zul::blob_t, the byte instance of the framework vector: hashes, SIDs, certificates, octets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "vector_test_support.h"
#include "zul/types/vector.h"

namespace {

using vector_test::Values;
using vector_test::VectorTest;

// Both properties are checked when compiling, so a changed element type, allocator or object size
// stops the build.
static_assert(std::is_same_v<zul::blob_t, zul::types::vector_t<unsigned char, zul::abi_v1_allocator>>);
static_assert(sizeof(zul::blob_t) == 32);

class Blob : public VectorTest {};

TEST_F(Blob, BytesAreCopiedAsOneBlockOnTheSourcesAllocator) {
    const unsigned char hash[] = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x11, 0x22};
    const zul::blob_t source(hash, hash + sizeof hash, HostAllocator());
    // The request is exactly seven bytes, with no spare capacity. The data holds a zero byte, so
    // contents are compared by length.
    EXPECT_EQ(Heap().LastAllocBytes(), sizeof hash);
    EXPECT_EQ(0, std::memcmp(source.data(), hash, sizeof hash));

    const zul::blob_t copy(source);
    EXPECT_NE(copy.data(), source.data());
    EXPECT_EQ(copy.capacity(), sizeof hash);
    EXPECT_EQ(copy.get_allocator().get(), &Heap());
    EXPECT_TRUE(copy == source);
    // Source and copy each hold their own seven-byte block, 14 in total.
    EXPECT_EQ(Heap().LiveBytes(), 2 * sizeof hash);
}

TEST_F(Blob, GrowthKeepsTheBytesAndZeroesNewOnes) {
    zul::blob_t bytes(HostAllocator());
    const unsigned char first[] = {1, 2, 3};
    bytes.append(first, first + 3);
    EXPECT_EQ(bytes.capacity(), 4u);
    // A count alone adds that many zero bytes rather than setting the size. 3 + 6 = 9 exceeds
    // twice the old capacity of 4, so the capacity becomes exactly 9; the next push_back finds it
    // full and doubles it to 18.
    bytes.append(6);
    EXPECT_EQ(bytes.capacity(), 9u);
    bytes.push_back(0xff);
    EXPECT_EQ(bytes.capacity(), 18u);
    EXPECT_EQ(Values(bytes), (std::vector<int>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0xff}));
    // One live block means each growth gave its old block back.
    EXPECT_EQ(Heap().LiveBlocks(), 1u);
}

TEST_F(Blob, NestedByteStringsAreIndependentCopies) {
    zul::vector_t<zul::blob_t> certificates(HostAllocator());
    const unsigned char a[] = {0x30, 0x82};
    const unsigned char b[] = {0x04, 0x03, 0x02};
    certificates.push_back(zul::blob_t(a, a + 2, HostAllocator()));
    certificates.push_back(zul::blob_t(b, b + 3, HostAllocator()));

    // Copying the outer list copies each byte string into a block of its own, so the push_back
    // below must leave the original's two bytes unchanged.
    zul::vector_t<zul::blob_t> copy(certificates);
    copy[0].push_back(0x99);
    EXPECT_EQ(Values(certificates[0]), (std::vector<int>{0x30, 0x82}));
    EXPECT_EQ(Values(copy[0]), (std::vector<int>{0x30, 0x82, 0x99}));
    EXPECT_EQ(Values(copy[1]), (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(copy[1].capacity(), 3u) << "elements are exact copies too";
    EXPECT_EQ(copy[1].get_allocator().get(), &Heap());

    // Growing the outer list moves the byte strings: their blocks stay where they are.
    const unsigned char* block = certificates[1].data();
    // Adds five elements to the two present, at indexes 2 to 6. Index 4 is one of them: new
    // elements are default built and carry no host allocator, although the outer list has one.
    certificates.append(5);
    EXPECT_EQ(certificates[1].data(), block);
    EXPECT_EQ(certificates[4].get_allocator().get(), nullptr);
}

}  // namespace
