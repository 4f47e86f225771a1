// A reader for card file tests: a scratch folder for the files and loads
// that capture what the reader says on stderr.
#ifndef VELK_TESTS_CARD_FILE_FIXTURE_HPP
#define VELK_TESTS_CARD_FILE_FIXTURE_HPP

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "moxsim_fixture.hpp"

namespace velk::test {

struct LoadResult {
    std::int32_t status;
    std::string stderrText;
};

inline LoadResult load_card_file(const std::string &path)
{
    testing::internal::CaptureStderr();
    const std::int32_t status = moxsim_load_card_file(path.c_str());
    return {status, testing::internal::GetCapturedStderr()};
}

inline std::string sample_card_path(const std::string &kind)
{
    return std::string(MOXSIM_SAMPLES_DIR) + "/cards/" + kind + ".card";
}

inline std::string sample_picture_path(const std::string &kind)
{
    return std::string(MOXSIM_SAMPLES_DIR) + "/pictures/" + kind + ".png";
}

class CardFileTest : public MoxsimTest {
protected:
    void SetUp() override
    {
        MoxsimTest::SetUp();
        folder_ = std::filesystem::temp_directory_path() /
                  ("moxsim-test-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_);
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        MoxsimTest::TearDown();
    }

    // Writes `content` to `name` in the scratch folder; returns its path.
    std::string write_file(const std::string &name, const std::string &content) const
    {
        const std::filesystem::path path = folder_ / std::filesystem::u8path(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path.u8string();
    }

    std::string path_of(const std::string &name) const
    {
        return (folder_ / std::filesystem::u8path(name)).u8string();
    }

    std::filesystem::path folder_;
};

} // namespace velk::test

#endif
