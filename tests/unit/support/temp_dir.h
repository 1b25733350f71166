// A fresh folder under the system's temporary folder, removed with its content.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kestrale::testing {

// Owns one folder. It cannot be copied, so only one object ever removes it.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer from data().
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestrale-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // Owner rights are added back first, so the top folder can be cleared even if a test took them
    // away. The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Only joins the text with "/"; nothing is created on disk.
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Writes a file, creating its folders.
  std::string write(const std::string& rel, const std::string& content = "") const {
    std::filesystem::path p = std::filesystem::path(path_) / rel;
    std::filesystem::create_directories(p.parent_path());
    // Binary mode writes the content bytes unchanged. The temporary stream is flushed and closed
    // at the end of the statement.
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  // Creates the folder and any missing parents, then returns its full path.
  std::string mkdir(const std::string& rel) const {
    std::filesystem::path p = std::filesystem::path(path_) / rel;
    std::filesystem::create_directories(p);
    return p.string();
  }

 private:
  std::string path_;
};

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // had_ tells a variable that was unset apart from one that was set to an empty value.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    // A null value means the variable stays unset for the object's life.
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // Puts the old value back, or removes the variable if it was unset before.
    if (had_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace kestrale::testing
