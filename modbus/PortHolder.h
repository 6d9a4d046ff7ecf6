#pragma once
// Which program holds a serial port that would not open. The window and
// r47ctl lock every port they open (flock on the device, besides the
// TIOCEXCL that root passes by), so the kernel's lock table names the
// process: the user is told "r47ctl (pid 1234)" rather than "another program".
#include <optional>
#include <string>
#include <sys/types.h>

class TPortHolder {
public:
    // The process holding a lock on the device the path names, from
    // /proc/locks; nothing when no lock on it is seen (a program that does
    // not lock, or one in a process namespace this one cannot see into).
    static std::optional<TPortHolder> find(const std::string& devicePath);
    // The same on a lock table's text, for a device of that number and inode.
    static std::optional<pid_t> lockHolder(const std::string& locks, dev_t device, ino_t inode);

    pid_t pid() const { return m_pid; }
    // Its command name (/proc/PID/comm), or empty when it could not be read.
    const std::string& program() const { return m_program; }
    // "r47ctl (pid 1234)", or "pid 1234" without a name.
    std::string text() const;

private:
    pid_t m_pid = 0;
    std::string m_program;
};
