// The crash tests' programs stand in for the report window: started in the crash-report mode (as the handler
// starts the program), they copy the report folder to "<folder>.seen" and end, before any test runs.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> CommandLine() {
  std::vector<std::string> args;
  const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return args;
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<size_t>(n));
  close(fd);
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\0', at);
    args.push_back(all.substr(at, end - at));
    at = end == std::string::npos ? all.size() : end + 1;
  }
  return args;
}

const bool g_helper = [] {
  const std::vector<std::string> args = CommandLine();
  if (args.size() != 3 || args[1] != "--crash-report") return false;
  std::string folder = args[2];
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  std::error_code error;
  std::filesystem::copy(folder, folder + ".seen", std::filesystem::copy_options::recursive, error);
  _exit(error ? 3 : 0);
}();

}  // namespace
