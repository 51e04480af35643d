#include "io/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/io/io_test_support.h"

namespace dorva::io {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  static void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read_file(const fs::path& path) { return file_contents(path.string()); }
  int entries() const { return scratch_.entries(); }

  // Runs `body` in a child process and returns its wait status.
  template <typename Body>
  static int in_child(Body body) {
    pid_t pid = ::fork();
    if (pid == 0) {
      body();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }

  ScratchDirectory scratch_;
  const fs::path& dir_ = scratch_.dir();
  fs::path target_ = dir_ / "model.dat";
};

TEST_F(AtomicFileTest, CloseReplacesContentsAndKeepsMode) {
  write_file(target_, "(old fact)\n(another old fact)\n");
  ::chmod(target_.c_str(), 0640);

  std::FILE* f = open_replacing(target_.c_str());
  ASSERT_NE(f, nullptr);
  std::fputs("(new)\n", f);
  EXPECT_EQ(read_file(target_), "(old fact)\n(another old fact)\n");  // untouched until close
  ASSERT_EQ(std::fclose(f), 0);

  EXPECT_EQ(read_file(target_), "(new)\n");
  EXPECT_EQ(fs::status(target_).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(entries(), 1) << "no temporary file may be left behind";
}

TEST_F(AtomicFileTest, CreatesAMissingFile) {
  std::FILE* f = open_replacing(target_.c_str());
  ASSERT_NE(f, nullptr);
  std::fputs("x", f);
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(read_file(target_), "x");
  EXPECT_EQ(entries(), 1);
}

TEST_F(AtomicFileTest, WriterKilledBeforeCloseLeavesPreviousFileWhole) {
  const std::string old_contents = "(student smith)\n(lesson 3)\n";
  write_file(target_, old_contents);

  int status = in_child([&] {
    std::FILE* f = open_replacing(target_.c_str());
    if (f == nullptr) ::_exit(1);
    for (int i = 0; i < 10000; ++i) std::fprintf(f, "(progress %d)\n", i);
    std::fflush(f);  // the new text has reached the disk, but the file is not closed
    ::raise(SIGKILL);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(read_file(target_), old_contents);
}

TEST_F(AtomicFileTest, AnOrderlyExitCommitsStreamsLeftOpen) {
  write_file(target_, "(old)\n");
  struct Case {
    bool orderly;
    std::string expected;
  };
  for (const Case& c : {Case{false, "(old)\n"}, Case{true, "(new)\n"}}) {
    int status = in_child([&] {
      std::FILE* f = open_replacing(target_.c_str());
      if (f == nullptr) ::_exit(1);
      std::fputs("(new)\n", f);  // still in the stream's buffer
      if (c.orderly) std::exit(0);
      ::_exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(target_), c.expected) << "orderly " << c.orderly;
  }
  EXPECT_EQ(entries(), 2) << "the abandoned temporary file stays beside the target";
}

TEST_F(AtomicFileTest, WriteErrorDiscardsTheNewFile) {
  const std::string old_contents = "(kept)\n";
  write_file(target_, old_contents);

  // A file size limit makes the writes fail part way, like a full disk.
  int status = in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::FILE* f = open_replacing(target_.c_str());
    if (f == nullptr) ::_exit(1);
    for (int i = 0; i < 1000; ++i) std::fprintf(f, "(progress %d)\n", i);
    ::_exit(std::fclose(f) == EOF ? 7 : 8);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7) << "close must report the failed write";
  EXPECT_EQ(read_file(target_), old_contents);
  EXPECT_EQ(entries(), 1);
}

TEST_F(AtomicFileTest, ReplacesTheFileASymbolicLinkNames) {
  fs::path real = dir_ / "real.dat";
  write_file(real, "old");
  fs::create_symlink(real, target_);

  std::FILE* f = open_replacing(target_.c_str());
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  ASSERT_EQ(std::fclose(f), 0);

  EXPECT_TRUE(fs::is_symlink(target_));
  EXPECT_EQ(read_file(real), "new");

  // A link to a file not yet made: the file is made where the link points, as a plain open
  // would make it, and the link stays.
  fs::path later = dir_ / "later.dat";
  fs::path dangling = dir_ / "dangling.dat";
  fs::create_symlink(later, dangling);
  f = open_replacing(dangling.c_str());
  ASSERT_NE(f, nullptr);
  std::fputs("made", f);
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(read_file(later), "made");
}

// Whatever a plain open for writing refuses is refused here too: no file name at all, and a
// file its user may not write (renaming over it would need only the directory's permission).
TEST_F(AtomicFileTest, RefusesWhatAPlainOpenForWritingRefuses) {
  errno = 0;
  EXPECT_EQ(open_replacing(""), nullptr);
  EXPECT_EQ(errno, ENOENT);

  write_file(target_, "(kept)\n");
  ::chmod(target_.c_str(), 0444);
  ::chmod(dir_.c_str(), 0777);
  int status = in_child([&] {
    // Permissions do not bind the superuser: check them as an ordinary user.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(1);
    std::FILE* f = open_replacing(target_.c_str());
    if (f != nullptr) {
      std::fputs("(new)\n", f);
      std::fclose(f);
      ::_exit(2);
    }
    ::_exit(errno == EACCES ? 0 : 3);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(target_), "(kept)\n");
  EXPECT_EQ(entries(), 1);
}

TEST_F(AtomicFileTest, MissingDirectoryFailsToOpen) {
  EXPECT_EQ(open_replacing((dir_ / "no-such-dir" / "f.dat").c_str()), nullptr);
  EXPECT_EQ(entries(), 0);
}

}  // namespace
}  // namespace dorva::io
