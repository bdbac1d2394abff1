#include "common/resize_together.hpp"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace tarven {
namespace {

// An allocator that refuses any request beyond `limit` elements, as memory running out would.
template <class T>
struct LimitedAllocator {
    using value_type = T;
    std::size_t limit = 0;
    LimitedAllocator() = default;
    explicit LimitedAllocator(std::size_t n) : limit(n) {}
    template <class U>
    LimitedAllocator(const LimitedAllocator<U>& other) : limit(other.limit) {}
    T* allocate(std::size_t n) {
        if (n > limit) throw std::bad_alloc();
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
    bool operator==(const LimitedAllocator&) const = default;
};

using Limited = std::vector<double, LimitedAllocator<double>>;

// Work vectors indexed together never hold different lengths, even when memory runs out for
// the second of them: a caller that sizes its loops by the first never writes past the second.
TEST(ResizeTogether, AFailedGrowthLeavesNoVectorLongerThanAnother) {
    Limited first{LimitedAllocator<double>(1000)}, second{LimitedAllocator<double>(100)};
    resize_together(64, first, second);
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(second.size(), 64u);
    EXPECT_THROW(resize_together(500, first, second), std::bad_alloc);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_TRUE(first.empty());
}

}  // namespace
}  // namespace tarven
