// A class on one server shares one tutor directory: what a classmate can plant there, two
// sessions under one name, a folder that cannot be written and a disk that is full.
//
// The tests run as root here and in CI, where permissions bind nobody: a folder that cannot be
// written is one the program sees as an ordinary user (setpriv to nobody), and a full disk is a
// file size limit (prlimit), which the tutor meets like ENOSPC.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/tutor_fixture.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;
using e2e::TutorSession;
using std::chrono::milliseconds;

using e2e::contents;

// A returning student at the start of lesson 1: the restart question leads to problem 1.
const char kLessonOneModel[] =
    "(current-lesson 1)\n(current-problem 0)\n(problems-required 1 1)\n(problems-required 2 3)\n"
    "(problem-description required 1 none)\n"
    "(problem-description extra 2 template-develop-relation)\n"
    "(problem-description required 3 none)\n(problem-description extra 4 variables-in-rules)\n";

class SharedFolder : public TutorSession {
 protected:
  // The program run through another program first (setpriv, prlimit).
  harness::Launch launch_through(std::vector<std::string> prefix) const {
    harness::Launch l = launch();
    prefix.insert(prefix.end(), l.argv.begin(), l.argv.end());
    l.argv = prefix;
    return l;
  }

  // From the restart question to the end of problem 1, answering NO to going on (or YES).
  static void work_problem_one_from_restart(harness::Terminal& term, bool go_on = false) {
    ASSERT_TRUE(term.wait_for_text("RESTARTING FROM PREVIOUS TERMINATION POINT -- OK?"))
        << term.screen_text();
    term.enter();
    ASSERT_TRUE(term.wait_for_text("LESSON 1 : JUST THE FACTS")) << term.screen_text();
    term.enter();
    ASSERT_TRUE(term.wait_for_text("; a fact about a dog:"));
    finish_problem_one(term, go_on);
  }

  static void finish_problem_one(harness::Terminal& term, bool go_on = false) {
    answer_first_problem(term);
    if (!go_on) term.key(harness::Key::kDown);
    term.enter();
  }

