#pragma once
// Where a TCP gateway is, as a user writes it: HOST, HOST:PORT, [IPV6] or
// [IPV6]:PORT. The window's --tcp, r47ctl's --tcp and their fuzzer read it
// here, so the two programs accept and refuse exactly the same text. The form
// is checked by its characters alone: no name is looked up here, and a host
// name is only looked up by the connection, once the form is known good.
#include <QString>
#include <QtGlobal>

class TEndpoint {
public:
    // An IPv6 address written without brackets ("::1", "fe80::1:2") is refused
    // with a message that shows the bracketed forms: "::1:80" could be the
    // address ::1:80 or ::1 with port 80, and guessing would connect somewhere
    // the user did not mean.
    static TEndpoint parse(const QString& text, quint16 defaultPort);

    bool ok() const { return m_error.isEmpty(); }
    // An IPv6 address without its brackets, an IPv4 address or a host name.
    const QString& host() const { return m_host; }
    quint16 port() const { return m_port; }
    // Why the text was refused, in English, quoting it: "\"h:0\" has no valid
    // port: ...". Empty when it was accepted.
    const QString& error() const { return m_error; }

    // HOST:PORT as the user would write it again: "[::1]:5905", "gw:502".
    static QString text(const QString& host, quint16 port);

private:
    QString m_host;
    quint16 m_port = 0;
    QString m_error;
};
