// kovd as a process, told to stop with SIGTERM while a browser's stream is
// open: the stream hears a WebSocket close frame saying 1001, going away,
// read from the raw socket.
#include <csignal>
#include <cstdint>
#include <optional>

#include "tests/kovd/kovd_test.h"

namespace kovdtest {
namespace {

// The code of the first close frame among the server's frames (which the
// server never masks); none when no whole one came.
std::optional<int> CloseCodeIn(const std::string &bytes) {
    size_t at = 0;
    while (at + 2 <= bytes.size()) {
        const int opcode = static_cast<unsigned char>(bytes[at]) & 0x0F;
        uint64_t length = static_cast<unsigned char>(bytes[at + 1]) & 0x7F;
        size_t header = 2;
        const size_t extra = length == 126 ? 2 : length == 127 ? 8 : 0;
        if (extra != 0) {
            if (at + 2 + extra > bytes.size()) return std::nullopt;
            length = 0;
            for (size_t i = 0; i < extra; ++i)
                length = length << 8 | static_cast<unsigned char>(bytes[at + 2 + i]);
            header += extra;
        }
        if (at + header + length > bytes.size()) return std::nullopt;
        if (opcode == 0x8 && length >= 2)
            return static_cast<unsigned char>(bytes[at + header]) << 8 |
                   static_cast<unsigned char>(bytes[at + header + 1]);
        at += header + length;
    }
    return std::nullopt;
}

class PanelShutdownTest : public KovdTest {};

TEST_F(PanelShutdownTest, SigtermClosesEveryStreamWithGoingAway) {
    ASSERT_TRUE(StartRadio("ft990", kQuickLine));
    ASSERT_TRUE(StartKovd("kov_ft99", {"--http", "127.0.0.1:0"}));
    const std::string host = "127.0.0.1:" + std::to_string(Kovd().PanelPort());
    LineClient stream(Kovd().PanelPort());
    ASSERT_TRUE(stream.Connected());
    ASSERT_TRUE(stream.Send("GET /api/stream HTTP/1.1\r\nHost: " + host +
                            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                            "Sec-WebSocket-Version: 13\r\n\r\n"));
    const std::string handshake = stream.ReadUntil("\r\n\r\n");
    ASSERT_EQ(handshake.rfind("HTTP/1.1 101", 0), 0u) << handshake;

    EXPECT_EQ(Kovd().Stop(SIGTERM), 0);
    // ReadUntil kept what came after the handshake: the frames from their start.
    const std::string frames = stream.ReadToClose();
    EXPECT_EQ(CloseCodeIn(frames), 1001) << frames.size() << " bytes of frames came";
}

} // namespace
} // namespace kovdtest
