// The line scan against simulated controllers, on a pseudo-terminal (the
// serial link) and behind a TCP port (the gateway link): what answers is
// found with its model and series number; what only seems to answer (an
// echoing adapter, a late or misaddressed reply, damaged bytes, a refusal) is
// named and never taken for a controller; a unit at other line settings is
// found only at its own; and a cancelled scan stops at once.
#include "fleet/LineScanner.h"
#include "sim/SimController.h"
#include "sim/SimLine.h"
#include "sim/SimPtyServer.h"
#include "sim/SimTcpServer.h"

#include <QHostAddress>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class TTransport { serial, tcp };

std::string transportName(const ::testing::TestParamInfo<TTransport>& info)
{
    return info.param == TTransport::serial ? "Serial" : "Tcp";
}

constexpr int scanReplyTimeoutMs = 100;
constexpr int scanWaitMs = 30000;

using TClueKind = TLineScanner::TClue::TKind;

class LineScan : public ::testing::TestWithParam<TTransport> {
protected:
    TSimController& add(std::uint8_t address)
    {
        TSimController* unit = line.addUnit(address);
        EXPECT_NE(unit, nullptr);
        return *unit;
    }

    // Serves the line and points the scanner at it (19200 8N1 RTU on the pseudo-terminal).
    void serve(TTransport transport)
    {
        TLinkDescription d;
        if (transport == TTransport::serial) {
            pty = std::make_unique<TSimPtyServer>(line);
            pty->setPortSettings(port);
            pty->setLineEcho(lineEcho);
            ASSERT_TRUE(pty->open()) << pty->errorString().toStdString();
            pty->clock().stop();
            QObject::connect(pty.get(), &TSimPtyServer::requestReceived, [this] { ++requests; });
            d.transport = TLinkDescription::TTransport::serial;
            d.serialPort = pty->slavePath();
        } else {
            tcp = std::make_unique<TSimTcpServer>(line);
            ASSERT_TRUE(tcp->listen(QHostAddress::LocalHost, 0));
            tcp->clock().stop();
            QObject::connect(tcp.get(), &TSimTcpServer::requestReceived, [this] { ++requests; });
            d.transport = TLinkDescription::TTransport::tcp;
            d.port = tcp->serverPort();
        }
        scanner.setLine(d);
        scanner.setReplyTimeoutMs(scanReplyTimeoutMs);
        QObject::connect(&scanner, &TLineScanner::progress, [this](int done, int total) {
            progress.push_back(done);
            totals.push_back(total);
        });
        QObject::connect(&scanner, &TLineScanner::finished, [this](TLineScanner::TEnd end) { ends.push_back(end); });
    }

    void scan(std::uint8_t first, std::uint8_t last)
    {
        scanner.setAddresses(first, last);
        scanner.start();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !ends.empty(); }, scanWaitMs)) << "the scan did not end";
    }

    std::vector<std::uint8_t> foundAddresses() const
    {
        std::vector<std::uint8_t> out;
        for (const TLineScanner::TFound& f : scanner.found())
            out.push_back(f.address);
        std::sort(out.begin(), out.end());
        return out;
    }

    const TLineScanner::TClue* clue(TClueKind kind) const
    {
        const auto& clues = scanner.clues();
        const auto it = std::find_if(clues.begin(), clues.end(), [kind](const auto& c) { return c.kind == kind; });
        return it == clues.end() ? nullptr : &*it;
    }

    const TLineScanner::TFound* found(std::uint8_t address) const
    {
        const auto& all = scanner.found();
        const auto it = std::find_if(all.begin(), all.end(), [address](const auto& f) { return f.address == address; });
        return it == all.end() ? nullptr : &*it;
    }

    TSimLine line;
    TSimPtyServer::TPortSettings port;
    bool lineEcho = false;
    std::unique_ptr<TSimPtyServer> pty;
    std::unique_ptr<TSimTcpServer> tcp;
    TLineScanner scanner;
    std::vector<int> progress;
    std::vector<int> totals;
    std::vector<TLineScanner::TEnd> ends;
    int requests = 0; // requests the simulated line heard
};

} // namespace

