#include "kafx/platform/zeroed_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "kafx/framework/buffers.h"

namespace {

// Both sides of the heap/mapping threshold hand out zero bytes, from a
// 64-byte line on, that can be written to the last one and released.
TEST(ZeroedMemory, SmallAndLargeBlocksAreZeroAndWritable) {
  for (std::size_t bytes : {std::size_t(1), std::size_t(4096), (std::size_t(1) << 20) - 1,
                            std::size_t(1) << 20, std::size_t(33) << 20}) {
    auto* block = static_cast<unsigned char*>(kafx::AllocateZeroed(bytes));
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u) << bytes;
    for (std::size_t k = 0; k < bytes; k += 4093) ASSERT_EQ(block[k], 0) << bytes << " at " << k;
    ASSERT_EQ(block[bytes - 1], 0) << bytes;
    std::memset(block, 0xAB, bytes);
    EXPECT_EQ(block[bytes - 1], 0xAB);
    kafx::FreeZeroed(block, bytes);
  }
  EXPECT_EQ(kafx::AllocateZeroed(0), nullptr);
  kafx::FreeZeroed(nullptr, 1 << 20);  // does nothing
}

// A buffer large enough to be mapped starts with (0, 0) in every cell.
TEST(ZeroedMemory, MappedBufferStartsAtZero) {
  PIXEL_OP_BUFFER<CPoint> buffer(600, 500);
  ASSERT_TRUE(buffer.IsAllocated());
  ASSERT_GE(std::size_t(600) * 500 * sizeof(CPoint), std::size_t(1) << 20);
  for (int i = 0; i < buffer.cx; i += 7) {
    for (int j = 0; j < buffer.cy; j += 3) ASSERT_EQ(buffer.Columns[i][j], CPoint(0, 0)) << i << ", " << j;
  }
  EXPECT_EQ(buffer.Columns[599][499], CPoint(0, 0));
}

}  // namespace
