#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

// A folder of its own under /tmp for one test, removed with all it holds at
// the end of the test.
class scratch {
public:
    scratch() {
        char name[] = "/tmp/unit_test.XXXXXX";
        path_ = mkdtemp(name);
    }
    ~scratch() { std::filesystem::remove_all(path_); }
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::string operator/(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};
