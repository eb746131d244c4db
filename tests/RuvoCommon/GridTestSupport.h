/*
 * Gives each grid test a folder of its own: SetUp makes it before the test body, TearDown removes
 * it afterwards, and the helpers turn plain file names into paths inside it.
 */
#pragma once

#include "RuvoTestFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

// A temporary folder of one test, removed with its files afterwards.
class GridTempDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_.emplace("ruvo_grid_");
        ASSERT_TRUE(folder_->Made());
        dir_ = folder_->Dir();
        // Dir() ends in a separator; dir_ is the same folder without it.
        dir_.pop_back();
    }

    void TearDown() override
    {
        // gtest calls TearDown even when SetUp has failed, perhaps before there was a folder.
        if (folder_)
        {
            const std::error_code error = folder_->Remove();
            EXPECT_FALSE(error) << error.message();
            folder_.reset();
        }
    }

    std::string Path(const std::string& name) const { return folder_->Path(name); }

    std::string WriteFile(const std::string& name, const std::string& bytes) const
    {
        return folder_->WriteFile(name, bytes);
    }

    static std::string ReadFile(const std::string& path) { return RuvoTestFolder::ReadFile(path); }

    static bool Exists(const std::string& path) { return std::ifstream(path).good(); }

    static std::string StopCapture()
    {
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    std::optional<RuvoTestFolder> folder_;
    std::string dir_;
};
