// Scratch folders for the unit tests: each a fresh folder of its own directly in
// the temporary folder (a parameterised test's name holds a slash, which must not
// make a folder below it), and every one of them removed as the test process ends.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace scratch_dir {

namespace detail {

struct Made {
    pid_t owner = getpid();
    std::vector<std::filesystem::path> dirs;
    ~Made() {
        if (getpid() != owner) return;   // a forked child leaves its parent's folders
        std::error_code ignored;
        for (const auto& d : dirs) std::filesystem::remove_all(d, ignored);
    }
};

inline Made& made() {
    static Made m;
    return m;
}

}  // namespace detail

// A new empty folder lv-TAG-PID, with the current test's name after it.
inline std::filesystem::path make(const std::string& tag) {
    std::string name = "lv-" + tag + "-" + std::to_string(getpid());
    if (const auto* t = ::testing::UnitTest::GetInstance()->current_test_info())
        name += std::string("-") + t->name();
    for (char& c : name)
        if (c == '/') c = '_';
    std::filesystem::path d = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    detail::made().dirs.push_back(d);
    return d;
}

}  // namespace scratch_dir
