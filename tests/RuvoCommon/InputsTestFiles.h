#pragma once

#include "RuvoTestFolder.h"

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
    static const RuvoTestFolder folder("ruvo_inputs_");
    static const std::string path = folder.Made() ? folder.Dir() : ::testing::TempDir();
    return path;
}

inline std::string WriteTempFile(const std::string& name, const std::string& content)
{
    const std::string path = TempFolder() + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

inline std::string ReadFile(const std::string& path)
{
    return RuvoTestFolder::ReadFile(path);
}
} // namespace InputsTest
