#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <sys/wait.h>

// The headless run driver run as its own process, as a user runs it.
struct RuvoDriverResult
{
    int status = -1;    // exit status, -1 when the process did not exit normally
    std::string output; // standard output and standard error together
};

inline RuvoDriverResult RunDriverProcess(const std::string& driver, const std::string& arguments)
{
    RuvoDriverResult result;
    const std::string command = driver + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return result;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
    {
        result.output += buffer;
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The last line that is not empty.
inline std::string LastLine(const std::string& text)
{
    std::istringstream lines(text);
    std::string line, last;
    while (std::getline(lines, line))
    {
        if (!line.empty())
        {
            last = line;
        }
    }
    return last;
}
