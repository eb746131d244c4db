/*
 * Works on paths as text, taking both slash and backslash as separators, and makes the few file
 * system calls that go with them. Joining, relating and classifying paths never touch the disk.
 * IsRegularFile and ReadWholeFile hand their argument to the system as it is, so a path that may
 * hold backslashes goes through OsPath first.
 */
#include "RuvoPaths.h"

#include "RuvoError.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace
{
bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The separator used when joining: a folder written with backslashes keeps them.
char JoinSeparator(const std::string& folder)
{
    return folder.find('\\') != std::string::npos ? '\\' : '/';
}

std::size_t FindSeparatorFrom(const std::string& s, std::size_t from)
{
    const std::size_t found = s.find_first_of("\\/", from);
    return found;
}

bool EndsWithSeparator(const std::string& s)
{
    return !s.empty() && IsSeparator(s.back());
}
} // namespace

namespace RuvoUtility
{
// The result is signed, with -1 for no separator, so callers test it before using it as an index.
std::int64_t FindLastSeparator(const std::string& path)
{
    const std::size_t found = path.find_last_of("\\/");
    return found == std::string::npos ? -1 : static_cast<std::int64_t>(found);
}

std::string GetFileName(const std::string& path)
{
    const std::int64_t p = FindLastSeparator(path);
    return p < 0 ? path : path.substr(static_cast<std::size_t>(p) + 1);
}

// Each leading ".." of relative takes one part off the end of the folder: "/a/b" with "../c/d.nc"
// shortens to "/a" and gives "/a/c/d.nc". A ".." further inside is left as it stands.
std::string GetAbsolutePath(const std::string& folder, const std::string& relative)
{
    const char separator = JoinSeparator(folder);
    std::string cur = folder;
    // With a separator left at the end, the first ".." would remove just that separator and not
    // the last folder.
    if (EndsWithSeparator(cur))
    {
        cur.pop_back();
    }

    std::size_t pos = 0;
    for (;;)
    {
        const std::size_t end = FindSeparatorFrom(relative, pos);
        if (end == std::string::npos || relative.compare(pos, end - pos, "..") != 0)
        {
            break;
        }
        const std::int64_t last = FindLastSeparator(cur);
        if (last >= 0)
        {
            cur.resize(static_cast<std::size_t>(last));
        }
        pos = end + 1;
    }
    return cur + separator + relative.substr(pos);
}

// Walks the folder part by part. While the parts agree, common moves past them in path; each
// folder part after that adds one "..". For "/a/b" and "/a/c/x.nc", common stops at 3, "b" adds
// "../", and the result is "../c/x.nc".
std::string GetRelativePath(const std::string& folder, const std::string& path)
{
    if (path.empty())
    {
        return path;
    }
    std::string base = folder;
    if (!base.empty() && !EndsWithSeparator(base))
    {
        base += JoinSeparator(folder);
    }
    const char separator = JoinSeparator(folder);

    std::string result;
    std::size_t common = 0;
    std::size_t k = 0;
    for (;;)
    {
        const std::size_t i = FindSeparatorFrom(base, k);
        if (i == std::string::npos)
        {
            break;
        }
        std::size_t j = FindSeparatorFrom(path, common);
        if (j == std::string::npos)
        {
            j = path.size();
        }
        if (j == i && path.compare(0, j, base, 0, i) == 0)
        {
            common = j + 1;
        }
        else if (common == 0)
        {
            // Not even the first part agrees, as with two different drives, so the path is
            // returned whole.
            break;
        }
        else
        {
            result += "..";
            result += separator;
        }
        k = i + 1;
    }
    // When path is the folder itself, common ends one past its size, where substr would throw.
    return common >= path.size() ? result : result + path.substr(common);
}

RuvoFileType GetFileType(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    // Without a dot the whole text counts as the extension, so a bare "nc" is recognised too.
    std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "grd")
    {
        return RuvoFileType::GRD_File;
    }
    if (extension == "asc")
    {
        return RuvoFileType::ASC_File;
    }
    if (extension == "nc")
    {
        return RuvoFileType::NetCDF_File;
    }
    if (extension == "marev")
    {
        return RuvoFileType::Project_File;
    }
    return RuvoFileType::Unknown_File;
}

std::string OsPath(const std::string& path)
{
#ifdef _WIN32
    return path;
#else
    std::string os = path;
    std::replace(os.begin(), os.end(), '\\', '/');
    return os;
#endif
}

bool IsRegularFile(const std::string& osPath)
{
    struct stat status
    {
    };
    return stat(osPath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

int ReadWholeFile(const std::string& osPath, std::string& text)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(osPath.c_str(), "rb"), &std::fclose);
    struct stat status
    {
    };
    // The size and kind are taken from the open file, not from its name, so they belong to the
    // same file that is read below. The null test must come first, because fileno needs a valid
    // stream.
    if (!f || fstat(fileno(f.get()), &status) != 0 || !S_ISREG(status.st_mode))
    {
        return File_Not_Open;
    }
    try
    {
        text.resize(static_cast<std::size_t>(status.st_size));
    }
    catch (const std::bad_alloc&)
    {
        return Out_Of_Memory;
    }
    // A file that shrank after the size was taken, or a read error, ends here. An empty file reads
    // 0 of 0 bytes and is OK.
    if (std::fread(text.data(), 1, text.size(), f.get()) != text.size())
    {
        return Corrupted_Grid;
    }
    return OK;
}
} // namespace RuvoUtility
