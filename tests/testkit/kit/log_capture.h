// Log of the process under test: the logger writes to one file at debug level; tests read the messages back.
#pragma once

#include "am_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace am::testkit {

// The process's log goes to one file at debug level; the logger reads its environment on its
// first line, so call this before anything logs.
class LogCapture {
public:
    static LogCapture& instance()
    {
        static LogCapture log;
        return log;
    }

    // Forget what was logged so far; the logger's runs end first, so a case's lines are its own.
    void mark()
    {
        endLogRuns();
        m_mark = size();
    }

    // The message texts (without the line head) logged since the mark, in order.
    std::vector<std::string> messages() const
    {
        std::ifstream in(m_path);
        in.seekg(static_cast<std::streamoff>(m_mark));
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line)) {
            const size_t head = line.find("]: ");
            out.push_back(head == std::string::npos ? line : line.substr(head + 3));
        }
        return out;
    }

    // The whole lines since the mark, heads included.
    std::string text() const
    {
        std::ifstream in(m_path);
        in.seekg(static_cast<std::streamoff>(m_mark));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    bool contains(const std::string& message) const
    {
        for (const auto& m : messages()) {
            if (m == message) {
                return true;
            }
        }
        return false;
    }

private:
    LogCapture()
    {
        char dir[] = "/tmp/am-log-XXXXXX";
        if (mkdtemp(dir) == nullptr) {
            throw std::runtime_error("no log folder");
        }
        m_path = std::string(dir) + "/process.log";
        setenv("AM_CAMERA_LOG_TARGET", ("file:" + m_path).c_str(), 1);
        setenv("AM_CAMERA_LOG_LEVEL", "debug", 1);
    }

    ~LogCapture()
    {
        std::remove(m_path.c_str());
        std::remove(m_path.substr(0, m_path.rfind('/')).c_str());
    }

    size_t size() const
    {
        std::ifstream in(m_path, std::ios::ate);
        return in ? static_cast<size_t>(in.tellg()) : 0;
    }

    std::string m_path;
    size_t m_mark = 0;
};

// The messages that follow the first occurrence of `first`, as many as `expected` holds.
inline std::vector<std::string> messagesFrom(const std::vector<std::string>& all, const std::string& first,
                                             size_t count)
{
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == first) {
            const size_t end = std::min(all.size(), i + count);
            return std::vector<std::string>(all.begin() + static_cast<long>(i), all.begin() + static_cast<long>(end));
        }
    }
    return {};
}

}  // namespace am::testkit
