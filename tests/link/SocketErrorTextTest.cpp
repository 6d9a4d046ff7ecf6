// The reasons of socket errors the window shows: the common ones in
// Portuguese, a rare one in the socket's own words.
#include "link/SocketErrorText.h"

#include <gtest/gtest.h>

TEST(SocketErrorText, CommonErrorsInPortugueseRareOnesAsTheSocketSaysThem)
{
    const QString socketText = QStringLiteral("the socket's own text");
    const struct {
        QAbstractSocket::SocketError error;
        const char* reason; // nullptr: the socket's text
    } cases[] = {
        {QAbstractSocket::ConnectionRefusedError, "conexão recusada"},
        {QAbstractSocket::RemoteHostClosedError, "conexão encerrada ou reiniciada pelo outro lado"},
        {QAbstractSocket::HostNotFoundError, "nome ou endereço não encontrado"},
        {QAbstractSocket::SocketTimeoutError, "tempo esgotado"},
        {QAbstractSocket::NetworkError, "rede ou destino inalcançável"},
        {QAbstractSocket::ProxyAuthenticationRequiredError, nullptr},
        {QAbstractSocket::SocketResourceError, nullptr},
        {QAbstractSocket::UnknownSocketError, nullptr},
    };
    for (const auto& c : cases) {
        const QString reason = SocketErrorText::reason(c.error, socketText);
        EXPECT_EQ(reason, c.reason ? QString::fromUtf8(c.reason) : socketText) << c.error;
    }
}