  // The name box came back after a refusal: another name gets in.
  static void asked_again(harness::Terminal& term, std::string_view name = "jones") {
    ASSERT_TRUE(term.wait_for_text("Please enter your last name.")) << term.screen_text();
    term.type(name);
    term.enter();
    ASSERT_TRUE(term.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR")) << term.screen_text();
  }
};

// A model file planted as a link is refused, whether it points at a file or nowhere; the file
// it points at is neither read nor written, and nothing is made where a dangling link points.
TEST_F(SharedFolder, APlantedLinkAsModelFileIsRefused) {
  const fs::path outside = dir_ / "outside";
  fs::create_directory(outside);
  std::ofstream(outside / "victim.dat") << kLessonOneModel;
  fs::create_symlink(outside / "victim.dat", dir_ / "smith.dat");
  fs::create_symlink(outside / "made.dat", dir_ / "brown.dat");

  for (const char* name : {"smith", "brown"}) {
    harness::Terminal term(launch());
    log_in(term, name);
    ASSERT_TRUE(term.wait_for_text("cannot be used (it is a symbolic link)."))
        << term.screen_text();
    term.escape();
    asked_again(term);
    term.alt('q');
    expect_end(term, 1);
  }
  EXPECT_EQ(contents(outside / "victim.dat"), kLessonOneModel);
  EXPECT_FALSE(fs::exists(outside / "made.dat"));
}

// A link planted while the student works is refused by the save, which says so: nothing is
// written where it points.
TEST_F(SharedFolder, ASaveRefusesALinkPlantedDuringTheSession) {
  const fs::path victim = dir_ / "outside.dat";
  std::ofstream(victim) << "not a model\n";
  harness::Terminal term(launch());
  open_first_problem(term, "smith");
  fs::create_symlink(victim, dir_ / "smith.dat");
  finish_problem_one(term);
  ASSERT_TRUE(term.wait_for_text("(it is a symbolic link).")) << term.screen_text();
  term.escape();
  expect_end(term, 7);
  EXPECT_EQ(contents(victim), "not a model\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "smith.dat"));
}

// A second session under a name in use is told so and asked again; the lock goes with its
// session, even one that was killed.
TEST_F(SharedFolder, TwoSessionsOfOneStudent) {
  harness::Terminal first(launch());
  log_in(first, "smith");
  ASSERT_TRUE(first.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR"));

  harness::Terminal second(launch());
  log_in(second, "smith");
  ASSERT_TRUE(second.wait_for_text("This name is in use")) << second.screen_text();
  second.escape();
  asked_again(second);
  second.alt('q');
  expect_end(second, 1);

  first.send_signal(SIGKILL);
  ASSERT_TRUE(first.wait_exit(milliseconds(10000)));
  harness::Terminal third(launch());
  log_in(third, "smith");
  ASSERT_TRUE(third.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR")) << third.screen_text();
  third.alt('q');
  expect_end(third, 1);
}

// A named pipe as a model file or as the (absent by default) key file holds nothing up.
TEST_F(SharedFolder, PipesPlantedAsTutorFilesDoNotBlock) {
  ASSERT_EQ(::mkfifo((dir_ / "smith.dat").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((dir_ / "zunkey.dat").c_str(), 0666), 0);
  harness::Terminal term(launch());
  log_in(term, "smith");
  ASSERT_TRUE(term.wait_for_text("cannot be used (it is not a regular file)"))
      << term.screen_text();
  term.escape();
  asked_again(term);
  term.alt('q');
  expect_end(term, 1);
  EXPECT_TRUE(term.find_text("Key bindings file corrupted...")) << term.screen_text();
}

// A model file holding no progress (empty, or plain text) is reported and kept aside, and the
// student starts as a new one instead of the run ending at the restart question.
TEST_F(SharedFolder, AModelWithoutProgressIsKeptAsideAndTheStudentStartsAfresh) {
  for (const std::string& text : {std::string(), std::string("Smith, Anna\nclass 4b\n")}) {
    fs::remove(dir_ / "smith.dat.bad");
    std::ofstream(dir_ / "smith.dat") << text;
    harness::Terminal term(launch());
    log_in(term, "smith");
    ASSERT_TRUE(term.wait_for_text("holds no progress the tutor can read")) << term.screen_text();
    term.escape();
    ASSERT_TRUE(term.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR")) << term.screen_text();
    term.alt('q');
    expect_end(term, 1);
    EXPECT_FALSE(fs::exists(dir_ / "smith.dat"));
    EXPECT_EQ(contents(dir_ / "smith.dat.bad"), text);
    EXPECT_TRUE(term.find_text("It has been kept as " + (dir_ / "smith.dat.bad").string()))
        << "repeated after the screen closed:\n"
        << term.screen_text();
  }
}

// A tutor directory the student may not write: said once, in one sentence naming the
// configuration file, before the name is asked; the session goes on.
TEST_F(SharedFolder, AFolderThatCannotBeWrittenIsSaidBeforeTheNameBox) {
  std::ofstream(dir_ / "dorvazun.cfg")
      << "ZUNPATH = " << dir_.string() << "\nCOLORPATH = DEFAULT\nKEYPATH = DEFAULT\n";
  harness::Launch l = launch();
  if (::geteuid() == 0) {
    ::chmod(dir_.c_str(), 0755);
    l = launch_through({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  } else {
    ::chmod(dir_.c_str(), 0555);
  }
  harness::Terminal term(l);
  ASSERT_TRUE(term.wait_for_frame("cannot be written (Permission denied).")) << term.screen_text();
  // The configuration is root's: the student's way out is the teacher.
  EXPECT_TRUE(term.find_text("Ask your teacher to set ZUNPATH in")) << term.screen_text();
  EXPECT_TRUE(term.find_text((dir_ / "dorvazun.cfg").string())) << term.screen_text();
  EXPECT_FALSE(term.find_text("Please enter your last name.")) << term.screen_text();
  term.escape();
  log_in(term, "smith");
  ASSERT_TRUE(term.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR")) << term.screen_text();
  term.alt('q');
  expect_end(term, 1);
  ::chmod(dir_.c_str(), 0755);
  EXPECT_FALSE(fs::exists(dir_ / "smith.dat"));
}

// The README's class: a group, two students, the shared directory setgid and sticky (3770).
// The users are made for the test and removed after it.
class ClassOfTwo : public SharedFolder {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the class's users";
    SharedFolder::SetUp();
    const std::string tag = std::to_string(::getpid() % 100000);
    group_ = "dzc" + tag;
    alice_ = "dza" + tag;
    bob_ = "dzb" + tag;
    ASSERT_EQ(run("groupadd " + group_), 0);
    made_ = true;
    for (const std::string& user : {alice_, bob_}) {
      ASSERT_EQ(run("useradd -M -N -g " + group_ + " -s /usr/sbin/nologin " + user), 0);
    }
    ASSERT_EQ(run("chown root:" + group_ + " '" + dir_.string() + "' && chmod 3770 '" +
                  dir_.string() + "'"),
              0);
    // A checkout in a private folder (mktemp -d makes it 0700) keeps the built tutor from the
    // class's users: then there is nothing for them to run, which says nothing of the tutor.
    const passwd* entry = ::getpwnam(alice_.c_str());
    if (run("setpriv --reuid=" + std::to_string(entry->pw_uid) + " --regid=" +
            std::to_string(entry->pw_gid) + " --clear-groups test -x '" DORVAZUN "'") != 0) {
      GTEST_SKIP() << "the built tutor cannot be reached by other users from " DORVAZUN;
    }
  }
  void TearDown() override {
    if (made_) {
      run("userdel " + alice_);
      run("userdel " + bob_);
      run("groupdel " + group_);
    }
    SharedFolder::TearDown();
  }
  static int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
  }
  static uid_t uid_of(const std::string& user) { return ::getpwnam(user.c_str())->pw_uid; }

  // The tutor as `user`, in the class's group, under `umask`.
  harness::Launch as(const std::string& user, const char* umask = "022") const {
    const passwd* entry = ::getpwnam(user.c_str());
    harness::Launch l = launch();
    l.argv = {"setpriv",
              "--reuid=" + std::to_string(entry->pw_uid),
              "--regid=" + std::to_string(entry->pw_gid),
              "--clear-groups",
              "sh",
              "-c",
              std::string("umask ") + umask + "; exec \"$0\"",
              DORVAZUN};
    return l;
  }

  std::string group_, alice_, bob_;
  bool made_ = false;
};

// A student's name is his once he has saved under it: a classmate typing it is told at once
// whose it is (not at the end of a problem, with the work lost), and a lock file planted for a
// name is never trusted. The model file is owner-written and group-read whatever the umask.
TEST_F(ClassOfTwo, ANameBelongsToTheStudentWhoFirstSavedUnderIt) {
  for (const char* umask : {"002", "077"}) {
    SCOPED_TRACE(std::string("umask ") + umask);
    const std::string name = std::string("smith") + umask;
    harness::Terminal term(as(alice_, umask));
    open_first_problem(term, name);
    finish_problem_one(term);
    expect_end(term, 0);
    struct stat model {};
    ASSERT_EQ(::stat((dir_ / (name + ".dat")).c_str(), &model), 0);
    EXPECT_EQ(model.st_uid, uid_of(alice_));
    EXPECT_EQ(model.st_mode & 07777, 0640u) << "owner writes, the class's group reads";
    struct stat lock {};
    ASSERT_EQ(::stat((dir_ / ("." + name + ".dat.lock")).c_str(), &lock), 0);
    EXPECT_EQ(lock.st_mode & 07777, 0600u);
  }
  const std::string model_before = contents(dir_ / "smith002.dat");

  // Bob types Alice's name: refused at once, saying whose it is; he goes on under his own.
  {
    harness::Terminal term(as(bob_));
    log_in(term, "smith002");
    ASSERT_TRUE(term.wait_for_frame("The name you typed is taken: its model file"))
        << term.screen_text();
    EXPECT_TRUE(term.find_text("belongs to " + alice_ + ", who first saved under it."))
        << term.screen_text();
    term.escape();
    asked_again(term, "bobs-own");
    term.alt('q');
    expect_end(term, 1);
  }
  EXPECT_EQ(contents(dir_ / "smith002.dat"), model_before);

  // Bob plants a lock file nobody else can open for a name nobody has used: not trusted, and
  // whose it is is said; locking is not turned off for it.
  const fs::path planted = dir_ / ".brown.dat.lock";
  ASSERT_EQ(run("setpriv --reuid=" + std::to_string(uid_of(bob_)) + " --regid=" +
                std::to_string(::getpwnam(bob_.c_str())->pw_gid) +
                " --clear-groups sh -c 'umask 777; : > \"" + planted.string() + "\"'"),
            0);
  {
    harness::Terminal term(as(alice_));
    log_in(term, "brown");
    ASSERT_TRUE(term.wait_for_frame("The name you typed is taken: the lock file of its model"))
        << term.screen_text();
    EXPECT_TRUE(term.find_text("belongs to " + bob_)) << term.screen_text();
    term.escape();
    asked_again(term, "alices-own");
    term.alt('q');
    expect_end(term, 1);
  }
  EXPECT_FALSE(fs::exists(dir_ / "brown.dat"));
}

// A tutor directory that does not exist: said once, naming it and the configuration, and the
// run ends with a status of its own instead of refusing every name typed.
TEST_F(SharedFolder, AMissingTutorDirectoryIsSaidOnceAndEndsTheRun) {
  const fs::path missing = dir_ / "class-a";
  std::ofstream(dir_ / "dorvazun.cfg")
      << "ZUNPATH = " << missing.string() << "\nCOLORPATH = DEFAULT\nKEYPATH = DEFAULT\n";
  harness::Terminal term(launch());
  ASSERT_TRUE(term.wait_for_frame("does not exist, which ZUNPATH in")) << term.screen_text();
  EXPECT_TRUE(term.find_text(missing.string())) << term.screen_text();
  EXPECT_TRUE(term.find_text("Set ZUNPATH in")) << "the configuration is the user's own";
  EXPECT_FALSE(term.find_text("Please enter your last name.")) << term.screen_text();
  term.escape();
  expect_end(term, 9);
  EXPECT_TRUE(term.find_text("dorvazun: The tutor directory")) << "repeated after the screen";
  EXPECT_FALSE(term.find_text("Please enter your last name.")) << term.screen_text();
}

// Started where the student may not write and with no configuration (the tutor directory is
// then where it is started), the advice names a place that is his.
TEST_F(SharedFolder, TheAdviceForAnUnwritableStartNamesAPlaceTheStudentCanWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const fs::path home = dir_ / "home";
  fs::create_directories(home);
  ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
  // (setpriv by its path: the PATH given finds no configuration, and no program either.)
  harness::Launch l =
      launch_through({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  l.cwd = "/";
  l.env = {"PATH=/nonexistent-dorva", "HOME=" + home.string()};
  harness::Terminal term(l);
  // The advice is the box's last lines: the whole box is read.
  ASSERT_TRUE(term.wait_for_frame("cannot be written (Permission denied).")) << term.screen_text();
  EXPECT_FALSE(term.find_text("in the current directory")) << term.screen_text();
  if (fs::exists("/etc/dorvazun.cfg")) {
    // An administrator's configuration is found: his to change.
    EXPECT_TRUE(term.find_text("Ask your teacher to set ZUNPATH in")) << term.screen_text();
    EXPECT_TRUE(term.find_text("/etc/dorvazun.cfg")) << term.screen_text();
    return;
  }
  EXPECT_TRUE(term.find_text("Start the tutor in a directory you may write")) << term.screen_text();
  EXPECT_TRUE(term.find_text(home.string())) << term.screen_text();
}

// A full disk: the student sees at once that the progress was not saved, and why; the old
// model file stays whole, the run's status says so, and the message is there after the end.
TEST_F(SharedFolder, ASaveThatFailsIsSeenAndTheOldModelStaysWhole) {
  std::ofstream(dir_ / "smith.dat") << kLessonOneModel;
  harness::Terminal term(launch_through({"prlimit", "--fsize=100"}));
  log_in(term, "smith");
  work_problem_one_from_restart(term);
  ASSERT_TRUE(term.wait_for_text("Your progress could not be saved in")) << term.screen_text();
  // The box's reason comes lines after its first: wait for it too rather than race the drawing.
  EXPECT_TRUE(term.wait_for_text("(File too large).")) << term.screen_text();
  term.escape();
  expect_end(term, 7);
  EXPECT_TRUE(term.find_text("dorvazun: Your progress could not be saved in"))
      << term.screen_text();
  EXPECT_EQ(contents(dir_ / "smith.dat"), kLessonOneModel);
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    // The lock file stays: a lock on a file that is removed and made again can be lost.
    EXPECT_TRUE(!name.starts_with(".smith.dat.") || name == ".smith.dat.lock")
        << "left behind: " << name;
  }
}

// A student who goes on after a save that failed and then quits: the status still says that
// the progress was not saved, whichever quit key, in the failure's box or after it.
TEST_F(SharedFolder, AQuitAfterASaveThatFailedEndsWithTheSaveFailureStatus) {
  for (const bool in_the_box : {true, false}) {
    SCOPED_TRACE(in_the_box ? "Ctrl-C in the box" : "ALT-Q after it");
    std::ofstream(dir_ / "smith.dat") << kLessonOneModel;
    harness::Terminal term(launch_through({"prlimit", "--fsize=100"}));
    log_in(term, "smith");
    work_problem_one_from_restart(term, true);
    ASSERT_TRUE(term.wait_for_text("Your progress could not be saved in")) << term.screen_text();
    if (in_the_box) {
      term.ctrl('c');
    } else {
      term.escape();
      ASSERT_TRUE(term.wait_for_text("LESSON 1 HAS BEEN COMPLETED.")) << term.screen_text();
      term.alt('q');
    }
    expect_end(term, 7);
    EXPECT_TRUE(term.find_text("dorvazun: Your progress could not be saved in"))
        << term.screen_text();
    EXPECT_EQ(contents(dir_ / "smith.dat"), kLessonOneModel);
  }
}

// A temporary file left by a session that was killed while saving goes with the next save.
TEST_F(SharedFolder, AKilledSavesTemporaryGoesWithTheNextSave) {
  const fs::path stale = dir_ / ".smith.dat.k1lled";
  std::ofstream(stale) << "(current-lesson";
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
  harness::Terminal term(launch());
  open_first_problem(term, "smith");
  finish_problem_one(term);
  expect_end(term, 0);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_NE(contents(dir_ / "smith.dat").find("(current-problem 1)"), std::string::npos);
}

}  // namespace
}  // namespace dorva
