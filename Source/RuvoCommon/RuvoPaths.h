#pragma once

#include "RuvoEnums.h"

#include <cstdint>
#include <string>

// Path strings in which both "\" and "/" are separators. They are never
// normalised, except by OsPath at the moment a path is handed to the system.
namespace RuvoUtility
{
std::int64_t FindLastSeparator(const std::string& path);
std::string GetFileName(const std::string& path);
std::string GetAbsolutePath(const std::string& folder, const std::string& relative);
std::string GetRelativePath(const std::string& folder, const std::string& path);
RuvoFileType GetFileType(const std::string& path);

// The form of path to open on this platform: project files written on Windows
// hold backslashes, which become "/" here.
std::string OsPath(const std::string& path);

// True when osPath names an existing regular file on this machine. Readers
// whose library would also take a URL (NetCDF) open only such files, so that a
// project file cannot make the program fetch from the network.
bool IsRegularFile(const std::string& osPath);

// The whole of the regular file osPath, in one transfer. OK; File_Not_Open
// when it cannot be opened or is no regular file (a folder opens here but has
// no size to trust); Out_Of_Memory; Corrupted_Grid when fewer bytes arrive
// than its size.
[[nodiscard]] int ReadWholeFile(const std::string& osPath, std::string& text);
} // namespace RuvoUtility
