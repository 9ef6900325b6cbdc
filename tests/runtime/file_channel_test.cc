#include "runtime/channels/file_channel.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "runtime/channels/channel.h"
#include "runtime/failure/report_condition.h"
#include "runtime/platform/platform.h"
#include "tests/runtime/child_process.h"
#include "tests/support/observed_failure.h"
#include "tests/support/emulator.h"
#include "tests/support/held_back_signals.h"
#include "tests/support/testing_hooks.h"

namespace velk {
namespace {

// Each test works in a fresh directory of its own, which it may remove.
class FileChannel : public testing::Test {
 protected:
  void SetUp() override {
    char old_directory[PATH_MAX];
    ASSERT_NE(::getcwd(old_directory, sizeof old_directory), nullptr);
    old_directory_ = old_directory;
    char pattern[] = "/tmp/velk-open-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    directory_ = pattern;
    ASSERT_EQ(::chdir(directory_.c_str()), 0);
  }
  void TearDown() override {
    reset_channels_for_testing();
    ASSERT_EQ(::chdir(old_directory_.c_str()), 0);
    std::error_code error;
    std::filesystem::remove_all(directory_, error);
    EXPECT_FALSE(error) << directory_ << ": " << error.message();
  }

  // The failure that opening `name` reports.
  ObservedFailure open_failure(const std::string& name, OpenStatus status = OpenStatus::open_or_create) {
    try {
      open_file_channel(kFaultFileChannel, name, status);
    } catch (const ObservedFailure& failure) {
      return failure;
    }
    ADD_FAILURE() << "opening " << name << " did not fail";
    return {};
  }

