#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A temporary folder of one test, removed with its files afterwards.
class GridTempDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "ruvo_grid_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }

    void TearDown() override
    {
        if (!dir_.empty())
        {
            std::error_code error;
            std::filesystem::remove_all(dir_, error);
            EXPECT_FALSE(error) << error.message();
        }
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::string WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(Path(name), std::ios::binary);
        out << bytes;
        return Path(name);
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static bool Exists(const std::string& path) { return std::ifstream(path).good(); }

    static std::string StopCapture()
    {
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    std::string dir_;
};