// Units 3 and 17 on one line are found, each with its own model and series
// number, and nothing else is; the progress climbs one address at a time to
// the whole range.
TEST_P(LineScan, FindsTheUnitsOfTheLineWithTheirModelAndSeriesNumber)
{
    add(3);
    TSimController& solvane = add(17);
    solvane.setModelCode(4);
    solvane.setModelNumber(150);
    solvane.setSeriesNumber(7);
    serve(GetParam());
    scan(1, 20);

    ASSERT_EQ(ends, std::vector<TLineScanner::TEnd>{TLineScanner::TEnd::complete});
    EXPECT_EQ(foundAddresses(), (std::vector<std::uint8_t>{3, 17}));
    const TLineScanner::TFound* pmo = found(3);
    const TLineScanner::TFound* other = found(17);
    ASSERT_TRUE(pmo && other);
    EXPECT_TRUE(pmo->isController());
    EXPECT_EQ(pmo->modelCode, 2);
    EXPECT_EQ(pmo->modelName.toStdString(), "R47 Pmo");
    EXPECT_EQ(pmo->seriesNumber.toStdString(), "R4771201042");
    EXPECT_EQ(other->modelCode, 4);
    EXPECT_EQ(other->modelName.toStdString(), "R47 Solvane");
    EXPECT_EQ(other->seriesNumber.toStdString(), "R47S150-00007");
    EXPECT_EQ(other->tcp, GetParam() == TTransport::tcp);
    EXPECT_FALSE(other->echoingLine);
    EXPECT_TRUE(scanner.clues().empty()) << scanner.clues().front().text().toStdString();

    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 20);
    EXPECT_TRUE(std::all_of(totals.begin(), totals.end(), [](int t) { return t == 20; }));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(scanner.done(), scanner.total());
}

// What only looks like an answer is named, and taken for no controller: a
// reply that comes after the time-out is asked for again and found; one whose
// frame is damaged, and one that carries another unit's address (that unit
// itself silent), are clues; a device that refuses the status block is listed
// as answering, not as a controller.
TEST_P(LineScan, NamesLateMisaddressedAndDamagedRepliesAndFindsTheLateUnit)
{
    add(3);
    add(5).faults().badCrc = true;
    add(7).faults().wrongAddress = true; // answers as unit 8
    add(9).faults().exceptionCode = 2;
    // Last of the faulty ones, so that the line it holds up delays no other's
    // reply; its reply lands in the middle of the third wait after its own.
    add(12).faults().delayMs = scanReplyTimeoutMs * 5 / 2;
    serve(GetParam());
    scan(1, 16);

    ASSERT_EQ(ends, std::vector<TLineScanner::TEnd>{TLineScanner::TEnd::complete});
    EXPECT_EQ(foundAddresses(), (std::vector<std::uint8_t>{3, 9, 12}));
    ASSERT_TRUE(found(12));
    EXPECT_TRUE(found(12)->isController());
    EXPECT_EQ(found(12)->seriesNumber.toStdString(), "R4771201042");
    ASSERT_TRUE(found(9));
    EXPECT_FALSE(found(9)->isController());
    EXPECT_EQ(found(9)->exceptionCode, 2);

    const TLineScanner::TClue* late = clue(TClueKind::lateReply);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->heardUnit, 12);
    const TLineScanner::TClue* misaddressed = clue(TClueKind::otherAddress);
    ASSERT_TRUE(misaddressed);
    EXPECT_EQ(misaddressed->asked, 7);
    EXPECT_EQ(misaddressed->heardUnit, 8);
    const TLineScanner::TClue* damaged = clue(TClueKind::damaged);
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->asked, 5);
    EXPECT_FALSE(clue(TClueKind::echo));
    EXPECT_EQ(scanner.clues().size(), 3u);
}

