/*
 * Bytes from the client arrive on the pseudo-terminal's master end and collect in buffer_. In RTU
 * mode each read rearms a timerfd for the request silence, and its expiry closes the frame; in
 * ASCII mode a frame is cut out as soon as its LF arrives. A frame whose CRC or LRC checks goes to
 * serve(), which applies line echo and the port-settings check, asks the line for a reply and
 * sends it framed the same way, either at once or after the reply's delay, during which input is
 * discarded.
 */
#include "sim/SimPtyServer.h"

#include "link/Crc16.h"
#include "sim/SimController.h"
#include "sim/SimLine.h"
#include "sim/SimRtuFramer.h"

// termios2 (the line's exact bit rate) comes from the kernel's header, which
// clashes with <termios.h>; this file uses only the former.
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <asm/termbits.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
// Two's complement of the byte sum modulo 256, so the bytes plus the check sum to zero; e.g. 0x01
// 0x03 0x00 sum to 0x04 and give 0xFC.
std::uint8_t lrc(const std::uint8_t* bytes, std::size_t count)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return static_cast<std::uint8_t>(-sum);
}

// Standard codes map through the table, while BOTHER means an arbitrary rate held in c_ospeed. An
// unknown code gives 0, which requestSilence answers with its floor and clientMatchesPort counts
// as a mismatch.
std::uint32_t bitRate(const struct termios2& tio)
{
    static constexpr struct {
        tcflag_t code;
        std::uint32_t rate;
    } rates[] = {{B110, 110}, {B300, 300}, {B600, 600}, {B1200, 1200}, {B2400, 2400}, {B4800, 4800},
        {B9600, 9600}, {B19200, 19200}, {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400},
        {B460800, 460800}, {B921600, 921600}};
    const tcflag_t code = tio.c_cflag & CBAUD;
    if (code == BOTHER)
        return tio.c_ospeed;
    for (const auto& r : rates)
        if (r.code == code)
            return r.rate;
    return 0;
}

// Only upper-case hex digits are accepted; a lower-case letter gives -1 and so fails the whole
// frame.
int hexValue(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

// ownLine_ is declared before line_ and clock_, so it is destroyed after them and the clock never
// outlives the line it drives.
TSimPtyServer::TSimPtyServer(TSimController& controller, QObject* parent)
    : TSimPtyServer(*new TSimLine(controller), parent)
{
    ownLine_.reset(&line_);
}

TSimPtyServer::TSimPtyServer(TSimLine& line, QObject* parent)
    : QObject(parent), line_(line), clock_(line)
{
}

TSimPtyServer::~TSimPtyServer()
{
    close();
}

bool TSimPtyServer::open(bool ascii)
{
    // Any earlier pseudo-terminal is closed first, so open() can be called again to start over.
    close();
    ascii_ = ascii;
    // The master is non-blocking: readable() and send() rely on read and write returning instead
    // of waiting.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        if (master >= 0)
            ::close(master);
        return false;
    }
    // Holding the slave also gives requestSilence and clientMatchesPort a descriptor to read the
    // settings the client sets on the line.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        ::close(master);
        return false;
    }
    struct termios2 tio {};
    ioctl(slave, TCGETS2, &tio);
    // Raw mode: no break or parity marking, no CR/LF translation, no flow control, echo or signal
    // characters, and eight data bits, so binary RTU frames pass unchanged.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    tio.c_cflag |= CS8;
    ioctl(slave, TCSETS2, &tio);
    // A timerfd gives microsecond resolution; it is armed one-shot, and each read rearms it.
    silenceTimer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (silenceTimer_ < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        ::close(slave);
        ::close(master);
        return false;
    }
    silenceNotifier_ = new QSocketNotifier(silenceTimer_, QSocketNotifier::Read, this);
    connect(silenceNotifier_, &QSocketNotifier::activated, this, [this] {
        std::uint64_t expirations = 0;
        // Reading the expiration count clears the timerfd's readable state; a failed read means
        // there is nothing to act on.
        if (::read(silenceTimer_, &expirations, sizeof expirations) <= 0)
            return;
        // Bytes that arrived but were not read yet (a busy thread) mean the
        // line was not silent: they belong to this request.
        int queued = 0;
        if (::ioctl(master_, FIONREAD, &queued) == 0 && queued > 0)
            readable();
        else
            rtuFrameEnded();
    });
    // The descriptors are stored only once every step has succeeded, so a failed open leaves the
    // server closed.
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
    // The notifiers are deleted before their descriptors are closed, so none watches a closed
    // descriptor; each handle ends at -1 or nullptr, letting open() and the destructor both call
    // close().
    delete notifier_;
    notifier_ = nullptr;
    delete silenceNotifier_;
    silenceNotifier_ = nullptr;
    if (silenceTimer_ >= 0)
        ::close(silenceTimer_);
    silenceTimer_ = -1;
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
        // The master is drained until read returns nothing, since the notifier reports one
        // readable state; any error, EAGAIN included, ends the loop.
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
    // An ASCII frame ends at its LF, so it is cut at once; an RTU frame ends only with silence, so
    // each read restarts the timer.
    if (ascii_)
        scanAscii();
    else
        startSilence();
}

