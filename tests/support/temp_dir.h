// A folder of the test's own, removed with all it holds at the end; the
// working folder changed for a scope; whole files read and written.
#pragma once

#include <string>

namespace cv::testing {

// Makes parent/prefix_XXXXXX (parent: $TMPDIR, else /tmp) and removes it at
// the end, read-only parts included. Throws when the folder cannot be made.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "cv_test", const std::string& parent = "");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path()/name
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes `folder` the working folder (where the deliverables write their
// logs and temporary files) until the end of the scope.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder);
  ~WorkingFolder();
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::string previous_;
};

// The file's bytes, or "<missing>" when it cannot be read.
std::string ReadFile(const std::string& path);

// Replaces the file's contents; false when that failed.
bool WriteFile(const std::string& path, const std::string& bytes);

}  // namespace cv::testing
