#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Files of the input and output tests: fixtures from the source tree, and a
// private temporary folder per test process so that parallel runs never share
// a file.
namespace InputsTest
{
inline std::string FixturePath(const std::string& name)
{
    return std::string(RUVO_TEST_DATA_DIR) + "/inputs/" + name;
}

inline const std::string& TempFolder()
{
    static const std::string folder = []
    {
        std::string pattern = ::testing::TempDir() + "ruvo_inputs_XXXXXX";
        const char* made = mkdtemp(pattern.data());
        if (made == nullptr)
        {
            ADD_FAILURE() << "cannot create a temporary folder from " << pattern;
            return ::testing::TempDir();
        }
        return std::string(made) + "/";
    }();
    return folder;
}

inline std::string WriteTempFile(const std::string& name, const std::string& content)
{
    const std::string path = TempFolder() + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
} // namespace InputsTest
