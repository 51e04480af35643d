// Colour and key files may sit in a folder a class shares: a link or a pipe planted under the
// file's name is neither followed nor waited on.
#include "tutor/screen/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <vector>

#include "tests/tutor/screen/settings_files.h"

namespace dorva::screen {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

constexpr std::array<unsigned char, 2> kSignature = {0xDE, 0xAD};

TEST(SettingsFile, PlantedLinksAndPipesAreNotSettingsFiles) {
  TempDir dir;
  const std::vector<unsigned char> good = {0xDE, 0xAD, 1, 2, 3};
  write_bytes(dir.file("real.dat"), good);
  std::filesystem::create_symlink(dir.file("real.dat"), dir.file("link.dat"));
  ASSERT_EQ(::mkfifo(dir.file("pipe.dat").c_str(), 0666), 0);

  std::array<unsigned char, 3> payload = {9, 9, 9};
  EXPECT_EQ(read_settings_file(dir.file("real.dat"), kSignature, payload), 1);
  EXPECT_EQ(payload, (std::array<unsigned char, 3>{1, 2, 3}));
  payload = {9, 9, 9};
  EXPECT_EQ(read_settings_file(dir.file("link.dat"), kSignature, payload), -1);
  EXPECT_EQ(read_settings_file(dir.file("pipe.dat"), kSignature, payload), -1);
  EXPECT_EQ(payload, (std::array<unsigned char, 3>{9, 9, 9}));

  // A save under the link's name is refused and the file it points at stays as it was.
  const std::array<unsigned char, 3> other = {7, 7, 7};
  EXPECT_FALSE(write_settings_file(dir.file("link.dat"), kSignature, other));
  EXPECT_FALSE(write_settings_file(dir.file("pipe.dat"), kSignature, other));
  EXPECT_EQ(read_bytes(dir.file("real.dat")), good);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.dat")));
  EXPECT_EQ(dir.entries(), 3u) << "no temporary file is left behind";

  EXPECT_TRUE(write_settings_file(dir.file("new.dat"), kSignature, other));
  EXPECT_EQ(read_bytes(dir.file("new.dat")), (std::vector<unsigned char>{0xDE, 0xAD, 7, 7, 7}));
}

}  // namespace
}  // namespace dorva::screen
