#pragma once
// Signals as Qt signals: the handler only writes the signal's number into a
// socket pair, and a QSocketNotifier reads it on the Qt thread, where the
// work is done (a handler may call almost nothing safely). One per process.
#include <QObject>

#include <memory>
#include <vector>

class QSocketNotifier;

class TSignalPipe : public QObject {
    Q_OBJECT
public:
    // Catches these signals from now on (and unblocks them: a parent may have
    // started us with them blocked) until destroyed, which restores the default.
    explicit TSignalPipe(std::vector<int> signalNumbers, QObject* parent = nullptr);
    ~TSignalPipe() override;

signals:
    void caught(int signalNumber);

private:
    void readAll();

    std::vector<int> numbers;
    std::unique_ptr<QSocketNotifier> notifier;
};