  test::ObservedRun observed_;
  std::string directory_;
  std::string old_directory_;
};

TEST_F(FileChannel, MissingFileIsCreatedEmptyAndNamedByItsFullPath) {
  Channel& channel =
      open_file_channel(kFaultFileChannel, "  1Fault_Source_Data.txt  ", OpenStatus::open_or_create);
  EXPECT_EQ(channel.name, directory_ + "/1Fault_Source_Data.txt");
  struct stat status = {};
  ASSERT_EQ(::stat("1Fault_Source_Data.txt", &status), 0);
  EXPECT_EQ(status.st_size, 0);
  EXPECT_EQ(find_channel(kFaultFileChannel), &channel);
}

TEST_F(FileChannel, ReplaceEmptiesAnExistingFileAndUnknownKeepsIt) {
  ASSERT_EQ(std::system("printf 'old' > kept.txt; printf 'old' > replaced.txt"), 0);
  open_file_channel(kFaultFileChannel, "kept.txt", OpenStatus::open_or_create);
  open_file_channel(kResultFileChannel, "replaced.txt", OpenStatus::replace);
  struct stat kept = {};
  struct stat replaced = {};
  ASSERT_EQ(::stat("kept.txt", &kept), 0);
  ASSERT_EQ(::stat("replaced.txt", &replaced), 0);
  EXPECT_EQ(kept.st_size, 3);
  EXPECT_EQ(replaced.st_size, 0);
}

TEST_F(FileChannel, OpenFailuresAreClassifiedBySystemError) {
  ASSERT_EQ(std::system("touch plain && mkdir folder"), 0);
  // A socket file cannot be opened: ENXIO.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "socket");
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    std::string name;
    Message number;
    int saved_error;
  };
  const Case cases[] = {
      {"plain/below", Message::file_not_found, 0},           // ENOTDIR
      {"missing/below", Message::file_not_found, 0},         // ENOENT
      {std::string(300, 'n'), Message::file_name_error, 0},  // ENAMETOOLONG
      {"", Message::file_name_error, 0},
      {"socket", Message::no_such_device, 0},     // ENXIO
      {"folder", Message::open_failure, EISDIR},  // any other: with the system text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    const ObservedFailure failure = open_failure(c.name);
    EXPECT_EQ(failure.code, severe(c.number));
    EXPECT_EQ(failure.channel, kFaultFileChannel);
    EXPECT_EQ(failure.saved_error, c.saved_error);
    // A failed open leaves no channel behind.
    EXPECT_EQ(find_channel(kFaultFileChannel), nullptr);
  }
  ::close(sock);
}

TEST_F(FileChannel, InARemovedDirectoryTheFileIsNotFoundAndNamedAsGiven) {
  ASSERT_EQ(::rmdir(directory_.c_str()), 0);
  const ObservedFailure failure = open_failure("VELK_RESULT.txt", OpenStatus::replace);
  EXPECT_EQ(failure.code, severe(Message::file_not_found));
  EXPECT_EQ(failure.channel_name, "VELK_RESULT.txt");
}

TEST_F(FileChannel, APathOf257CharactersOrMoreKeepsTheName) {
  // Go deep enough that a name of some 20 to 70 characters makes the path
  // exactly 257 characters long.
  std::string deep = directory_;
  const std::string part(50, 'd');
  while (deep.size() + 1 + part.size() + 1 + 20 < 257) {
    ASSERT_EQ(::mkdir(part.c_str(), 0755), 0);
    ASSERT_EQ(::chdir(part.c_str()), 0);
    deep += "/" + part;
  }
  const std::string name(257 - deep.size() - 1, 'n');
  EXPECT_EQ(open_file_channel(kResultFileChannel, name, OpenStatus::replace).name, name);
  // One character less and the full path is kept.
  const std::string shorter = name.substr(1);
  EXPECT_EQ(open_file_channel(kFaultFileChannel, shorter, OpenStatus::open_or_create).name,
            deep + "/" + shorter);
}

// A channel is in the table only once its file is open: an event that comes
// while the open waits (a FIFO waits for its writer) finds no channel to
// close.  A FIFO is opened for reading only, so reading it ends when its
// writer closes it.
void exit_by_what_the_table_holds(int) { ::_exit(find_channel(kFaultFileChannel) == nullptr ? 0 : 1); }

bool waits_in_open(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(pid));
  for (int attempt = 0; attempt < 500; ++attempt) {
    FILE* source = std::fopen(path, "r");
    int number = -1;
    if (source != nullptr) {
      if (std::fscanf(source, "%d", &number) != 1) number = -1;
      std::fclose(source);
    }
#ifdef SYS_open  // not on aarch64, whose C library opens with openat alone
    if (number == SYS_open) return true;
#endif
    if (number == SYS_openat) return true;
    ::usleep(10000);
  }
  return false;
}

using test::kSignalsHeldBack;

TEST_F(FileChannel, AFifoIsEnteredOnlyOnceOpen) {
  if (kSignalsHeldBack) GTEST_SKIP() << "ThreadSanitizer holds back a signal sent into a waiting open";
  VELK_SKIP_UNDER_EMULATOR("/proc/PID/syscall shows qemu-user's own system calls");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  const auto run = testing_support::run_in_child(
      [] {
        struct sigaction handler = {};
        handler.sa_handler = exit_by_what_the_table_holds;
        ::sigaction(SIGUSR1, &handler, nullptr);
        open_file_channel(kFaultFileChannel, "fifo", OpenStatus::open_or_create);
        ::_exit(2);  // the open did not wait for a writer
      },
      [](pid_t child) {
        EXPECT_TRUE(waits_in_open(child));
        ::kill(child, SIGUSR1);
      });
  EXPECT_TRUE(testing_support::exited_with(run, 0)) << run.status << " (1: entered, 2: did not wait)";
}

