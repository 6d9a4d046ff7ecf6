#pragma once
#include <QString>

#include <cstdint>
#include <optional>

// Turns a password text into the 16-bit code the controller keeps for it, and
// the two answers of the password dialogs into the entered code.
class TPasswordCodes {
public:
    // Only this many characters take part in a code; the entry fields refuse more.
    static constexpr int maxLength = 50;
    // Typed in the parameter dialog, or sent by its read-only button: read-only access.
    static inline const QString readOnlyText = QStringLiteral("trovamp");
    static constexpr std::uint16_t readOnlyCode = 0;
    static constexpr std::uint16_t cancelledCode = 0xFFFF;

    // CRC-16 of the text's first 50 characters, one byte each in Windows-1252,
    // the single-byte character set of the PCs that set up these controllers
    // ("€" is 0x80, curly quotes 0x91 to 0x94). A character outside it counts
    // as '?', as such a PC would send it; the entry fields refuse those.
    static std::uint16_t code(const QString& text);
    // The Windows-1252 byte of one character, if it has one.
    static std::optional<std::uint8_t> windows1252(char32_t character);
    // True when every character of the text has a Windows-1252 byte.
    static bool encodable(const QString& text);

    // The parameter dialog's answer: empty → cancelled (0xFFFF), the read-only
    // text → 0, anything else → its code.
    static std::uint16_t testa_password(const QString& text);

    // The communication dialog's answer: the code of the text, or nothing for
    // an empty text, which means "close the link". The read-only text is an
    // ordinary password here.
    static std::optional<std::uint16_t> testa_senha(const QString& text);
};
