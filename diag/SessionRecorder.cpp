#include "diag/SessionRecorder.h"

#include "link/FrameBus.h"

TSessionRecorder::TSessionRecorder(TFrameBus& bus, QObject* parent) : QObject(parent), m_bus(bus)
{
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
    stop();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("Não foi possível criar %1: %2").arg(path, m_file.errorString());
    m_startMs = header.startMs;
    m_lastOffset = 0;
    m_events = 0;
    m_buffer = TSessionFile::headerText(header);
    if (!flush()) {
        const QString error = QStringLiteral("Não foi possível gravar em %1: %2").arg(path, m_file.errorString());
        m_file.close();
        return error;
    }
    m_ticket = m_bus.subscribe([this](const TFrameEvent& e) { take(e); });
    m_flushTimer.start();
    return {};
}

void TSessionRecorder::take(const TFrameEvent& event)
{
    // A clock set back during the recording must not make the file unreadable:
    // times never go back in it.
    const qint64 offset = std::max(m_lastOffset, event.timeMs - m_startMs);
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
    m_bus.unsubscribe(m_ticket);
    m_ticket = 0;
    m_flushTimer.stop();
    m_buffer += TSessionFile::endLine(m_events);
    const bool written = flush();
    m_file.close();
    if (!written && onFailed)
        onFailed(QStringLiteral("A gravação em %1 terminou com erro: %2").arg(m_file.fileName(), m_file.errorString()));
}

bool TSessionRecorder::flush()
{
    if (m_buffer.isEmpty())
        return true;
    const qint64 n = m_file.write(m_buffer);
    m_buffer.clear();
    return n >= 0 && m_file.flush();
}

void TSessionRecorder::fail()
{
    const QString reason = m_file.errorString();
    m_bus.unsubscribe(m_ticket);
    m_ticket = 0;
    m_flushTimer.stop();
    m_buffer.clear();
    m_file.close();
    if (onFailed)
        onFailed(QStringLiteral("A gravação da sessão parou: não foi possível gravar em %1 (%2).")
                     .arg(m_file.fileName(), reason));
}
