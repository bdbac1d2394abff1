/*
 * Keeps byte strings under byte keys within a byte budget, all under one mutex. claim() marks a
 * missing key in computing_, and put() or abandon() clears the mark and wakes the waiters.
 */
#include "common/stage_memo.hpp"

namespace tarven {

std::optional<std::string> StageMemo::find(std::string_view key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return recent(key);
}

std::optional<std::string> StageMemo::claim(std::string_view key) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::string owned(key);
    // Waiters for other keys wake too and sleep again. After abandon(), the first waiter to get
    // the lock finds no value and takes the key over.
    computed_.wait(lock, [&] { return computing_.count(owned) == 0; });
    std::optional<std::string> value = recent(key);
    if (!value) computing_.insert(owned);
    return value;
}

std::optional<std::string> StageMemo::recent(std::string_view key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    // Relinks the node without copying it, so the iterator and key view in index_ stay valid.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->value;
}

void StageMemo::abandon(std::string_view key) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        computing_.erase(std::string(key));
    }
    computed_.notify_all();
}

void StageMemo::put(std::string_view key, std::string_view value) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        computing_.erase(std::string(key));
        keep(key, value);
    }
    computed_.notify_all();
}

void StageMemo::keep(std::string_view key, std::string_view value) {
    if (const auto it = index_.find(key); it != index_.end()) {
        const auto node = it->second;
        bytes_ -= node->key.size() + node->value.size();
        index_.erase(it);  // before the node its key views
        order_.erase(node);
    }
    const std::size_t size = key.size() + value.size();
    // Also keeps the unsigned cap_ - size from wrapping.
    if (size > cap_) return;
    evict_beyond(cap_ - size);
    order_.push_front(Entry{std::string(key), std::string(value)});
    // The view must be of the node's own key, since the caller's bytes may not outlive the call.
    index_.emplace(order_.front().key, order_.begin());
    bytes_ += size;
}

void StageMemo::evict_beyond(std::size_t cap) {
    while (bytes_ > cap) {
        const Entry& last = order_.back();
        bytes_ -= last.key.size() + last.value.size();
        index_.erase(last.key);
        order_.pop_back();
    }
}

}  // namespace tarven
