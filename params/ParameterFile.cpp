/*
 * Reads and writes parameter files as little-endian word images. read opens the file through
 * TInputFile, and parse turns at most maxBytes into words or says why they cannot be used. load
 * copies the words into the copy only when loadFailure has nothing to report. save writes image
 * through TAtomicFile, and the failures are worded in Portuguese for the window.
 */
#include "params/ParameterFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

TParameterFile::TParsed TParameterFile::parse(const QByteArray& bytes)
{
    TParsed out;
    out.size = std::min<qsizetype>(bytes.size(), maxBytes);
    if (bytes.isEmpty()) {
        out.content = TContent::empty;
        return out;
    }
    // A file of 1..129 bytes is incomplete; size still reports how many bytes were seen.
    if (bytes.size() < savedBytes) {
        out.content = TContent::incomplete;
        return out;
    }
    // 131 bytes give 65 words, with the odd byte dropped; 300 bytes are cut to 240 and give 120
    // words.
    const int words = static_cast<int>(std::min<qsizetype>(bytes.size(), maxBytes) / 2);
    out.words.reserve(static_cast<std::size_t>(words));
    for (int k = 0; k < words; ++k) {
        // Going through uint8_t keeps a byte above 0x7F from sign-extending; bytes 0x34, 0x12 give
        // 0x1234.
        const auto lo = static_cast<std::uint8_t>(bytes[2 * k]);
        const auto hi = static_cast<std::uint8_t>(bytes[2 * k + 1]);
        out.words.push_back(static_cast<std::uint16_t>(hi << 8 | lo));
    }
    return out;
}

QByteArray TParameterFile::image(const TCopy& copy)
{
    QByteArray bytes;
    bytes.reserve(savedBytes);
    for (int k = 0; k < savedBytes / 2; ++k) {
        bytes.append(static_cast<char>(copy[k] & 0xFF));
        bytes.append(static_cast<char>(copy[k] >> 8));
    }
    return bytes;
}

QString TParameterFile::fileNameFor(const QString& chosen)
{
    // plant.PAR stays as it is; plant becomes plant.Par.
    return chosen.endsWith(QStringLiteral(".par"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".Par");
}

TParameterFile::TRead TParameterFile::read(const QString& path)
{
    TRead out;
    TInputFile file(path);
    if (!file.open()) {
        out.failure = file.failure();
        return out;
    }
    const std::optional<QByteArray> bytes = file.readFirst(maxBytes);
    if (!bytes) {
        out.failure = file.failure();
        return out;
    }
    out.parsed = parse(*bytes);
    return out;
}

QString TParameterFile::load(const QString& path, TCopy& copy)
{
    const TRead file = read(path);
    if (const QString failure = loadFailure(path, file); !failure.isEmpty())
        return failure;
    // There are no more than 120 words, and the rest of the copy keeps its values; for example, a
    // 130-byte file leaves words 65..119 as they were.
    std::copy(file.parsed.words.begin(), file.parsed.words.end(), copy.begin());
    return {};
}

QString TParameterFile::loadFailure(const QString& path, const TRead& read)
{
    if (read.failure)
        return QStringLiteral("Não foi possível abrir o arquivo %1: %2.").arg(path, read.failure.reason());
    switch (read.parsed.content) {
    case TContent::usable:
        break;
    case TContent::empty:
        return QStringLiteral("O arquivo %1 está vazio.").arg(path);
    case TContent::incomplete:
        return QStringLiteral("O arquivo %1 está incompleto: tem %2 bytes, e um arquivo de parâmetros tem %3.")
            .arg(path)
            .arg(read.parsed.size)
            .arg(savedBytes);
    }
    return {};
}

TAtomicFile::TError TParameterFile::save(const QString& path, const TCopy& copy)
{
    return TAtomicFile::save(path, image(copy));
}

QString TParameterFile::saveFailure(const QString& path, const TAtomicFile::TError& error)
{
    // Only the file name appears here, whereas loadFailure gives the whole path.
    return QStringLiteral("Não foi possível gravar o arquivo %1: %2. Nenhum arquivo foi alterado.")
        .arg(QFileInfo(path).fileName(), error.reason());
}
