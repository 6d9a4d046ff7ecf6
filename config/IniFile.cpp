/*
 * Holds an INI file as a list of lines, each its text plus its own ending, so loading and saving
 * gives back the same bytes except for lines that were written. A section runs from its header to
 * the next header; section and key names match without regard to case, and the first match wins.
 * writeString replaces a key's line in place or inserts a new one after the section's last
 * non-blank line, using the ending the file uses most; save writes the whole list through
 * TAtomicFile.
 */
#include "config/IniFile.h"

#include "files/AtomicFile.h"
#include "files/InputFile.h"

#include <cerrno>

#include <QFile>
#include <QFileInfo>
#include <QDir>

namespace {
// Blanks around names and values: ASCII ones only. A Latin-1 byte such as 0x85
// (which Unicode counts as a line break) belongs to the user's text.
QString trimBlanks(const QString& text)
{
    // '\r' counts as a blank, so a CR kept in a line's text is trimmed from names and values but
    // not from the stored line.
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

bool isSectionHeader(const QString& line, QString* name = nullptr)
{
    const QString t = trimBlanks(line);
    // "[]" is a header with an empty name.
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']'))
        return false;
    if (name)
        *name = trimBlanks(t.mid(1, t.size() - 2));
    return true;
}
} // namespace

TIniFile::TIniFile(QString path) : path_(std::move(path)) {}

int TIniFile::size() const
{
    return static_cast<int>(lines_.size());
}

bool TIniFile::load()
{
    lines_.clear();
    error_.clear();
    TInputFile file(path_);
    if (!file.open()) {
        // A file that does not exist loads as empty and succeeds, so the first save creates it.
        if (file.failure().what == TInputFile::TFailure::TWhat::system && file.failure().errnum == ENOENT)
            return true;
        error_ = file.failure().reason();
        return false;
    }
    // Bytes as they are: a text-mode read would drop every carriage return.
    const std::optional<QByteArray> data = file.readAll(maxBytes);
    // On a failed read lines_ stays empty and error_ holds the reason.
    if (!data) {
        error_ = file.failure().reason();
        return false;
    }
    parse(*data);
    return true;
}

void TIniFile::parse(const QByteArray& data)
{
    lines_.clear();
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype lf = data.indexOf('\n', start);
        const qsizetype stop = lf < 0 ? data.size() : lf;
        qsizetype textEnd = stop;
        QByteArray end;
        // A last line with no LF keeps an empty ending, so bytes() adds none.
        if (lf >= 0) {
            // Only the CR right before the LF belongs to the ending: "a\r\r\n" keeps "a\r" as its
            // text.
            const bool crlf = stop > start && data[stop - 1] == '\r';
            if (crlf)
                --textEnd;
            end = crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
        }
        // Latin-1 maps every byte to one character and back, so lines this
        // program does not touch are written back byte for byte, whatever
        // their encoding; a CR within a line stays part of its text.
        lines_.push_back({QString::fromLatin1(data.constData() + start, textEnd - start), end});
        // A file ending in LF gives no empty last line: start reaches data.size() and the loop
        // stops.
        start = lf < 0 ? data.size() : lf + 1;
    }
}

QByteArray TIniFile::bytes() const
{
    QByteArray data;
    for (const TLine& line : lines_) {
        data += line.text.toLatin1();
        data += line.end;
    }
    return data;
}

QByteArray TIniFile::newline() const
{
    int crlf = 0;
    int lf = 0;
    for (const TLine& line : lines_)
        (line.end.size() == 2 ? crlf : line.end.size() == 1 ? lf : crlf) += line.end.isEmpty() ? 0 : 1;
    return crlf > lf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

bool TIniFile::save()
{
    error_.clear();
    // Creates any missing directories first; its own result is not checked.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    if (const TAtomicFile::TError error = TAtomicFile::save(path_, bytes()); error.failed()) {
        error_ = error.reason();
        return false;
    }
    return true;
}

int TIniFile::findSection(const QString& section) const
{
    for (int i = 0; i < size(); ++i) {
        QString name;
        if (isSectionHeader(lines_[i].text, &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TIniFile::sectionEnd(int header) const
{
    int i = header + 1;
    // The end is the next header's index, or size() for the last section.
    while (i < size() && !isSectionHeader(lines_[i].text))
        ++i;
    return i;
}

int TIniFile::findKey(int header, const QString& key) const
{
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const QString& line = lines_[i].text;
        // eq > 0 skips lines with no '=' or starting with it; the key is the trimmed text before
        // the first '='.
        const int eq = line.indexOf(u'=');
        if (eq > 0 && !trimBlanks(line).startsWith(u';') &&
            trimBlanks(line.left(eq)).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TIniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const int header = findSection(section);
    if (header < 0)
        return defaultValue;
    const int line = findKey(header, key);
    if (line < 0)
        return defaultValue;
    const QString& text = lines_[line].text;
    // The value is everything after the first '=', trimmed, so it may itself hold '='.
    return trimBlanks(text.mid(text.indexOf(u'=') + 1));
}

void TIniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QByteArray nl = newline();
    // A line is added after the last one: that line gets an ending first.
    auto append = [&](const QString& text) {
        if (!lines_.empty() && lines_.back().end.isEmpty())
            lines_.back().end = nl;
        lines_.push_back({text, nl});
    };
    int header = findSection(section);
    if (header < 0) {
        // A new section is set apart from non-blank text by one empty line.
        if (!lines_.empty() && !trimBlanks(lines_.back().text).isEmpty())
            append(QString());
        append(u'[' + section + u']');
        header = size() - 1;
    }
    const QString entry = key + u'=' + value;
    const int line = findKey(header, key);
    if (line >= 0) {
        // The line keeps its own ending; blanks that were around the old key and value are lost.
        lines_[line].text = entry;
        return;
    }
    // After the section's last non-blank line.
    int at = sectionEnd(header);
    // Header at 0, key at 1, blank at 2, next header at 3: at goes from 3 to 2, so the entry lands
    // before the blank.
    while (at > header + 1 && trimBlanks(lines_[at - 1].text).isEmpty())
        --at;
    // At the end of the file, append gives the old last line an ending if it had none.
    if (at == size()) {
        append(entry);
        return;
    }
    lines_.insert(lines_.begin() + at, TLine{entry, nl});
}
