#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// The readers take paths: each input of the fuzzer becomes one file with the
// extension the reader dispatches on, in a folder of this process.
inline std::string FuzzInputFile(const std::uint8_t* data, std::size_t size, const char* extension)
{
    static const std::string folder = []
    {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ruvo-fuzz-" +
               std::to_string(getpid()) + "-";
    }();
    const std::string path = folder + "input" + extension;
    if (std::FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}
