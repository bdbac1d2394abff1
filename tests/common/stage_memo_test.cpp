// The memo of stage results: least recently used out beyond its cap, every entry counted by the
// bytes of its key and value, nothing kept under a cap of 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/stage_memo.hpp"

namespace tarven {
namespace {

// Keys of 1 byte and values of 9: every entry is 10 bytes.
std::string value_of(char key) { return std::string(9, key); }

struct LruCase {
    const char* name;
    std::size_t cap;
    std::string puts;   // keys put, in order
    std::string finds;  // keys looked up after all puts, in order (a hit makes the entry recent)
    std::string more;   // keys put after the look-ups
    std::string held;   // the keys held at the end
};

const LruCase lru_cases[] = {
    {"everything fits", 100, "abc", "", "", "abc"},
    {"the oldest goes first", 30, "abcd", "", "", "bcd"},
    {"a look-up makes an entry recent", 30, "abc", "a", "d", "acd"},
    {"two look-ups, the older one goes", 30, "abc", "ba", "de", "ade"},
    {"a cap between entries keeps whole entries only", 25, "abc", "", "", "bc"},
    {"putting a held key again refreshes it", 30, "abca", "", "d", "acd"},
    {"an entry larger than the cap is not kept", 9, "ab", "", "", ""},
    {"cap 0 keeps nothing", 0, "abc", "abc", "d", ""},
};

class StageMemoLru : public ::testing::TestWithParam<LruCase> {};

TEST_P(StageMemoLru, HoldsTheMostRecentlyUsedEntriesThatFit) {
    const LruCase& c = GetParam();
    StageMemo memo(c.cap);
    for (const char k : c.puts) memo.put(std::string(1, k), value_of(k));
    for (const char k : c.finds) memo.find(std::string(1, k));
    for (const char k : c.more) memo.put(std::string(1, k), value_of(k));
    std::string held;
    for (char k = 'a'; k <= 'z'; ++k) {
        if (const std::optional<std::string> v = memo.find(std::string(1, k))) {
            EXPECT_EQ(*v, value_of(k));
            held += k;
        }
    }
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(memo.entries(), c.held.size());
    EXPECT_EQ(memo.bytes(), 10 * c.held.size());
    EXPECT_LE(memo.bytes(), c.cap);
    EXPECT_EQ(memo.enabled(), c.cap > 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StageMemoLru, ::testing::ValuesIn(lru_cases), [](const auto& info) {
    std::string name;
    for (const char ch : std::string(info.param.name)) name += std::isalnum(ch) ? ch : '_';
    return name;
});

TEST(StageMemo, CountsTheBytesOfKeysAndValuesOfEveryLength) {
    StageMemo memo(1000);
    memo.put("key", "value");
    memo.put(std::string(20, 'k'), std::string(100, 'v'));
    EXPECT_EQ(memo.bytes(), 3u + 5u + 20u + 100u);
    memo.put("key", "a longer value");  // replaced: counted once, at its new size
    EXPECT_EQ(memo.bytes(), 3u + 14u + 20u + 100u);
    EXPECT_EQ(memo.entries(), 2u);
    EXPECT_EQ(*memo.find("key"), "a longer value");
}

TEST(StageMemo, KeysAreExactBytes) {
    // Keys equal as numbers but not as bytes are different inputs; embedded zeros count.
    StageMemo memo(1000);
    memo.put(bytes_of(0.0f), "plus zero");
    memo.put(bytes_of(-0.0f), "minus zero");
    memo.put(std::string("a\0b", 3), "with a zero byte");
    EXPECT_EQ(*memo.find(bytes_of(0.0f)), "plus zero");
    EXPECT_EQ(*memo.find(bytes_of(-0.0f)), "minus zero");
    EXPECT_EQ(*memo.find(std::string("a\0b", 3)), "with a zero byte");
    EXPECT_EQ(memo.find(std::string("a")), std::nullopt);
    EXPECT_EQ(from_bytes<float>(bytes_of(1.5f)), 1.5f);
}

// Workers that claim one key compute it once: the first computes, the others wait for its value.
// A claim abandoned (its computation failed) passes to a waiting worker, which computes it.
TEST(StageMemo, AClaimedKeyIsComputedOnce) {
    for (const bool first_fails : {false, true}) {
        StageMemo memo(1000);
        std::atomic<int> computed{0};
        std::vector<std::string> seen(4);
        std::vector<std::thread> workers;
        for (std::size_t w = 0; w < seen.size(); ++w) {
            workers.emplace_back([&, w] {
                if (const std::optional<std::string> value = memo.claim("key")) {
                    seen[w] = *value;
                    return;
                }
                const int n = ++computed;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the others come meanwhile
                if (first_fails && n == 1) {
                    memo.abandon("key");
                    seen[w] = "failed";
                    return;
                }
                memo.put("key", "value");
                seen[w] = "value";
            });
        }
        for (std::thread& t : workers) t.join();
        EXPECT_EQ(computed.load(), first_fails ? 2 : 1);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "value"), first_fails ? 3 : 4);
        EXPECT_EQ(*memo.find("key"), "value");
    }
}

}  // namespace
}  // namespace tarven
