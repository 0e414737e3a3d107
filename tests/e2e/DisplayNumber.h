// A display number for an X server started inside a private network namespace. There, Xvfb's -displayfd search
// always lands on :0 (the abstract socket names are the namespace's own), so it shares the number of the machine's
// :0 server, and with it the file both compile their keymaps into (/var/lib/xkb/server-0.xkm): when their starts
// or resets meet, either one can fail to start its keyboard and end. So the number is chosen here, far above the
// ones servers pick for themselves, and held by a lock file in the usual place.
#pragma once

#include <string>

namespace e2e {

class DisplayNumber {
 public:
  // Claims the first number from `first` on with neither a lock nor a socket file; empty() when none was free.
  explicit DisplayNumber(int first);
  ~DisplayNumber();
  DisplayNumber(const DisplayNumber&) = delete;
  DisplayNumber& operator=(const DisplayNumber&) = delete;

  bool empty() const { return number_ < 0; }
  // ":N"
  std::string name() const { return ":" + std::to_string(number_); }
  // Lets the number go and claims the next free one (the server refused this one).
  bool Next();

 private:
  bool Claim(int from);
  void Release();

  int number_ = -1;
};

// Where to start looking: spread by process so that parallel runs rarely meet on one number.
int FirstPrivateDisplay();

}  // namespace e2e
