// The pseudo-terminal server at line settings of its own: a client that set
// the line to other bit rate or parity is not understood (as on a real line,
// where its bytes arrive as garbage), and an echoing adapter sends every
// request back whoever it is for, even when no unit understands it.
#include "SimTestFrames.h"
#include "modbus/SerialLineSettings.h"
#include "sim/SimController.h"
#include "sim/SimLine.h"
#include "sim/SimPtyServer.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace simtest;

namespace {

// Opens the line at `settings`, sends `request`, and gives back every byte
// heard within `waitMs` (silence is a possible answer).
Bytes exchange(const QString& path, const TSerialLineSettings& settings, const Bytes& request, int waitMs = 200)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path.toStdString();
    if (fd < 0)
        return {};
    EXPECT_EQ(applySerialLineSettings(fd, settings), 0);
    EXPECT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    Bytes heard;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitMs) {
        QTest::qWait(5); // the server runs on this thread's event loop
        std::uint8_t chunk[256];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
            heard.insert(heard.end(), chunk, chunk + n);
    }
    ::close(fd);
    return heard;
}

TSerialLineSettings lineAt(std::uint32_t baud, TParityScheme parity)
{
    TSerialLineSettings s;
    s.baudRate = baud;
    s.parity = parity;
    return s;
}

} // namespace

TEST(SimPtyServer, AnswersOnlyAClientAtItsOwnBitRateAndParity)
{
    const struct {
        std::uint32_t serverBaud; // 0: any
        char serverParity;
        std::uint32_t clientBaud;
        TParityScheme clientParity;
        bool answered;
    } cases[] = {
        {0, 'N', 19200, psNone, true},
        {0, 'N', 9600, psOdd, true},
        {9600, 'E', 9600, psEven, true},
        {9600, 'E', 19200, psEven, false},
        {9600, 'E', 9600, psNone, false},
        {9600, 'E', 9600, psOdd, false},
        {19200, 'N', 19200, psNone, true},
        {19200, 'N', 19200, psEven, false},
        {19200, 'O', 19200, psOdd, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("server " + std::to_string(c.serverBaud) + c.serverParity + ", client " +
                     std::to_string(c.clientBaud) + " parity " + std::to_string(c.clientParity));
        TSimLine line;
        line.addUnit(3)->setModelCode(4);
        TSimPtyServer server(line);
        server.setPortSettings(TSimPtyServer::TPortSettings{c.serverBaud, c.serverParity});
        ASSERT_TRUE(server.open()) << server.errorString().toStdString();
        server.clock().stop();
        const Bytes heard = exchange(server.slavePath(), lineAt(c.clientBaud, c.clientParity), rtu(3, readPdu(32501, 1)));
        EXPECT_EQ(heard, c.answered ? rtu(3, Bytes{3, 2, 0, 4}) : Bytes{});
        EXPECT_EQ(server.requestCount(), c.answered ? 1 : 0);
    }
}

// The adapter's echo is the client's own bytes at the client's own settings:
// it comes for an address no unit holds, and at settings no unit understands.
TEST(SimPtyServer, AnEchoingLineSendsEveryRequestBack)
{
    TSimLine line;
    line.addUnit(3)->setModelCode(2);
    TSimPtyServer server(line);
    server.setPortSettings(TSimPtyServer::TPortSettings{19200, 'N'});
    server.setLineEcho(true);
    ASSERT_TRUE(server.open()) << server.errorString().toStdString();
    server.clock().stop();
    const Bytes toUnit = rtu(3, readPdu(32501, 1));
    const Bytes toNobody = rtu(4, readPdu(32501, 1));
    EXPECT_EQ(exchange(server.slavePath(), lineAt(19200, psNone), toUnit), join({toUnit, rtu(3, Bytes{3, 2, 0, 2})}));
    EXPECT_EQ(exchange(server.slavePath(), lineAt(19200, psNone), toNobody), toNobody);
    EXPECT_EQ(exchange(server.slavePath(), lineAt(9600, psEven), toUnit), toUnit);
}
