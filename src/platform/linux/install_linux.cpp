// Folders, files and locks of the installation on Linux.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/linux_platform.h"
#include "platform/linux/sys_error.h"

namespace kestrale {

namespace {

class FdFile : public WritableFile {
 public:
  explicit FdFile(int fd) : fd_(fd) {}
  ~FdFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Status write(const char* data, size_t size) override {
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Status::Error(sysErrorText(errno));
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return {};
  }

  Status close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return Status::Error(sysErrorText(errno));
    return {};
  }

 private:
  int fd_;
};

class FlockLock : public FileLock {
 public:
  explicit FlockLock(int fd) : fd_(fd) {}
  ~FlockLock() override { ::close(fd_); }  // closing the last descriptor releases the lock

 private:
  int fd_;
};

}  // namespace

std::string LinuxPlatform::osName() { return "linux"; }

Status LinuxPlatform::prepareHomeFallback() { return preparePrivateDir(homeFallbackDir()); }

// The fallback lives in a folder that every user can write to (/var/tmp), so another
// user could have put a folder or a link there first: only our own real folder will do.
Status preparePrivateDir(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return Status::Error(sysErrorText(errno));
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return Status::Error(sysErrorText(errno));
  if (S_ISLNK(st.st_mode)) return Status::Error(path + " est un lien");
  if (!S_ISDIR(st.st_mode)) return Status::Error(sysErrorText(ENOTDIR));
  if (st.st_uid != getuid()) return Status::Error(path + " appartient à un autre utilisateur");
  return {};
}

Status LinuxPlatform::makeDirs(const std::string& path) {
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    const std::string partial = path.substr(0, j);
    if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
      return Status::Error(sysErrorText(errno));
    }
    i = j + 1;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Status::Error(sysErrorText(errno));
  if (!S_ISDIR(st.st_mode)) return Status::Error(sysErrorText(ENOTDIR));
  return {};
}

Result<std::unique_ptr<WritableFile>> LinuxPlatform::createFile(const std::string& path, unsigned mode) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return Result<std::unique_ptr<WritableFile>>::Error(sysErrorText(errno));
  return std::unique_ptr<WritableFile>(std::make_unique<FdFile>(fd));
}

// flock conflicts between separate opens of the file, so one mechanism covers a second
// download in this process and one in another launcher. The file is never removed:
// removing it could let two holders lock two different files of the same name.
Result<std::unique_ptr<FileLock>> LinuxPlatform::tryLockFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Result<std::unique_ptr<FileLock>>::Error(sysErrorText(errno));
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return std::unique_ptr<FileLock>();
    return Result<std::unique_ptr<FileLock>>::Error(sysErrorText(error));
  }
  return std::unique_ptr<FileLock>(std::make_unique<FlockLock>(fd));
}

}  // namespace kestrale
