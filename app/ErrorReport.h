#pragma once
#include <QApplication>
#include <QString>
#include <functional>

// The application's general error report: an exception that reaches an event
// handler is shown in a plain message box and the program keeps running.
namespace ErrorReport {

// Shows the message (or records it when no window may be shown, as in tests);
// a detail, when given, stands under it in smaller print.
void show(const QString& message, const QString& detail = {});

// Runs `handler`, catching any exception and handing it to show().
void guard(const std::function<void()>& handler);

// Replaces the message box, for tests; an empty function restores it. The sink
// gets the message, and the detail on a line of its own when there is one.
void setSink(std::function<void(const QString&)> sink);

} // namespace ErrorReport

// A QApplication that turns an exception escaping an event handler into the error report.
class TGuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};
