#pragma once
// Standard output as a device that keeps the reason a write failed. A
// QTextStream on stdout only says that something failed; a command whose
// result went to a full disk must end saying why, not exit 0 with it lost.
#include <QIODevice>

class QTextStream;

class TStandardOutput : public QIODevice {
    Q_OBJECT
public:
    explicit TStandardOutput(int fd);

    // The system's error number of the first write that failed; 0 while none did.
    int failure() const { return error; }

    // Flushes the stream and throws TCtlError(output) with the reason when
    // anything it held could not be written.
    static void flush(QTextStream& stream);
    // Bytes that are not text (a parameter file), after what the stream holds; throws as flush() does.
    static void writeRaw(QTextStream& stream, const QByteArray& bytes);

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    int fd;
    int error = 0;
};
