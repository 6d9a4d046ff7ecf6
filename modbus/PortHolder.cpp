#include "modbus/PortHolder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

std::optional<pid_t> TPortHolder::lockHolder(const std::string& locks, dev_t device, ino_t inode)
{
    // "1: FLOCK  ADVISORY  WRITE 1234 00:19:5 0 EOF": the device's major and
    // minor in hex, then the inode in decimal. A line with "->" is a process
    // waiting for the lock, not holding it.
    std::istringstream lines(locks);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.size() < 6 || w[1] == "->")
            continue;
        unsigned int deviceMajor = 0;
        unsigned int deviceMinor = 0;
        unsigned long long number = 0;
        char tail = 0;
        if (std::sscanf(w[5].c_str(), "%x:%x:%llu%c", &deviceMajor, &deviceMinor, &number, &tail) != 3)
            continue;
        if (deviceMajor != major(device) || deviceMinor != minor(device) || number != inode)
            continue;
        // A pid of 0 or -1: a holder outside this namespace, or an open-file lock.
        char* end = nullptr;
        const long pid = std::strtol(w[4].c_str(), &end, 10);
        if (end && *end == '\0' && pid > 0)
            return static_cast<pid_t>(pid);
    }
    return std::nullopt;
}

std::optional<TPortHolder> TPortHolder::find(const std::string& devicePath)
{
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0)
        return std::nullopt;
    std::ifstream file("/proc/locks");
    std::stringstream text;
    text << file.rdbuf();
    const std::optional<pid_t> pid = lockHolder(text.str(), st.st_dev, st.st_ino);
    if (!pid)
        return std::nullopt;
    TPortHolder holder;
    holder.m_pid = *pid;
    std::ifstream comm("/proc/" + std::to_string(*pid) + "/comm");
    std::getline(comm, holder.m_program);
    return holder;
}

std::string TPortHolder::text() const
{
    const std::string pid = "pid " + std::to_string(m_pid);
    return m_program.empty() ? pid : m_program + " (" + pid + ")";
}
