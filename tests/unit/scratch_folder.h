#pragma once
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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

// The names in a folder, sorted; none when it cannot be read.
inline std::vector<std::string> entries(const std::filesystem::path &dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &e : std::filesystem::directory_iterator(dir, error)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