// Cancelled after a few addresses, the scan ends at once: what it found so far
// stays, and no request leaves afterwards.
TEST_P(LineScan, CancelledMidScanStopsAskingAndKeepsWhatItFound)
{
    add(2);
    add(200);
    serve(GetParam());
    QObject::connect(&scanner, &TLineScanner::progress, [this](int done, int) {
        if (done == 5)
            scanner.cancel();
    });
    scan(1, 247);

    ASSERT_EQ(ends, std::vector<TLineScanner::TEnd>{TLineScanner::TEnd::cancelled});
    EXPECT_FALSE(scanner.isRunning());
    EXPECT_EQ(foundAddresses(), std::vector<std::uint8_t>{2});
    EXPECT_GE(scanner.done(), 5);
    EXPECT_LE(scanner.done(), 6); // the answer already on its way may still count
    const int doneAtEnd = scanner.done();
    const int requestsAtEnd = requests;
    EXPECT_GE(requestsAtEnd, 5);
    QTest::qWait(6 * scanReplyTimeoutMs);
    EXPECT_EQ(requests, requestsAtEnd) << "requests left after the scan ended";
    EXPECT_EQ(scanner.done(), doneAtEnd);
    EXPECT_EQ(ends.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Transports, LineScan, ::testing::Values(TTransport::serial, TTransport::tcp),
                         transportName);

// A controller at 9600 baud with even parity does not answer a line at 19200
// without parity; trying the usual settings finds it at its own, and only there.
TEST_F(LineScan, AControllerAtOtherLineSettingsIsFoundByTryingTheUsualOnes)
{
    add(5);
    port.baud = 9600;
    port.parity = 'E';
    serve(TTransport::serial);
    scan(4, 6);
    ASSERT_EQ(ends, std::vector<TLineScanner::TEnd>{TLineScanner::TEnd::complete});
    EXPECT_TRUE(scanner.found().empty()) << "found at the line's own 19200 8N1";

    ends.clear();
    scanner.setOtherSettings(TLineScanner::usualSettings());
    scan(4, 6);
    ASSERT_EQ(ends, std::vector<TLineScanner::TEnd>{TLineScanner::TEnd::complete});
    ASSERT_EQ(foundAddresses(), std::vector<std::uint8_t>{5});
    const TLineScanner::TLineSetting& at = scanner.found().front().setting;
    EXPECT_EQ(at.text().toStdString(), "9600 8E1 RTU");
    EXPECT_EQ(at.baud, 9600u);
    EXPECT_EQ(at.parity, psEven);
    EXPECT_EQ(at.framing, tmRTU);
    EXPECT_GT(scanner.plan().size(), 20u);
    EXPECT_EQ(scanner.plan().front().text().toStdString(), "19200 8N1 RTU");
    EXPECT_EQ(scanner.done(), scanner.total());
}

// An adapter that echoes every request answers every address with our own
// bytes: no address is taken for a controller because of it; the echo is named
// once, skipped from then on, and the one real unit is found behind it.
TEST_F(LineScan, AnEchoingLineIsNotTakenForAController)
{
    add(4);
    lineEcho = true;
    serve(TTransport::serial);
    // The echo and the reply both cross the line within the time-out: room
    // for a loaded machine, as nothing here is about speed.
    scanner.setReplyTimeoutMs(4 * scanReplyTimeoutMs);
    scan(1, 8);
    ASSERT_EQ(ends, std::vector<TLineScanner::TEnd>{TLineScanner::TEnd::complete});
    EXPECT_EQ(foundAddresses(), std::vector<std::uint8_t>{4});
    EXPECT_TRUE(scanner.found().front().echoingLine);
    EXPECT_EQ(scanner.found().front().modelCode, 2);
    const TLineScanner::TClue* echo = clue(TClueKind::echo);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->asked, 1);
    EXPECT_EQ(std::count_if(scanner.clues().begin(), scanner.clues().end(),
                            [](const auto& c) { return c.kind == TClueKind::echo; }),
              1);
    EXPECT_EQ(scanner.done(), 8);
}

// A port that will not open ends the scan as failed, with the system's reason.
TEST_F(LineScan, APortThatWillNotOpenFailsTheScan)
{
    TLinkDescription d;
    d.transport = TLinkDescription::TTransport::serial;
    d.serialPort = QStringLiteral("/dev/r47-no-such-port");
    scanner.setLine(d);
    QObject::connect(&scanner, &TLineScanner::finished, [this](TLineScanner::TEnd end) { ends.push_back(end); });
    scan(1, 3);
    ASSERT_EQ(ends, std::vector<TLineScanner::TEnd>{TLineScanner::TEnd::failed});
    EXPECT_EQ(scanner.failure().kind, TLinkFailure::TKind::portOpen);
    EXPECT_NE(scanner.failure().systemError, 0);
    EXPECT_FALSE(scanner.lineLost());
    EXPECT_TRUE(scanner.found().empty());
}