std::chrono::microseconds TSimPtyServer::requestSilence() const
{
    constexpr std::chrono::microseconds floor(1750);
    struct termios2 tio {};
    // The client's settings are read on each call, so a rate change applies to the next request.
    if (slaveHold_ < 0 || ioctl(slaveHold_, TCGETS2, &tio) != 0)
        return floor;
    const std::uint32_t rate = bitRate(tio);
    if (rate == 0)
        return floor;
    const tcflag_t size = tio.c_cflag & CSIZE;
    const int dataBits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    // Character bits are start, data, optional parity and one or two stops: 10 at 8N1, 11 at 8E1.
    const int bits = 1 + dataBits + ((tio.c_cflag & PARENB) ? 1 : 0) + ((tio.c_cflag & CSTOPB) ? 2 : 1);
    // 3.5 characters of 11 bits at 19200 baud = 38.5 × 1e6 / 19200 µs = 2.005 ms.
    const auto us = static_cast<std::int64_t>((7ull * static_cast<std::uint64_t>(bits) * 1000000ull + 2ull * rate - 1)
        / (2ull * rate));
    // The integer division rounds up 3.5 × bits × 1e6 / rate. Fast rates hit the floor: 11 bits at
    // 115200 baud give 335 µs, so 1750 µs is returned.
    return std::max(floor, std::chrono::microseconds(us));
}

bool TSimPtyServer::clientMatchesPort() const
{
    // Baud 0 means no port settings were given, so every client matches.
    if (port_.baud == 0)
        return true;
    struct termios2 tio {};
    if (slaveHold_ < 0 || ioctl(slaveHold_, TCGETS2, &tio) != 0)
        return false;
    // INPCK also counts as parity on because the pseudo-terminal clears PARENB; PARODD then picks
    // odd over even. Data and stop bits are not compared.
    const bool parityOn = (tio.c_cflag & PARENB) != 0 || (tio.c_iflag & INPCK) != 0;
    const char parity = !parityOn ? 'N' : (tio.c_cflag & PARODD) != 0 ? 'O' : 'E';
    return bitRate(tio) == port_.baud && parity == port_.parity;
}

void TSimPtyServer::startSilence()
{
    const auto us = requestSilence().count();
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(us / 1000000);
    when.it_value.tv_nsec = static_cast<long>(us % 1000000) * 1000;
    // Setting an armed timerfd replaces its expiry, so the silence counts from the last read; the
    // zero it_interval keeps it one-shot. E.g. 2005 µs becomes 0 s and 2005000 ns.
    timerfd_settime(silenceTimer_, 0, &when, nullptr);
}

