#pragma once
// Parameter files (*.par): a raw image of the parameter copy from register
// 32201 on, two bytes per word, low byte first, no header. "Salvar" writes
// the 65 words of the written block (130 bytes); "Abrir" takes up to 120
// words (240 bytes) and ignores the rest.
#include "files/AtomicFile.h"
#include "files/InputFile.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class TParameterFile {
public:
    using TCopy = std::array<std::uint16_t, 120>;
    static constexpr int savedBytes = 130;
    static constexpr int maxBytes = 240;

    // Why a file's bytes cannot be used. A code, not a sentence: the window
    // words it in Portuguese (loadFailure) and r47ctl in English.
    enum class TContent : std::uint8_t {
        usable,
        empty,
        incomplete, // fewer bytes than a saved block: size says how many
    };
    // The words a file's bytes give, or why they cannot be used. A trailing
    // odd byte is no word.
    struct TParsed {
        std::vector<std::uint16_t> words;
        TContent content = TContent::usable;
        qsizetype size = 0; // the bytes looked at (no more than maxBytes)
        bool usable() const { return content == TContent::usable; }
    };
    static TParsed parse(const QByteArray& bytes);

    // The 130 bytes "Salvar" writes.
    static QByteArray image(const TCopy& copy);

    // The name written for the name the user chose: ".Par" is added unless it
    // already ends in ".par" in some letter case.
    static QString fileNameFor(const QString& chosen);

    // A file read from disk: the words it gives, or why the file could not be
    // read (failure) or its bytes cannot be used (parsed.error). Anything but
    // a regular file is refused at once; no more than maxBytes are read.
    struct TRead {
        TInputFile::TFailure failure;
        TParsed parsed;
    };
    static TRead read(const QString& path);

    // Reads the file into the copy; on any failure the copy is left as it was
    // and the reason comes back, for the window.
    static QString load(const QString& path, TCopy& copy);
    // The window's words for a file that could not be read or used; empty
    // when it was read and can be used.
    static QString loadFailure(const QString& path, const TRead& read);
    // Writes the 130 bytes through TAtomicFile: an existing file is replaced
    // whole or left as it was. The failed step and its errno, so that the
    // window and r47ctl each word it in their own language.
    static TAtomicFile::TError save(const QString& path, const TCopy& copy);
    // The window's words for a failed save: the file, the reason, and that nothing changed.
    static QString saveFailure(const QString& path, const TAtomicFile::TError& error);
};
