/*
 * Checks the link-address text both ways. Good addresses are parsed, their transport, place and
 * serial settings are compared with a table, and the written text is parsed again to show it
 * returns the same link. Bad addresses must be refused with an error holding a given phrase.
 * Further tests show when the reply time-out is written out, and how lineKey groups addresses by
 * gateway or port while sameSettings compares their settings.
 */
#include "fleet/LinkAddress.h"

#include <gtest/gtest.h>

namespace {
// One good case. The serial fields are compared only when tcp is false, so TCP rows carry filler
// values there.
struct TGoodLink {
    const char* text;
    bool tcp;
    const char* where; // host:port or the port's name
    std::uint32_t baud;
    TParityScheme parity;
    TTransmissionMode framing;
    TStopBits stop;
    TDataBits data;
};

class LinkAddressGood : public ::testing::TestWithParam<TGoodLink> {};

// The input text is never compared with text(). Only the second parse is checked against the
// first, so text() must be stable after one pass even where the input left defaults unsaid.
TEST_P(LinkAddressGood, ParsesAndWritesBackToTheSameLink)
{
    const TGoodLink& c = GetParam();
    QString error;
    const auto link = TLinkAddress::parse(QString::fromUtf8(c.text), &error);
    // parse fills error only on refusal, so a failing row prints its reason.
    ASSERT_TRUE(link) << error.toStdString();
    EXPECT_EQ(link->isTcp(), c.tcp);
    EXPECT_EQ(link->where().toStdString(), c.where);
    if (!c.tcp) {
        EXPECT_EQ(link->baud, c.baud);
        EXPECT_EQ(link->parity, c.parity);
        EXPECT_EQ(link->framing, c.framing);
        EXPECT_EQ(link->stopBits, c.stop);
        EXPECT_EQ(link->dataBits, c.data);
    }
    const auto again = TLinkAddress::parse(TLinkAddress::text(*link));
    ASSERT_TRUE(again) << TLinkAddress::text(*link).toStdString();
    EXPECT_EQ(TLinkAddress::text(*again), TLinkAddress::text(*link));
    EXPECT_TRUE(TLinkAddress::sameSettings(*again, *link));
}

// These rows pin down the defaults. A gateway without a port gets 502, and IPv6 hosts keep their
// brackets. A bare serial port reads as 19200 8N1 RTU. Names and values take any case ("parity=e",
// "framing=ASCII"). A '%' in a port name stays literal, and timeout may come before or after other
// settings.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkAddressGood,
    ::testing::Values(TGoodLink{"tcp://127.0.0.1:5905", true, "127.0.0.1:5905", 0, psNone, tmRTU, sb1, db8},
                      TGoodLink{"TCP://[::1]:502", true, "[::1]:502", 0, psNone, tmRTU, sb1, db8},
                      TGoodLink{"tcp://gateway-3", true, "gateway-3:502", 0, psNone, tmRTU, sb1, db8},
                      TGoodLink{"serial:/dev/ttyUSB0", false, "/dev/ttyUSB0", 19200, psNone, tmRTU, sb1, db8},
                      TGoodLink{"serial:/dev/ttyUSB0?baud=19200&parity=N&framing=rtu", false, "/dev/ttyUSB0", 19200,
                                psNone, tmRTU, sb1, db8},
                      TGoodLink{"serial:ttyS1?baud=9600&parity=e&framing=ASCII&stop=2&data=7", false, "ttyS1", 9600,
                                psEven, tmASCII, sb2, db7},
                      TGoodLink{"serial:/dev/pts/7?parity=O", false, "/dev/pts/7", 19200, psOdd, tmRTU, sb1, db8},
                      TGoodLink{"serial:/dev/x%5y%1", false, "/dev/x%5y%1", 19200, psNone, tmRTU, sb1, db8},
                      TGoodLink{"tcp://127.0.0.1:502?timeout=2500", true, "127.0.0.1:502", 0, psNone, tmRTU, sb1, db8},
                      TGoodLink{"serial:/dev/ttyS0?timeout=300&baud=9600", false, "/dev/ttyS0", 9600, psNone, tmRTU,
                                sb1, db8}));