void TSimPtyServer::rtuFrameEnded()
{
    std::vector<std::uint8_t> frame;
    // The buffer is taken whole, so the next request starts empty whether or not this one is
    // served.
    frame.swap(buffer_);
    // Fewer than four bytes cannot hold an address, a function code and the two CRC bytes.
    if (frame.size() < 4 || frame.size() > TSimRtuFramer::maxFrame)
        return;
    const std::uint16_t crc = CRC16(frame.data(), frame.size() - 2);
    // The CRC travels low byte first.
    if ((crc & 0xFF) != frame[frame.size() - 2] || (crc >> 8) != frame[frame.size() - 1])
        return; // a damaged request gets no answer
    serve(std::vector<std::uint8_t>(frame.begin(), frame.end() - 2), frame);
}

void TSimPtyServer::scanAscii()
{
    for (;;) {
        // Bytes before the first ':' are dropped; a frame without its LF yet stays for the next
        // read.
        buffer_.erase(buffer_.begin(), std::find(buffer_.begin(), buffer_.end(), ':'));
        const auto lf = std::find(buffer_.begin(), buffer_.end(), '\n');
        if (lf == buffer_.end())
            return;
        std::vector<std::uint8_t> text(buffer_.begin(), lf + 1);
        buffer_.erase(buffer_.begin(), lf + 1);
        // A ':' inside restarts the frame, as on the line.
        const auto restart = std::find(text.rbegin(), text.rend(), ':');
        // restart.base() - 1 points at the last ':', so only the text from it to the LF is kept.
        text.erase(text.begin(), restart.base() - 1);
        // A frame is ':', an even number of hex digits and CR LF, so its length is odd; nine is
        // the least, three bytes for address, function and LRC.
        if (text.size() < 9 || text.size() % 2 == 0 || text[text.size() - 2] != '\r')
            continue;
        std::vector<std::uint8_t> bytes;
        bool good = true;
        // Decodes the pairs after ':' up to CR LF; e.g. ":010300FC\r\n" gives 01 03 00 FC. A bad
        // digit still pushes a byte, but clears good.
        for (std::size_t i = 1; i + 2 < text.size(); i += 2) {
            const int high = hexValue(text[i]);
            const int low = hexValue(text[i + 1]);
            good = good && high >= 0 && low >= 0;
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
        }
        if (!good || lrc(bytes.data(), bytes.size() - 1) != bytes.back())
            continue; // a damaged request gets no answer
        // The LRC is dropped so serve gets the address and PDU only.
        bytes.pop_back();
        serve(bytes, text);
    }
}

void TSimPtyServer::serve(const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& wire)
{
    // frame: address and PDU, without the check; wire: the request as it came.
    if (lineEcho_)
        send(wire);
    if (!clientMatchesPort())
        return; // heard at other settings: garbage to every unit
    // Only requests heard at matching settings are counted and signalled.
    ++requests_;
    emit requestReceived();
    const std::uint8_t address = frame[0];
    const std::vector<std::uint8_t> pdu(frame.begin() + 1, frame.end());
    const TSimReply reply = line_.serve(address, pdu);
    // A unit's echo fault repeats the request ahead of its reply.
    if (reply.echo)
        send(wire);
    // Broadcasts and silent units send nothing.
    if (!reply.pdu || address == 0)
        return;
    const std::vector<std::uint8_t> answer = encode(reply.address, *reply.pdu, reply.corruptCheck);
    if (reply.delayMs <= 0) {
        send(answer);
        return;
    }
    // While the delay runs, readable() discards input; answer is captured by value, so the reply
    // outlives this call.
    busy_ = true;
    // Bound to this, the timer does not fire after the server is destroyed.
    QTimer::singleShot(reply.delayMs, Qt::PreciseTimer, this, [this, answer] {
        busy_ = false;
        // The server may have been closed meanwhile; the answer is then dropped.
        if (master_ >= 0)
            send(answer);
    });
}

std::vector<std::uint8_t> TSimPtyServer::encode(std::uint8_t address, const std::vector<std::uint8_t>& pdu,
    bool corrupt) const
{
    if (!ascii_)
        return TSimRtuFramer::frame(address, pdu, corrupt);
    // ASCII is built here: ':' then each byte of address, PDU and LRC as two upper-case hex
    // digits, then CR LF.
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
    // Writes until every byte is out. On EAGAIN it waits up to one second for room and gives up if
    // none comes; EINTR retries, and a zero write or any other error abandons the rest.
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
