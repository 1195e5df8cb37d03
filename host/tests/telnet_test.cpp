// The telnet engine on its own (negotiation, IAC doubling, subnegotiations,
// NVT end of line) and the telnet: link against a scripted host.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>

#include "host/modem_link.h"
#include "host/net_connection.h"
#include "host/telnet_protocol.h"
#include "host/tests/modem_test_support.h"

namespace host {
namespace {

using namespace telnet;
using test::bytes;

// What one receive call yields: bytes for the terminal and bytes to send back to the host.
struct Exchange {
    std::string data;   // for the terminal
    std::string reply;  // back to the host
};

// Runs host bytes through receive once with fresh output vectors, so the result holds only what
// this call produced, while the protocol's parse state carries over to the next call.
Exchange feed(TelnetProtocol& protocol, const std::string& fromHost) {
    std::vector<uint8_t> data;
    std::vector<uint8_t> reply;
    protocol.receive(reinterpret_cast<const uint8_t*>(fromHost.data()), fromHost.size(), data,
                     reply);
    return {{data.begin(), data.end()}, {reply.begin(), reply.end()}};
}

// send is const, so encoding terminal bytes never changes the negotiated state.
std::string encode(const TelnetProtocol& protocol, const std::string& fromTerminal) {
    std::vector<uint8_t> out;
    protocol.send(reinterpret_cast<const uint8_t*>(fromTerminal.data()), fromTerminal.size(), out);
    return {out.begin(), out.end()};
}

// Returns the bytes that start writes when a connection opens.
std::string started(TelnetProtocol& protocol) {
    std::vector<uint8_t> out;
    protocol.start(out);
    return {out.begin(), out.end()};
}

TEST(TelnetProtocol, OpensByOfferingBinaryAndSuppressGoAhead) {
    TelnetProtocol protocol;
    // The opening offers to send and to receive binary and to suppress go-ahead, each as a WILL
    // and a DO.
    EXPECT_EQ(started(protocol), bytes({IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL,
                                        SUPPRESS_GO_AHEAD, IAC, DO, SUPPRESS_GO_AHEAD}));
    // The host's agreement is not answered again.
    Exchange agreed = feed(protocol, bytes({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO,
                                            SUPPRESS_GO_AHEAD, IAC, WILL, SUPPRESS_GO_AHEAD}));
    // Requests that only confirm what was offered get no reply, which keeps the two sides from
    // answering each other forever.
    EXPECT_EQ(agreed.reply, "");
    // Binary is on in both directions once the host has agreed to both.
    EXPECT_TRUE(protocol.sendsBinary());
    EXPECT_TRUE(protocol.receivesBinary());
}

TEST(TelnetProtocol, AnswersEachOptionAsAgreed) {
    struct Case {
        const char* name;
        std::string fromHost;
        std::string reply;
    };
    // The answer to a terminal-type SEND is the name ANSI between SB and SE; each SEND gets its
    // own answer, and a SEND that arrives before DO TERMINAL_TYPE was agreed gets none.
    const std::string ttypeIs = bytes({IAC, SB, TERMINAL_TYPE, TTYPE_IS}) + "ANSI" + bytes({IAC, SE});
    // The host may turn on echo, binary and go-ahead suppression on its side; we perform binary,
    // go-ahead suppression, terminal type and window size, the last reported at once as width 80
    // and height 24 in two bytes each; other options, such as 34 and 5, are refused.
    const Case cases[] = {
        {"echo taken", bytes({IAC, WILL, ECHO}), bytes({IAC, DO, ECHO})},
        {"echo not performed", bytes({IAC, DO, ECHO}), bytes({IAC, WONT, ECHO})},
        {"binary from host", bytes({IAC, WILL, BINARY}), bytes({IAC, DO, BINARY})},
        {"binary to host", bytes({IAC, DO, BINARY}), bytes({IAC, WILL, BINARY})},
        {"go-ahead suppressed", bytes({IAC, WILL, SUPPRESS_GO_AHEAD}),
         bytes({IAC, DO, SUPPRESS_GO_AHEAD})},
        {"terminal type", bytes({IAC, DO, TERMINAL_TYPE, IAC, SB, TERMINAL_TYPE, TTYPE_SEND, IAC, SE}),
         bytes({IAC, WILL, TERMINAL_TYPE}) + ttypeIs},
        {"terminal type asked twice", bytes({IAC, DO, TERMINAL_TYPE, IAC, SB, TERMINAL_TYPE, TTYPE_SEND,
                                             IAC, SE, IAC, SB, TERMINAL_TYPE, TTYPE_SEND, IAC, SE}),
         bytes({IAC, WILL, TERMINAL_TYPE}) + ttypeIs + ttypeIs},
        {"terminal type not agreed", bytes({IAC, SB, TERMINAL_TYPE, TTYPE_SEND, IAC, SE}), ""},
        {"window size", bytes({IAC, DO, WINDOW_SIZE}),
         bytes({IAC, WILL, WINDOW_SIZE, IAC, SB, WINDOW_SIZE, 0, 80, 0, 24, IAC, SE})},
        {"unknown DO refused", bytes({IAC, DO, 34}), bytes({IAC, WONT, 34})},
        {"unknown WILL refused", bytes({IAC, WILL, 5}), bytes({IAC, DONT, 5})},
        {"terminal type from host refused", bytes({IAC, WILL, TERMINAL_TYPE}),
         bytes({IAC, DONT, TERMINAL_TYPE})},
        {"repeated request answered once", bytes({IAC, WILL, ECHO, IAC, WILL, ECHO}),
         bytes({IAC, DO, ECHO})},
        {"refusal of what is off is not answered", bytes({IAC, WONT, ECHO, IAC, DONT, BINARY}), ""},
        {"option switched off again", bytes({IAC, DO, BINARY, IAC, DONT, BINARY}),
         bytes({IAC, WILL, BINARY, IAC, WONT, BINARY})},
        {"host stops echoing", bytes({IAC, WILL, ECHO, IAC, WONT, ECHO}),
         bytes({IAC, DO, ECHO, IAC, DONT, ECHO})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TelnetProtocol protocol;
        // A fresh protocol for each case; negotiation alone never yields terminal data.
        Exchange whole = feed(protocol, c.fromHost);
        EXPECT_EQ(whole.reply, c.reply);
        EXPECT_EQ(whole.data, "");
        // The same bytes one at a time give the same answers.
        TelnetProtocol bytewise;
        std::string reply;
        // Feeding one byte per call checks that a command split across network reads is held in
        // the parser until it is complete.
        for (char byte : c.fromHost) reply += feed(bytewise, std::string(1, byte)).reply;
        EXPECT_EQ(reply, c.reply);
    }
}

TEST(TelnetProtocol, TakesDataOutOfCommandsAndSubnegotiations) {
    struct Case {
        const char* name;
        std::string fromHost;
        std::string data;
    };
    // IAC IAC is one 0xFF and two-byte commands vanish; a subnegotiation is dropped whatever its
    // length, a doubled IAC inside it stays inside, and any command other than SE ends it. Outside
    // binary mode a NUL after CR is removed, even with a command in between, while a NUL elsewhere
    // is kept.
    const Case cases[] = {
        {"doubled IAC is one 255", "a" + bytes({IAC, IAC}) + "b", "a\xff" "b"},
        {"single commands dropped", bytes({'x', IAC, NOP, IAC, 249, IAC, 242, 'y'}), "xy"},
        {"long subnegotiation skipped", "<" + bytes({IAC, SB, 99}) + std::string(5000, 'z') +
                                            bytes({IAC, SE}) + ">", "<>"},
        {"IAC doubled inside a subnegotiation", bytes({'<', IAC, SB, 99, IAC, IAC, IAC, SE, '>'}), "<>"},
        {"command ends an unterminated subnegotiation",
         bytes({'<', IAC, SB, 99, 1, 2, IAC, NOP, '>'}), "<>"},
        {"CR NUL is a carriage return", "a\r" + bytes({0}) + "b", "a\rb"},
        {"CR LF is a new line", "a\r\nb", "a\r\nb"},
        {"NUL elsewhere is data", bytes({'a', 0, 'b'}), bytes({'a', 0, 'b'})},
        {"CR IAC-command NUL", "a\r" + bytes({IAC, NOP, 0}) + "b", "a\rb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TelnetProtocol whole;
        // Feeding the bytes whole and one at a time must give the same data.
        EXPECT_EQ(feed(whole, c.fromHost).data, c.data);
        TelnetProtocol bytewise;
        std::string data;
        for (char byte : c.fromHost) data += feed(bytewise, std::string(1, byte)).data;
        EXPECT_EQ(data, c.data);
    }
}

TEST(TelnetProtocol, AnswersAfterASubnegotiationCutShort) {
    TelnetProtocol protocol;
    // Agrees to send the terminal type; the WILL TERMINAL_TYPE reply is not checked here.
    feed(protocol, bytes({IAC, DO, TERMINAL_TYPE}));
    // A WILL inside an unterminated subnegotiation is still a WILL.
    Exchange e = feed(protocol, bytes({IAC, SB, TERMINAL_TYPE, TTYPE_SEND, IAC, WILL, ECHO}));
    // Only the DO ECHO comes back: the SEND never reached SE, so no IS is sent for it.
    EXPECT_EQ(e.reply, bytes({IAC, DO, ECHO}));
}

TEST(TelnetProtocol, EightBitDataPassesBothWaysInBinaryMode) {
    std::string all;
    // All 256 byte values; on the wire only 0xFF changes, and it is doubled.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    std::string onWire;
    for (char c : all) {
        onWire += c;
        if (c == '\xff') onWire += c;
    }
    TelnetProtocol protocol;
    started(protocol);
    // The host agrees to binary in both directions, after which the CR NUL rule no longer applies.
    feed(protocol, bytes({IAC, DO, BINARY, IAC, WILL, BINARY}));
    EXPECT_EQ(encode(protocol, all), onWire);
    EXPECT_EQ(feed(protocol, onWire).data, all);
    // CR NUL is data in binary mode.
    EXPECT_EQ(feed(protocol, bytes({'\r', 0})).data, bytes({'\r', 0}));
}

TEST(TelnetProtocol, EnterIsCrNulUntilBinaryMode) {
    TelnetProtocol protocol;
    // Before binary mode every typed CR goes out followed by NUL, even when LF comes next.
    EXPECT_EQ(encode(protocol, "ls\r"), "ls\r" + bytes({0}));
    EXPECT_EQ(encode(protocol, "a\r\n"), "a\r" + bytes({0}) + "\n");
    // DO BINARY alone turns on binary for what we send, so a CR then passes alone.
    feed(protocol, bytes({IAC, DO, BINARY}));
    EXPECT_EQ(encode(protocol, "ls\r"), "ls\r");
}

// A host that floods negotiation requests and never reads the answers: once
// as much as the output buffer holds waits for it, nothing more is read, so
// what we owe it stays bounded and its own sends stall.
TEST(TelnetConnection, AHostThatNeverReadsCannotGrowWhatWaitsForIt) {
    // ends[0] is the connection's side and ends[1] the host the test plays; both are non-blocking
    // so that no call below can hang.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    for (int end : ends) fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    const int host = ends[1];
    NetConnection connection(ends[0], NetProtocol::Telnet);
    // 4096 three-byte requests, 12288 bytes, each owed a three-byte refusal, so what we owe grows
    // as fast as the host sends.
    std::string flood;
    while (flood.size() < 3 * 4096) flood += bytes({IAC, DO, 99});  // each refused with IAC WONT 99
    // 64 MiB ends the loop if the connection kept reading and the host's sends never stalled.
    constexpr size_t GIVE_UP = 64 << 20;
    size_t pushed = 0;
    uint8_t buffer[256];
    // In each round the host pushes what the socket takes, the connection is serviced, and receive
    // finds no terminal data because the flood is pure negotiation.
    for (int round = 0; round < 5000 && pushed < GIVE_UP; ++round) {
        const ssize_t sent = send(host, flood.data(), flood.size(), MSG_DONTWAIT);
        if (sent > 0) pushed += static_cast<size_t>(sent);
        connection.service(true);
        EXPECT_EQ(connection.receive(buffer, sizeof buffer), 0u);
    }
    // At most one chunk read past the limit, each request answered once.
    EXPECT_LE(connection.waitingOutput(), NetConnection::OUTPUT_LIMIT + NetConnection::READ_CHUNK);
    // Had the connection kept reading, pushed would reach the 64 MiB bound; staying below it shows
    // that the socket filled up.
    EXPECT_LT(pushed, GIVE_UP) << "the host's sends never stalled";
    close(host);
}

// While the host streams and the machine is busy taking it in, a short reply
// (a request to send again) goes out as soon as the program has put it all
// in, not after a batch's worth of service calls.
TEST(TelnetConnection, AShortReplyGoesOutWhileTheHostKeepsSending) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    for (int end : ends) fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    const int host = ends[1];
    // Raw, so the bytes pass through with no telnet processing.
    NetConnection connection(ends[0], NetProtocol::Raw);
    const std::string stream(8192, 'x');
    // 8192 bytes are waiting at the connection's side before the reply is queued.
    ASSERT_GT(send(host, stream.data(), stream.size(), MSG_DONTWAIT), 0);
    const std::string reply = "**\x18" "B0900000000a87c\r\n";
    connection.transmit(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
    // Two service calls, each followed by taking at most 16 bytes, as a busy machine would; the
    // reply must have left by the end of them.
    for (int call = 0; call < 2; ++call) {
        connection.service(false);
        uint8_t taken[16];
        connection.receive(taken, sizeof taken);
    }
    char atHost[64] = {};
    // The host must find the whole reply at once, without waiting.
    EXPECT_EQ(recv(host, atHost, sizeof atHost, MSG_DONTWAIT), static_cast<ssize_t>(reply.size()));
    EXPECT_EQ(std::string(atHost, reply.size()), reply);
    close(host);
}

// The telnet: link against a host the test plays.
TEST(TelnetLink, NegotiatesAndPassesEightBitData) {
    // A server on the loopback address plays the host; each pump call is asserted to reach its
    // condition, with terminal gathering what the link delivers.
    test::LoopbackServer server;
    std::string error;
    auto link = makeTelnetLink("127.0.0.1", server.port(), error);
    ASSERT_TRUE(link) << error;
    ASSERT_TRUE(server.accept());
    std::string terminal;
    // These are the same offers that TelnetProtocol::start makes.
    const std::string offers = bytes({IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL,
                                      SUPPRESS_GO_AHEAD, IAC, DO, SUPPRESS_GO_AHEAD});
    ASSERT_TRUE(test::pump(*link, terminal, [&] { return server.received().size() >= offers.size(); },
                           &server));
    EXPECT_EQ(server.received(), offers);
    pc::ModemLines lines = link->modemLines();
    // An open connection raises carrier detect, data set ready and clear to send.
    EXPECT_TRUE(lines.dcd && lines.dsr && lines.cts);

    server.received().clear();
    // The host agrees to binary both ways and asks for the window size, then sends data: the
    // doubled 0xFF arrives as one byte, and in binary mode CR NUL stays as two bytes.
    server.send(bytes({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, WINDOW_SIZE}) + "\xff\xff\r" +
                bytes({0, 0x80}));
    ASSERT_TRUE(test::pump(*link, terminal, [&] { return terminal.size() >= 4; }, &server));
    EXPECT_EQ(terminal, bytes({0xff, '\r', 0, 0x80}));
    // The host gets the window-size answer before the typed bytes; the typed 0xFF is doubled and
    // the CR goes out without a NUL.
    test::type(*link, bytes({0xff, '\r', 0x80}));
    const std::string expected = bytes({IAC, WILL, WINDOW_SIZE, IAC, SB, WINDOW_SIZE, 0, 80, 0, 24,
                                        IAC, SE, 0xff, 0xff, '\r', 0x80});
    ASSERT_TRUE(test::pump(*link, terminal,
                           [&] { return server.received().size() >= expected.size(); }, &server));
    EXPECT_EQ(server.received(), expected);
}

TEST(TelnetLink, WorksWithAHostThatNeverNegotiatesAndDropsCarrierOnClose) {
    test::LoopbackServer server;
    std::string error;
    // A name rather than an address, so the host is resolved first.
    auto link = makeTelnetLink("localhost", server.port(), error);
    ASSERT_TRUE(link) << error;
    ASSERT_TRUE(server.accept());
    std::string terminal;
    server.send("login: ");
    ASSERT_TRUE(test::pump(*link, terminal, [&] { return terminal == "login: "; }, &server));
    // The link's own offers go out too, so the typed name is searched for within everything the
    // host received.
    test::type(*link, "guest\r");
    ASSERT_TRUE(test::pump(*link, terminal,
                           [&] { return server.received().find("guest") != std::string::npos; },
                           &server));
    // With no binary agreed, the typed CR goes out as CR NUL.
    EXPECT_EQ(server.received().substr(server.received().find("guest")), "guest\r" + bytes({0}));
    server.send("bye\r\n");
    // Data sent just before the close still reaches the terminal, and after it the carrier drops.
    server.closeClient();
    ASSERT_TRUE(test::pump(*link, terminal, [&] { return !link->modemLines().dcd; }));
    EXPECT_EQ(terminal, "login: bye\r\n");
}

TEST(TelnetLink, ReportsHostsThatCannotBeReached) {
    std::string error;
    // Nothing listens on this port, so the connection is refused and the error says so.
    EXPECT_FALSE(makeTelnetLink("127.0.0.1", test::closedPort(), error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    error.clear();
    // A label longer than 63 characters is rejected by the resolver without a lookup.
    EXPECT_FALSE(makeTelnetLink(std::string(70, 'x') + ".invalid", 23, error));
    EXPECT_NE(error.find("cannot find host"), std::string::npos) << error;
}

}  // namespace
}  // namespace host
