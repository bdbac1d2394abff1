#pragma once
// The results of the expensive stages, remembered by the exact bytes of every input they read,
// so that a stage computes once per distinct input wherever it falls in the sweep. The memory
// is bounded: each entry counts the bytes of its key and its value, and the least recently used
// entries go beyond the cap. A cap of 0 remembers nothing. The workers of a run share one memo:
// every call holds its lock, and a key that one worker is computing makes the others that look it
// up wait for its value, so that it is computed once.
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace tarven {

class StageMemo {
public:
    explicit StageMemo(std::size_t cap_bytes = 0) : cap_(cap_bytes) {}
    StageMemo(const StageMemo&) = delete;
    StageMemo& operator=(const StageMemo&) = delete;

    // A copy of the value remembered for `key`, now the most recently used; none when there is
    // none.
    std::optional<std::string> find(std::string_view key);
    // The same, but waiting while another caller computes the key; when there is none, the key
    // is this caller's to compute, and it must put() or abandon() it.
    std::optional<std::string> claim(std::string_view key);
    // Remembers `value` for `key` (replacing what it held), then drops the least recently used
    // entries beyond the cap. An entry larger than the cap is not kept.
    void put(std::string_view key, std::string_view value);
    // The key found missing will not be put (its computation failed).
    void abandon(std::string_view key);

    std::size_t bytes() const {  // keys and values of the entries held
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }
    std::size_t entries() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return order_.size();
    }
    std::size_t cap() const { return cap_; }
    bool enabled() const { return cap_ > 0; }

private:
    struct Entry {
        std::string key, value;
    };
    std::optional<std::string> recent(std::string_view key);  // find, under the lock
    void keep(std::string_view key, std::string_view value);  // put, under the lock
    void evict_beyond(std::size_t cap);

    const std::size_t cap_;
    mutable std::mutex mutex_;
    std::condition_variable computed_;
    std::unordered_set<std::string> computing_;  // keys found missing and not yet put
    std::size_t bytes_ = 0;
    std::list<Entry> order_;  // most recently used first; list nodes never move
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;  // views of the nodes' keys
};

// The bytes of a trivially copyable value, for keys and values.
template <class T>
void append_bytes(std::string& out, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
std::string bytes_of(const T& value) {
    std::string out;
    append_bytes(out, value);
    return out;
}

template <class T>
T from_bytes(const std::string& bytes) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// The result of a stage: from the memo when it holds the stage's inputs (`key_of()`, formed only
// when the memo is on), else `compute()`, which the memo then keeps. `recalled` says which. A
// computation that throws gives its key up, for another worker to compute.
template <class Value, class Key, class Compute>
Value recall_or_compute(StageMemo& memo, const Key& key_of, const Compute& compute, bool& recalled) {
    recalled = false;
    if (!memo.enabled()) return compute();
    const std::string key = key_of();
    if (const std::optional<std::string> hit = memo.claim(key)) {
        recalled = true;
        return from_bytes<Value>(*hit);
    }
    try {
        const Value value = compute();
        memo.put(key, bytes_of(value));
        return value;
    } catch (...) {
        memo.abandon(key);
        throw;
    }
}

}  // namespace tarven
