#include "common/stage_memo.hpp"

namespace tarven {

std::optional<std::string> StageMemo::find(std::string_view key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->value;
}

void StageMemo::put(std::string_view key, std::string_view value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto it = index_.find(key); it != index_.end()) {
        const auto node = it->second;
        bytes_ -= node->key.size() + node->value.size();
        index_.erase(it);  // before the node its key views
        order_.erase(node);
    }
    const std::size_t size = key.size() + value.size();
    if (size > cap_) return;
    evict_beyond(cap_ - size);
    order_.push_front(Entry{std::string(key), std::string(value)});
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
