/*
 * Checks the Portuguese text SystemErrorText::reason gives for common errno values, and that an
 * errno it has no text for keeps the text of the C library's strerror.
 */
#include "files/SystemErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

TEST(SystemErrorText, CommonReasonsInPortuguese)
{
    const struct {
        int errnum;
        const char* text;
    } cases[] = {
        {ENOSPC, "disco cheio"},
        {ENOENT, "arquivo ou pasta inexistente"},
        {EACCES, "permissão negada"},
        {ECONNREFUSED, "conexão recusada"},
        {ECONNRESET, "conexão reiniciada pelo outro lado"},
        {EBUSY, "dispositivo ocupado"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemErrorText::reason(c.errnum).toStdString(), c.text) << c.errnum;
}

TEST(SystemErrorText, RareReasonKeepsTheSystemText)
{
    // The expected text is whatever strerror says on the machine running the test, so this case
    // holds in any locale.
    EXPECT_EQ(SystemErrorText::reason(ENOTSOCK).toStdString(), std::strerror(ENOTSOCK));
}
