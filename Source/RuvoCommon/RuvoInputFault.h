#pragma once

#include <string>

// Tells the user which input file was refused and why. A reader notes the
// reason where it finds the fault, deep in its parsing; the outermost reader
// entry of the thread, an RuvoInputScope, prints it once with the file's name
// to standard error ("Cannot read PATH: REASON"), so that nested readers (a
// header reader that calls the full reader) never report a file twice.
namespace RuvoUtility
{
// Records why the file being read is refused; the first note of a scope wins,
// since the innermost fault is found first. printf-style.
void NoteInputFault(const char* format, ...) __attribute__((format(printf, 1, 2)));

class RuvoInputScope
{
public:
    explicit RuvoInputScope(const std::string& path);
    ~RuvoInputScope();
    RuvoInputScope(const RuvoInputScope&) = delete;
    RuvoInputScope& operator=(const RuvoInputScope&) = delete;

    // Reports a code that refuses the file (with the noted reason, or the
    // code's message when none was noted) and returns the code.
    int Finish(int code);

    // The noted reason, or the code's message when none was noted: for a
    // caller that reports the fault in its own words.
    std::string Reason(int code) const;

private:
    const std::string& path_;
    bool outermost_;
};

// Refuses a source grid that does not have the outermost domain's size
// (Source_Size_Mismatch), naming the file and both sizes.
int RefuseSourceSize(const std::string& path, unsigned long long nx, unsigned long long ny,
                     unsigned long long outerNx, unsigned long long outerNy);
} // namespace RuvoUtility