TEST_F(FileChannel, AFifoIsOpenedForReading) {
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  const int writer = ::open("fifo", O_RDWR);  // lets the next open through at once
  ASSERT_GE(writer, 0);
  Channel& channel = open_file_channel(kFaultFileChannel, "fifo", OpenStatus::open_or_create);
  EXPECT_EQ(::fcntl(static_cast<int>(channel.handle), F_GETFL) & O_ACCMODE, O_RDONLY);
  // Told by what the open reaches: through a link too.
  ASSERT_EQ(::symlink("fifo", "to_fifo"), 0);
  Channel& linked = open_file_channel(kResultFileChannel, "to_fifo", OpenStatus::open_or_create);
  EXPECT_EQ(::fcntl(static_cast<int>(linked.handle), F_GETFL) & O_ACCMODE, O_RDONLY);
  ::close(writer);
}

// One's own links in one's own folder are followed as the system follows
// them: a target relative to the link's own folder, an absolute one, a
// chain, one in the folder part of a name, a chain of exactly as many
// links as the system follows, a dangling one created; a loop, a chain one
// link longer, a folder and a target that ends in a slash fail as the
// system's own open fails.
TEST_F(FileChannel, OwnLinksAreFollowedAsTheSystemFollowsThem) {
  ASSERT_EQ(std::system("mkdir sub && ln -s ../made.txt sub/up && ln -s sub/up chain && ln -s loop loop"
                        " && ln -s sub folder && ln -s \"$PWD/absolute.txt\" absolute && ln -s sub/ slashed"
                        " && ln -s made.txt l0 && for i in $(seq 1 40); do ln -s l$((i - 1)) l$i; done"),
            0);
  struct Case {
    const char* name;
    const char* created;
  };
  for (const Case& c :
       {Case{"sub/up", "made.txt"}, Case{"chain", "made.txt"}, Case{"absolute", "absolute.txt"},
        Case{"folder/up", "made.txt"}, Case{"l39", "made.txt"}}) {
    SCOPED_TRACE(c.name);
    ::unlink(c.created);
    Channel& channel = open_file_channel(kResultFileChannel, c.name, OpenStatus::replace);
    ASSERT_EQ(::access(c.created, F_OK), 0);
    FileIdentity opened;
    FileIdentity named;
    SystemError error = 0;
    ASSERT_TRUE(platform_file_identity(channel.handle, opened));
    EXPECT_TRUE(platform_name_identity(c.created, named, error));
    EXPECT_EQ(named, opened);
    ChannelStatement statement(channel);
    close_channel(statement);
  }
  for (const auto& [name, error] : {std::pair{"loop", ELOOP}, std::pair{"l40", ELOOP},
                                    std::pair{"folder", EISDIR}, std::pair{"slashed", EISDIR}}) {
    SCOPED_TRACE(name);
    const ObservedFailure failure = open_failure(name, OpenStatus::replace);
    EXPECT_EQ(failure.code, severe(Message::open_failure));
    EXPECT_EQ(failure.saved_error, error);
  }
}

