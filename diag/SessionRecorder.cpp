/*
 * Turns the frames published on the bus into session lines and writes them to a TAtomicFile. start
 * writes the header at once, and take adds one event line per frame to m_buffer. The timer and the
 * size bound call flush, and stop adds the end line and commits the file. A write that fails leads
 * to fail, which releases the file without committing it.
 */
#include "diag/SessionRecorder.h"

#include "link/FrameBus.h"

TSessionRecorder::TSessionRecorder(TFrameBus& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
    // The timer runs only while recording: start starts it, and stop and fail stop it.
    m_flushTimer.setInterval(flushIntervalMs);
    connect(&m_flushTimer, &QTimer::timeout, this, [this] {
        if (!flush())
            fail();
    });
}

TSessionRecorder::~TSessionRecorder()
{
    stop();
}

QString TSessionRecorder::start(const QString& path, TSessionFile::THeader header)
{
    // A recording that is already running is first closed and committed under its own path, so
    // m_path and the counters can be reused.
    stop();
    m_path = path;
    m_file = std::make_unique<TAtomicFile>(path);
    if (!m_file->open()) {
        const QString error = QStringLiteral("Não foi possível criar %1: %2").arg(path, m_file->error().reason());
        m_file.reset();
        return error;
    }
    m_startMs = header.startMs;
    m_lastOffset = 0;
    m_events = 0;
    m_buffer = TSessionFile::headerText(header);
    // The header is written at once, so a file that cannot take it is reported here, before any
    // frame is subscribed.
    if (!flush()) {
        const QString error = QStringLiteral("Não foi possível gravar em %1: %2").arg(path, m_file->error().reason());
        m_file.reset();
        return error;
    }
    // Subscribing last keeps every event line after the header; recording() is true once this
    // ticket is nonzero.
    m_ticket = m_bus.subscribe([this](const TFrameEvent& e) { take(e); });
    m_flushTimer.start();
    return {};
}

void TSessionRecorder::take(const TFrameEvent& event)
{
    // A clock set back during the recording must not make the file unreadable:
    // times never go back in it.
    const qint64 offset = std::max(m_lastOffset, event.timeMs - m_startMs);
    // Example: start 10,000 and last offset 500; after the clock went back, an event stamped
    // 10,200 gives 200, so 500 is kept.
    m_lastOffset = offset;
    m_buffer += TSessionFile::eventLine({offset, event.kind, event.bytes});
    ++m_events;
    if (m_buffer.size() >= flushBytes && !flush())
        fail();
}

void TSessionRecorder::stop()
{
    if (!recording())
        return;
    // The bus is left before the end line is added, so no event line can follow it.
    m_bus.unsubscribe(m_ticket);
    m_ticket = 0;
    m_flushTimer.stop();
    m_buffer += TSessionFile::endLine(m_events);
    // Short-circuit: the file is committed only if the last write succeeded. The reason is read
    // before the file object is released.
    const bool written = flush() && m_file->commit();
    const QString reason = m_file->error().reason();
    m_file.reset();
    if (!written && onFailed)
        onFailed(QStringLiteral("A gravação em %1 terminou com erro: %2. A gravação foi descartada; nenhum "
                                "arquivo foi alterado.")
                     .arg(m_path, reason));
}

bool TSessionRecorder::flush()
{
    if (m_buffer.isEmpty())
        return true;
    const bool written = m_file->write(m_buffer);
    // The buffer is cleared whether or not the write succeeded.
    m_buffer.clear();
    return written;
}

void TSessionRecorder::fail()
{
    // The reason is taken before m_file is reset, since m_file is the object that holds it.
    const QString reason = m_file->error().reason();
    m_bus.unsubscribe(m_ticket);
    m_ticket = 0;
    m_flushTimer.stop();
    m_buffer.clear();
    m_file.reset();
    if (onFailed)
        onFailed(QStringLiteral("A gravação da sessão parou: não foi possível gravar em %1 (%2). A gravação foi "
                                "descartada; nenhum arquivo foi alterado.")
                     .arg(m_path, reason));
}
