#include "sim/SimPtyServer.h"

#include "link/Crc16.h"
#include "sim/SimController.h"
#include "sim/SimRtuFramer.h"

#include <algorithm>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
std::uint8_t lrc(const std::uint8_t* bytes, std::size_t count)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return static_cast<std::uint8_t>(-sum);
}

int hexValue(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

TSimPtyServer::TSimPtyServer(TSimController& controller, QObject* parent)
    : QObject(parent), controller_(controller), clock_(controller)
{
    silence_.setSingleShot(true);
    silence_.setTimerType(Qt::PreciseTimer);
    silence_.setInterval(4);
    connect(&silence_, &QTimer::timeout, this, &TSimPtyServer::rtuFrameEnded);
}

TSimPtyServer::~TSimPtyServer()
{
    close();
}

bool TSimPtyServer::open(bool ascii)
{
    close();
    ascii_ = ascii;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        if (master >= 0)
            ::close(master);
        return false;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        ::close(master);
        return false;
    }
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    master_ = master;
    slaveHold_ = slave;
    slavePath_ = QString::fromLocal8Bit(name);
    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TSimPtyServer::readable);
    clock_.start();
    return true;
}

void TSimPtyServer::close()
{
    clock_.stop();
    silence_.stop();
    delete notifier_;
    notifier_ = nullptr;
    if (master_ >= 0)
        ::close(master_);
    if (slaveHold_ >= 0)
        ::close(slaveHold_);
    master_ = slaveHold_ = -1;
    buffer_.clear();
    busy_ = false;
}

void TSimPtyServer::readable()
{
    std::uint8_t chunk[512];
    for (;;) {
        const ssize_t got = ::read(master_, chunk, sizeof chunk);
        if (got <= 0)
            break;
        if (busy_)
            continue; // a device busy with its reply does not listen
        buffer_.insert(buffer_.end(), chunk, chunk + got);
        // Nothing sensible is that long: drop the oldest bytes of line noise.
        if (buffer_.size() > 4096)
            buffer_.erase(buffer_.begin(), buffer_.end() - 1024);
    }
    if (ascii_)
        scanAscii();
    else
        silence_.start();
}

void TSimPtyServer::rtuFrameEnded()
{
    std::vector<std::uint8_t> frame;
    frame.swap(buffer_);
    if (frame.size() < 4 || frame.size() > TSimRtuFramer::maxFrame)
        return;
    const std::uint16_t crc = CRC16(frame.data(), frame.size() - 2);
    if ((crc & 0xFF) != frame[frame.size() - 2] || (crc >> 8) != frame[frame.size() - 1])
        return; // a damaged request gets no answer
    serve(std::vector<std::uint8_t>(frame.begin(), frame.end() - 2), frame);
}

void TSimPtyServer::scanAscii()
{
    for (;;) {
        buffer_.erase(buffer_.begin(), std::find(buffer_.begin(), buffer_.end(), ':'));
        const auto lf = std::find(buffer_.begin(), buffer_.end(), '\n');
        if (lf == buffer_.end())
            return;
        std::vector<std::uint8_t> text(buffer_.begin(), lf + 1);
        buffer_.erase(buffer_.begin(), lf + 1);
        // A ':' inside restarts the frame, as on the line.
        const auto restart = std::find(text.rbegin(), text.rend(), ':');
        text.erase(text.begin(), restart.base() - 1);
        if (text.size() < 9 || text.size() % 2 == 0 || text[text.size() - 2] != '\r')
            continue;
        std::vector<std::uint8_t> bytes;
        bool good = true;
        for (std::size_t i = 1; i + 2 < text.size(); i += 2) {
            const int high = hexValue(text[i]);
            const int low = hexValue(text[i + 1]);
            good = good && high >= 0 && low >= 0;
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
        }
        if (!good || lrc(bytes.data(), bytes.size() - 1) != bytes.back())
            continue; // a damaged request gets no answer
        bytes.pop_back();
        serve(bytes, text);
    }
}

void TSimPtyServer::serve(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& wire)
{
    // frame: address and PDU, without the check; wire: the request as it came.
    ++requests_;
    emit requestReceived();
    const std::uint8_t address = frame[0];
    const std::vector<std::uint8_t> pdu(frame.begin() + 1, frame.end());
    const TSimReply reply = controller_.serve(address, pdu);
    if (reply.echo)
        send(wire);
    if (!reply.pdu || address == 0)
        return;
    const std::vector<std::uint8_t> answer = encode(reply.address, *reply.pdu, reply.corruptCheck);
    if (reply.delayMs <= 0) {
        send(answer);
        return;
    }
    busy_ = true;
    QTimer::singleShot(reply.delayMs, Qt::PreciseTimer, this, [this, answer] {
        busy_ = false;
        if (master_ >= 0)
            send(answer);
    });
}

std::vector<std::uint8_t> TSimPtyServer::encode(std::uint8_t address, const std::vector<std::uint8_t>& pdu,
    bool corrupt) const
{
    if (!ascii_)
        return TSimRtuFramer::frame(address, pdu, corrupt);
    std::vector<std::uint8_t> bytes{address};
    bytes.insert(bytes.end(), pdu.begin(), pdu.end());
    std::uint8_t check = lrc(bytes.data(), bytes.size());
    if (corrupt)
        check = static_cast<std::uint8_t>(check ^ 0xFF);
    bytes.push_back(check);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::vector<std::uint8_t> text{':'};
    for (std::uint8_t b : bytes) {
        text.push_back(static_cast<std::uint8_t>(digits[b >> 4]));
        text.push_back(static_cast<std::uint8_t>(digits[b & 0x0F]));
    }
    text.push_back('\r');
    text.push_back('\n');
    return text;
}

void TSimPtyServer::send(const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size() && master_ >= 0) {
        const ssize_t put = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EAGAIN) {
            pollfd out{master_, POLLOUT, 0};
            if (::poll(&out, 1, 1000) <= 0)
                return;
        } else if (!(put < 0 && errno == EINTR)) {
            return;
        }
    }
}
