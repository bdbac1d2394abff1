#include "common/sha256.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace tarven {

namespace {

constexpr std::array<std::uint32_t, 64> round_constants{
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

#if defined(__x86_64__)
// The 64 rounds with the SHA extensions: the state as the halves ABEF and CDGH, four rounds per
// pair of sha256rnds2, and the message schedule in groups of four words,
// w[i] = msg2(msg1(w[i-4], w[i-3]) + (words 1..4 of w[i-2], w[i-1]), w[i-1]).
__attribute__((target("sha,sse4.1"))) void compress_with_sha_instructions(std::uint32_t* state,
                                                                          const unsigned char* block) {
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    const __m128i abef_before = abef, cdgh_before = cdgh;
    __m128i w[4];
    for (int i = 0; i < 16; ++i) {
        __m128i& words = w[i % 4];
        if (i < 4) {
            words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)),
                                     byte_swap);
        } else {
            const __m128i& previous = w[(i + 3) % 4];
            const __m128i& before_previous = w[(i + 2) % 4];
            words = _mm_sha256msg1_epu32(words, w[(i + 1) % 4]);
            words = _mm_add_epi32(words, _mm_alignr_epi8(previous, before_previous, 4));
            words = _mm_sha256msg2_epu32(words, previous);
        }
        __m128i message = _mm_add_epi32(
            words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(round_constants.data() + 4 * i)));
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
        message = _mm_shuffle_epi32(message, 0x0E);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

// CPUID: leaf 1 ECX bit 19 (SSE4.1), leaf 7 EBX bit 29 (SHA).
bool processor_has_sha_instructions() {
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & (1u << 19)) == 0) return false;
        return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & (1u << 29)) != 0;
    }();
    return has;
}
#else
void compress_with_sha_instructions(std::uint32_t*, const unsigned char*) {}
bool processor_has_sha_instructions() { return false; }
#endif

}  // namespace

Sha256::Sha256(bool hardware) : hardware_(hardware && processor_has_sha_instructions()) {}

void Sha256::compress(const unsigned char* block) {
    if (hardware_) {
        compress_with_sha_instructions(state_.data(), block);
        return;
    }
    std::array<std::uint32_t, 64> w{};
    for (int t = 0; t < 16; ++t) {
        w[t] = static_cast<std::uint32_t>(block[4 * t]) << 24 |
               static_cast<std::uint32_t>(block[4 * t + 1]) << 16 |
               static_cast<std::uint32_t>(block[4 * t + 2]) << 8 |
               static_cast<std::uint32_t>(block[4 * t + 3]);
    }
    for (int t = 16; t < 64; ++t) {
        const std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int t = 0; t < 64; ++t) {
        const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                                 round_constants[static_cast<std::size_t>(t)] +
                                 w[static_cast<std::size_t>(t)];
        const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

void Sha256::update(std::string_view bytes) {
    length_ += bytes.size();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    // Fill a started block first, then take whole blocks straight from the input.
    if (block_used_ > 0) {
        const std::size_t taken = std::min(left, block_.size() - block_used_);
        std::memcpy(block_.data() + block_used_, data, taken);
        block_used_ += taken;
        data += taken;
        left -= taken;
        if (block_used_ < block_.size()) return;
        compress(block_.data());
        block_used_ = 0;
    }
    for (; left >= block_.size(); data += block_.size(), left -= block_.size()) compress(data);
    std::memcpy(block_.data(), data, left);
    block_used_ = left;
}

std::string Sha256::hex() const {
    Sha256 last = *this;
    const std::uint64_t bits = length_ * 8;
    // Padding: a one bit, zeros, and the message length in bits, to a whole block.
    std::string padding(1, static_cast<char>(0x80));
    const std::size_t used = (block_used_ + 1) % 64;
    padding.append(used <= 56 ? 56 - used : 120 - used, '\0');
    for (int shift = 56; shift >= 0; shift -= 8)
        padding.push_back(static_cast<char>((bits >> shift) & 0xffu));
    last.update(padding);
    std::string text;
    char digits[9];
    for (const std::uint32_t word : last.state_) {
        std::snprintf(digits, sizeof digits, "%08x", word);
        text += digits;
    }
    return text;
}

std::optional<FileDigest> digest_of_file(const std::string& path, std::uint64_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    FileDigest file;
    char buffer[1 << 16];
    while (file.size < limit) {
        const std::uint64_t wanted = std::min<std::uint64_t>(sizeof buffer, limit - file.size);
        in.read(buffer, static_cast<std::streamsize>(wanted));
        if (in.gcount() <= 0) break;
        file.digest.update(std::string_view(buffer, static_cast<std::size_t>(in.gcount())));
        file.size += static_cast<std::uint64_t>(in.gcount());
    }
    return file;
}

std::string difference_from_record(const FileDigest& read, std::uint64_t size, const std::string& sha256) {
    if (read.size != size)
        return std::to_string(read.size) + " bytes, " + std::to_string(size) + " in the manifest";
    const std::string hex = read.digest.hex();
    if (hex == sha256) return {};
    return "its " + std::to_string(size) + " bytes differ in content: SHA-256 " + hex + ", " + sha256 +
           " in the manifest";
}

}  // namespace tarven