// The usual time-out is 1000 ms. It is left out of the written text, while any other value is
// written back. On a serial link the written text spells out the settings, with timeout after
// framing.
TEST(LinkAddress, TheReplyTimeOutIsReadAndWrittenOnlyWhenNotTheUsualOne)
{
    EXPECT_EQ(TLinkAddress::parse(QStringLiteral("tcp://127.0.0.1:502?timeout=2500"))->replyTimeoutMs, 2500);
    EXPECT_EQ(TLinkAddress::parse(QStringLiteral("tcp://127.0.0.1:502"))->replyTimeoutMs, 1000);
    EXPECT_EQ(TLinkAddress::text(*TLinkAddress::parse(QStringLiteral("tcp://127.0.0.1:502"))),
              QStringLiteral("tcp://127.0.0.1:502"));
    EXPECT_EQ(TLinkAddress::text(*TLinkAddress::parse(QStringLiteral("tcp://127.0.0.1:502?timeout=2500"))),
              QStringLiteral("tcp://127.0.0.1:502?timeout=2500"));
    EXPECT_TRUE(TLinkAddress::text(*TLinkAddress::parse(QStringLiteral("serial:/dev/ttyS0?timeout=300")))
                    .endsWith(QStringLiteral("&framing=rtu&timeout=300")));
}

// Each pair is an address that must be refused and a phrase that its error must contain. Only
// containment is checked, so the rest of the message may change.
class LinkAddressBad : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(LinkAddressBad, IsRefusedWithItsReason)
{
    QString error;
    EXPECT_FALSE(TLinkAddress::parse(QString::fromUtf8(GetParam().first), &error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().second))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkAddressBad,
    ::testing::Values(std::pair{"udp://127.0.0.1:502", "neither tcp://"}, std::pair{"127.0.0.1:502", "neither tcp://"},
                      std::pair{"tcp://", "names no gateway"}, std::pair{"tcp://127.0.0.1:0", "port"},
                      std::pair{"tcp://::1", "[::1]"}, std::pair{"serial:", "names no serial port"},
                      std::pair{"serial:?baud=9600", "names no serial port"},
                      std::pair{"serial:/dev/tty USB0", "blank"},
                      std::pair{"serial:/dev/ttyUSB0?baud=fast", "baud rate"},
                      std::pair{"serial:/dev/ttyUSB0?baud=12", "baud rate"},
                      std::pair{"serial:/dev/ttyUSB0?speed=9600", "\"speed\" is not a serial setting"},
                      std::pair{"serial:/dev/ttyUSB0?baud=9600&baud=19200", "given twice"},
                      std::pair{"serial:/dev/ttyUSB0?parity=X", "parity"},
                      std::pair{"serial:/dev/ttyUSB0?framing=tcp", "framing"},
                      std::pair{"serial:/dev/ttyUSB0?stop=3", "stop bits"},
                      std::pair{"serial:/dev/ttyUSB0?data=9", "data bits"},
                      std::pair{"serial:/dev/ttyUSB0?baud", "setting=value"},
                      std::pair{"serial:/dev/ttyUSB0?timeout=5", "reply time-out"},
                      std::pair{"tcp://127.0.0.1:502?timeout=x", "reply time-out"},
                      std::pair{"tcp://127.0.0.1:502?baud=9600", "a gateway takes only timeout=MS"},
                      std::pair{"tcp://127.0.0.1:502?", "setting=value"}));

// Host case and the default port 502 are folded into lineKey, so "GW.local:502" and "gw.local" are
// one line and port 503 is another. One serial port is one line at any baud. sameSettings counts
// explicit values equal to the defaults as the same.
TEST(LinkAddress, OneGatewayOrOnePortIsOneLineWhateverItsSettings)
{
    const auto a = TLinkAddress::parse(QStringLiteral("tcp://GW.local:502"));
    const auto b = TLinkAddress::parse(QStringLiteral("tcp://gw.local"));
    const auto c = TLinkAddress::parse(QStringLiteral("tcp://gw.local:503"));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(TLinkAddress::lineKey(*a), TLinkAddress::lineKey(*b));
    EXPECT_NE(TLinkAddress::lineKey(*a), TLinkAddress::lineKey(*c));

    const auto fast = TLinkAddress::parse(QStringLiteral("serial:/dev/ttyUSB0?baud=19200"));
    const auto slow = TLinkAddress::parse(QStringLiteral("serial:/dev/ttyUSB0?baud=9600"));
    const auto same = TLinkAddress::parse(QStringLiteral("serial:/dev/ttyUSB0?framing=rtu&parity=N"));
    ASSERT_TRUE(fast && slow && same);
    EXPECT_EQ(TLinkAddress::lineKey(*fast), TLinkAddress::lineKey(*slow));
    EXPECT_FALSE(TLinkAddress::sameSettings(*fast, *slow));
    EXPECT_TRUE(TLinkAddress::sameSettings(*fast, *same));
}
} // namespace
