// Shared-memory sections over POSIX shared memory: owner-only creation, reuse of the same section, the size and
// owner checks, views within the section, and the test suffix that keeps tests away from a running studio.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plat/kernel.h"
#include "plat/shm_testing.h"

namespace {

constexpr DWORD kSize = 0x400000;

class SectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    suffix_ = "_shmtest_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    plat::testing::SetSectionNameSuffix(suffix_.c_str());
  }
  void TearDown() override {
    for (const char* name : {"tessaly_a", "tessaly_b"}) shm_unlink(plat::testing::SectionPosixName(name).c_str());
    plat::testing::SetSectionNameSuffix(nullptr);
  }
  std::string suffix_;
};

TEST_F(SectionTest, CreatedOwnerOnlyAndSharedByName) {
  HANDLE first = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, "tessaly_a");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  const std::string posix = plat::testing::SectionPosixName("tessaly_a");
  EXPECT_EQ(posix, "/tessaly_a" + suffix_);
  struct stat st;
  const int fd = shm_open(posix.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(fstat(fd, &st), 0);
  close(fd);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, static_cast<off_t>(kSize));

  auto* a = static_cast<unsigned char*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, kSize));
  ASSERT_NE(a, nullptr);
  memset(a, 0x5A, kSize);

  // The same name again is the same section, said so; and opened by name, too.
  HANDLE again = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, "tessaly_a");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE opened = OpenFileMappingA(FILE_MAP_READ, FALSE, "tessaly_a");
  ASSERT_NE(opened, nullptr);
  auto* b = static_cast<const unsigned char*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[0], 0x5A);
  EXPECT_EQ(b[kSize - 1], 0x5A);
  a[kSize - 1] = 0x11;
  EXPECT_EQ(b[kSize - 1], 0x11);

  // A read-only handle gives no writable view.
  EXPECT_EQ(MapViewOfFile(opened, FILE_MAP_ALL_ACCESS, 0, 0, kSize), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  EXPECT_TRUE(UnmapViewOfFile(a));
  EXPECT_TRUE(UnmapViewOfFile(b));
  EXPECT_FALSE(UnmapViewOfFile(a));  // not a view any more
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_TRUE(CloseHandle(again));
  EXPECT_TRUE(CloseHandle(opened));
  EXPECT_FALSE(CloseHandle(opened));
  // Closing never removes the section: readers may still hold it.
  const int still = shm_open(posix.c_str(), O_RDONLY, 0);
  EXPECT_GE(still, 0);
  if (still >= 0) close(still);
}

TEST_F(SectionTest, RefusesWhatIsNotTheSectionAskedFor) {
  // A section of another size under the name is not reused.
  HANDLE small = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "tessaly_a");
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, "tessaly_a"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Opened by name, it maps only within its size (past the end a reader would fault).
  HANDLE opened = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "tessaly_a");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(MapViewOfFile(opened, FILE_MAP_ALL_ACCESS, 0, 0, kSize), nullptr);
  void* view = MapViewOfFile(opened, FILE_MAP_ALL_ACCESS, 0, 0, 4096);
  EXPECT_NE(view, nullptr);
  UnmapViewOfFile(view);
  CloseHandle(opened);
  CloseHandle(small);

  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "tessaly_b"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, "a/b"), nullptr);
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, "tessaly_b"), nullptr);
  EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 0), nullptr);
}

// A section of ours found open to every user (an older run's, or one changed since) is set back to owner-only by
// whoever opens it to write; a reader leaves it as it is.
TEST_F(SectionTest, OurSectionOpenToOthersIsMadeOwnerOnlyByItsWriter) {
  const std::string posix = plat::testing::SectionPosixName("tessaly_a");
  const auto make = [&] {
    const int fd = shm_open(posix.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kSize), 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);  // past the umask
    close(fd);
  };
  const auto mode = [&] {
    struct stat st {};
    const int fd = shm_open(posix.c_str(), O_RDONLY, 0);
    EXPECT_GE(fd, 0);
    fstat(fd, &st);
    close(fd);
    return st.st_mode & 0777;
  };
  make();
  HANDLE reader = OpenFileMappingA(FILE_MAP_READ, FALSE, "tessaly_a");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(mode(), 0666u);
  HANDLE writer = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "tessaly_a");
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(mode(), 0600u);
  make();
  HANDLE created = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, "tessaly_a");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(mode(), 0600u);
  for (HANDLE h : {reader, writer, created}) CloseHandle(h);
}

TEST_F(SectionTest, AnotherUsersSectionIsNeverUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a section away";
  const std::string posix = plat::testing::SectionPosixName("tessaly_a");
  const int fd = shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, kSize), 0);
  ASSERT_EQ(fchown(fd, 65534, 65534), 0);
  close(fd);
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "tessaly_a"), nullptr);
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, "tessaly_a"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
