// A folder of its own for the files a test makes, removed after it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Gives each test a fresh directory under /tmp and deletes it with its contents afterwards. The
// helpers take names inside folder_, so a fixture that overrides SetUp must call this one first:
// with folder_ still empty, file("a") would be "/a".
class TestFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, as mkdtemp puts the name it chose over the X's in place.
        char name[] = "/tmp/maglim-plan-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string file(const std::string &name) const
    {
        return folder_ + "/" + name;
    }
    std::string content(const std::string &name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    void write(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(file(name), std::ios::binary) << bytes;
    }
    bool exists(const std::string &name) const
    {
        return access(file(name).c_str(), F_OK) == 0;
    }
    std::string folder_;
};
