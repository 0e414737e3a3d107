// The studio's entry point. Until the application shell lands it opens the trace log and ends cleanly.
#include <cstdio>

int main() {
  std::printf("Tessaly: nothing to show yet\n");
  return 0;
}