// A link of another user than the running one and root leads only to what
// its owner owns: a file of its owner's, a new file in a folder of its
// owner's, through folders of its owner's or root's, and through further
// links of its owner's or root's.  Here user 65534 owns a folder of
// root's run and links from it.
TEST_F(FileChannel, AnothersLinkLeadsOnlyToWhatItsOwnerOwns) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make files and links of other users";
  ASSERT_EQ(std::system("mkdir -m 755 theirs thirds && echo old | tee mine theirs/file thirds/file >/dev/null"
                        " && chown 65534 theirs theirs/file thirds/file && chown 65533 thirds"
                        " && ln -s theirs/file roots_link && ln -s theirs/file thirds_link"
                        " && chown -h 65533 thirds_link"),
            0);
  struct Case {
    const char* target;  // of the link theirs/to
    const char* reached;
    bool followed;
  };
  const Case cases[] = {
      {"file", "theirs/file", true},
      {"../theirs/file", "theirs/file", true},   // through root's folder
      {"new", "theirs/new", true},               // created in the owner's folder
      {"../roots_link", "theirs/file", true},    // through root's link
      {"../mine", "mine", false},                // root's file
      {"../new", "new", false},                  // not created in root's folder
      {"../thirds/file", "thirds/file", false},  // through a third user's folder
      {"../thirds_link", "theirs/file", false},  // through a third user's link
      {"/proc/self/cwd/mine", "mine", false},    // root's file, however reached
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ::unlink("theirs/to");
    ASSERT_EQ(::symlink(c.target, "theirs/to"), 0);
    ASSERT_EQ(::lchown("theirs/to", 65534, 65534), 0);
    if (c.followed) {
      Channel& channel = open_file_channel(kResultFileChannel, "theirs/to", OpenStatus::replace);
      struct stat status = {};
      ASSERT_EQ(::stat(c.reached, &status), 0);
      EXPECT_EQ(status.st_size, 0);
      ChannelStatement statement(channel);
      close_channel(statement);
      ASSERT_EQ(std::system("echo old > theirs/file && rm -f theirs/new"), 0);
    } else {
      const ObservedFailure failure = open_failure("theirs/to", OpenStatus::replace);
      EXPECT_EQ(failure.code, severe(Message::file_access_denied));
      struct stat status = {};
      if (std::string(c.reached) == "new") {
        EXPECT_NE(::stat(c.reached, &status), 0);
      } else {
        ASSERT_EQ(::stat(c.reached, &status), 0);
        EXPECT_EQ(status.st_size, 4);
      }
      // Reaching no file, the name has no identity either.
      FileIdentity identity;
      SystemError error = -1;
      EXPECT_FALSE(platform_name_identity("theirs/to", identity, error));
      EXPECT_EQ(error, 0);
    }
  }
}

// The walk gives back every descriptor it opened, whether the open
// succeeds or fails, and wherever the links lead.
TEST_F(FileChannel, TheWalkGivesBackEveryDescriptor) {
  ASSERT_EQ(std::system("mkdir -p sub/deeper && ln -s \"$PWD/sub/deeper/../../made.txt\" absolute"
                        " && ln -s \"$PWD/sub/deeper/\" folder && ln -s loop loop"),
            0);
  const auto descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  };
  const auto before = descriptors();
  for (const char* name : {"absolute", "sub/deeper/../../absolute"}) {
    SCOPED_TRACE(name);
    Channel& channel = open_file_channel(kResultFileChannel, name, OpenStatus::replace);
    ChannelStatement statement(channel);
    close_channel(statement);
    FileIdentity identity;
    SystemError error = 0;
    EXPECT_TRUE(platform_name_identity(name, identity, error));
    EXPECT_EQ(descriptors(), before);
  }
  for (const char* name : {"folder", "loop", "sub/missing/below"}) {
    SCOPED_TRACE(name);
    (void)open_failure(name, OpenStatus::replace);
    EXPECT_EQ(descriptors(), before);
  }
}

// In the folder `/` the path is the name after one slash.
TEST_F(FileChannel, InTheRootFolderThePathHasOneSlash) {
  ASSERT_EQ(::chdir("/"), 0);
  char path[PATH_MAX];
  const std::size_t length = platform_full_path("VELK_RESULT.txt", sizeof path, path, sizeof path);
  EXPECT_EQ(std::string(path, length), "/VELK_RESULT.txt");
}

// Names that reach no regular file have no identity, and no error.
TEST_F(FileChannel, ANameThatReachesNoFileHasNoIdentity) {
  ASSERT_EQ(std::system("mkdir folder && ln -s missing dangling && ln -s loop loop && mkfifo fifo"), 0);
  for (const char* name : {"missing", "dangling", "loop", "folder", "fifo", "missing/below"}) {
    SCOPED_TRACE(name);
    FileIdentity identity;
    SystemError error = -1;
    EXPECT_FALSE(platform_name_identity(name, identity, error));
    EXPECT_EQ(error, 0);
  }
}

}  // namespace
}  // namespace velk
