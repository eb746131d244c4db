#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

// A private folder under the test framework's temporary folder, so that tests
// run in parallel never share a file; it goes with everything in it when the
// object does.
class RuvoTestFolder
{
public:
    explicit RuvoTestFolder(const std::string& prefix)
    {
        std::string pattern = ::testing::TempDir() + prefix + "XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
        {
            ADD_FAILURE() << "cannot create a temporary folder from " << pattern;
            return;
        }
        dir_ = pattern + "/";
    }

    ~RuvoTestFolder() { Remove(); }

    RuvoTestFolder(const RuvoTestFolder&) = delete;
    RuvoTestFolder& operator=(const RuvoTestFolder&) = delete;

    bool Made() const { return !dir_.empty(); }

    // The folder with its trailing separator; empty when it could not be made.
    const std::string& Dir() const { return dir_; }

    std::string Path(const std::string& name) const { return dir_ + name; }

    std::string WriteFile(const std::string& name, const std::string& bytes) const
    {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Removes the folder now; the error is for tests that check their cleanup.
    std::error_code Remove()
    {
        std::error_code error;
        if (!dir_.empty())
        {
            std::filesystem::remove_all(dir_, error);
            dir_.clear();
        }
        return error;
    }

private:
    std::string dir_;
};
