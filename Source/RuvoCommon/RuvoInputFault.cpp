/*
 * Keeps one failure reason per thread while nested scopes read a file, and prints it once, from
 * the outermost scope. The first note wins.
 */
#include "RuvoInputFault.h"

#include "RuvoError.h"

#include <cstdarg>
#include <cstdio>

namespace RuvoUtility
{
namespace
{
// Readers run on the GUI thread, the run thread and the workers at once; each
// thread has its own scope.
struct ThreadFault
{
    int depth = 0;
    bool noted = false;
    char reason[512] = {};
};

thread_local ThreadFault tFault;
} // namespace

void NoteInputFault(const char* format, ...)
{
    if (tFault.noted)
    {
        return;
    }
    std::va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters and stays null-terminated.
    std::vsnprintf(tFault.reason, sizeof tFault.reason, format, args);
    va_end(args);
    tFault.noted = true;
}

// Tests the depth before raising it: 0 makes this scope outermost, 1 or more makes it nested.
RuvoInputScope::RuvoInputScope(const std::string& path) : path_(path), outermost_(tFault.depth == 0)
{
    if (outermost_)
    {
        // Drops a note left by a call made outside any scope.
        tFault.noted = false;
    }
    ++tFault.depth;
}

RuvoInputScope::~RuvoInputScope()
{
    --tFault.depth;
    if (outermost_)
    {
        tFault.noted = false;
    }
}

int RuvoInputScope::Finish(int code)
{
    // Nested scopes only pass the code on, so the message names the outermost path.
    if (outermost_ && !IsRunnable(code))
    {
        std::fprintf(stderr, "Cannot read %s: %s\n", path_.c_str(), Reason(code).c_str());
    }
    return code;
}

std::string RuvoInputScope::Reason(int code) const
{
    return tFault.noted ? tFault.reason : GetErrorMessage(code);
}

int RefuseSourceSize(const std::string& path, unsigned long long nx, unsigned long long ny,
                     unsigned long long outerNx, unsigned long long outerNy)
{
    // Must precede the note, since an outermost scope clears it on construction.
    RuvoInputScope scope(path);
    NoteInputFault(
        "a source grid has %llu x %llu nodes and must have the %llu x %llu of the outermost domain", nx, ny,
        outerNx, outerNy);
    return scope.Finish(Source_Size_Mismatch);
}
} // namespace RuvoUtility
