#include "io/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/text/router.h"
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

// A shared directory: a planted link, pipe or directory under the target's name is refused, the
// file it points at stays as it was, and nothing is made where a dangling link points.
TEST_F(AtomicFileTest, RefusesTargetsThatAreNotRegularFiles) {
  fs::path outside = dir_ / "outside";
  fs::create_directory(outside);
  fs::path victim = outside / "victim.dat";
  write_file(victim, "victim's own");
  struct Case {
    const char* name;
    int error;
    std::string reason;
  };
  std::vector<std::pair<std::string, std::string>> reported;
  static std::vector<std::pair<std::string, std::string>>* sink = nullptr;
  sink = &reported;
  set_replace_failure_handler(
      [](const char* path, const char* reason) { sink->emplace_back(path, reason); });
  fs::create_symlink(victim, dir_ / "link.dat");
  fs::create_symlink(outside / "later.dat", dir_ / "dangling.dat");
  ::mkfifo((dir_ / "pipe.dat").c_str(), 0666);
  fs::create_directory(dir_ / "dir.dat");
  const Case cases[] = {
      {"link.dat", ELOOP, "it is a symbolic link"},
      {"dangling.dat", ELOOP, "it is a symbolic link"},
      {"pipe.dat", EINVAL, "it is not a regular file"},
      {"dir.dat", EISDIR, "it is a directory"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir_ / c.name).string();
    errno = 0;
    EXPECT_EQ(open_replacing(path.c_str()), nullptr) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), std::make_pair(path, c.reason));
  }
  set_replace_failure_handler(nullptr);
  EXPECT_EQ(read_file(victim), "victim's own");
  EXPECT_FALSE(fs::exists(outside / "later.dat"));
  EXPECT_EQ(entries(), 5) << "no temporary file may be left behind";
}

// A character device has nothing to replace and is written as it is.
TEST_F(AtomicFileTest, WritesADeviceDirectly) {
  std::FILE* f = open_replacing("/dev/null");
  ASSERT_NE(f, nullptr);
  EXPECT_GT(std::fputs("gone", f), 0);
  EXPECT_EQ(std::fclose(f), 0);
}

// A temporary file left by a writer that was killed is removed the next time the file is
// written; one whose writer still holds it (locked), or that was only just made, stays.
TEST_F(AtomicFileTest, StaleTemporariesOfADeadWriterAreRemoved) {
  write_file(target_, "(old)\n");
  const fs::path stale = dir_ / ".model.dat.Ab3xYz";
  const fs::path held = dir_ / ".model.dat.Held01";
  const fs::path fresh = dir_ / ".model.dat.Fresh1";
  const fs::path other = dir_ / ".other.dat.Ab3xYz";
  for (const fs::path& p : {stale, held, fresh, other}) write_file(p, "(half");
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const fs::path& p : {stale, held, other}) fs::last_write_time(p, old_time);
  // The writer of `held` is alive: another process holds its lock.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    int fd = ::open(held.c_str(), O_RDONLY);
    ::flock(fd, LOCK_EX);
    char c = 'x';
    (void)!::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);

  std::FILE* f = open_replacing(target_.c_str());
  ASSERT_NE(f, nullptr);
  std::fputs("(new)\n", f);
  ASSERT_EQ(std::fclose(f), 0);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);

  EXPECT_EQ(read_file(target_), "(new)\n");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(other)) << "another file's temporaries are not this writer's business";
}

// A fatal end (any exit code but 0) may come half way through a file: the previous one stays.
TEST_F(AtomicFileTest, AFatalEndKeepsThePreviousFile) {
  write_file(target_, "(old)\n");
  int status = in_child([&] {
    init_standard_routers();
    std::FILE* f = open_replacing(target_.c_str());
    if (f == nullptr) ::_exit(9);
    add_file_id("MODEL-FILE", f);
    std::fputs("(half", f);
    exit_router(1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_file(target_), "(old)\n");
  EXPECT_EQ(entries(), 1);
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
