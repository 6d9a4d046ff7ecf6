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

    // CRC-16 of the text's first 50 characters, one byte each in Latin-1; a
    // character outside Latin-1 counts as '?', as a single-byte code page would send it.
    static std::uint16_t code(const QString& text);

    // The parameter dialog's answer: empty → cancelled (0xFFFF), the read-only
    // text → 0, anything else → its code.
    static std::uint16_t testa_password(const QString& text);

    // The communication dialog's answer: the code of the text, or nothing for
    // an empty text, which means "close the link". The read-only text is an
    // ordinary password here.
    static std::optional<std::uint16_t> testa_senha(const QString& text);
};
