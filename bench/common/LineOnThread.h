#pragma once
// The simulated units of one serial line served on a pseudo-terminal from a
// thread of their own, so that a benchmark's waits on its own thread never
// hold the simulator back. The model stands still: every reply of a unit is
// the same length.
#include "sim/SimLine.h"
#include "sim/SimPtyServer.h"

#include <QThread>

#include <memory>
#include <string>
#include <vector>

namespace bench {

class TLineOnThread {
public:
    explicit TLineOnThread(const std::vector<std::uint8_t>& addresses)
    {
        for (const std::uint8_t address : addresses)
            line_.addUnit(address);
        server_ = std::make_unique<TSimPtyServer>(line_);
        ok_ = server_->open(false);
        server_->clock().stop();
        server_->moveToThread(&thread_);
        thread_.start();
    }
    ~TLineOnThread()
    {
        QMetaObject::invokeMethod(server_.get(), [this] { server_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    TLineOnThread(const TLineOnThread&) = delete;
    TLineOnThread& operator=(const TLineOnThread&) = delete;

    bool ok() const { return ok_; }
    std::string path() const { return server_->slavePath().toStdString(); }

private:
    TSimLine line_;
    std::unique_ptr<TSimPtyServer> server_;
    QThread thread_;
    bool ok_ = false;
};

} // namespace bench
