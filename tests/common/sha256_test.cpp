// The digest against the published test vectors of the algorithm, fed whole and in pieces, with
// the processor's SHA instructions (where it has them) and without.
#include "common/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarven {
namespace {

TEST(Sha256, PublishedVectorsWholeAndInPieces) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const bool hardware : {false, true}) {
        for (const auto& c : cases) {
            Sha256 whole(hardware);
            whole.update(c.message);
            EXPECT_EQ(whole.hex(), c.digest) << c.message.size() << (hardware ? " with" : " without");
            // Pieces of 63 bytes cross every block boundary; a snapshot copy goes on independently.
            Sha256 pieces(hardware);
            for (std::size_t at = 0; at < c.message.size(); at += 63) pieces.update(c.message.substr(at, 63));
            const Sha256 snapshot = pieces;
            EXPECT_EQ(pieces.hex(), c.digest);
            pieces.update("x");
            EXPECT_EQ(snapshot.hex(), c.digest);
        }
    }
}

}  // namespace
}  // namespace tarven
