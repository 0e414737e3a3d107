// The run of the studio: start-up in its order, the login window's loop, the main window's loop after a
// successful login, and the release of the process-wide resources in the reverse order.
#pragma once

#include <string>

namespace SkyvaneLib {

// The whole run: 0 when it ends as the operator chose (a second instance too, after its box), 1 when it could not
// start (its failure box was shown). A start while another studio is closing waits for it (at most 15 s), and it
// opens the trace only once the studio writing it has closed it (at most 15 s too; past that a box, and 0).
int RunStudio();
// Says, until the process ends, that this studio is closing: a studio started meanwhile waits for it rather than
// showing its box.
void AnnounceClosing();
// How the login phase ended: the operator logged in, left, or the window could not be shown.
enum class LoginEnd { LoggedIn, Left, Failed };
// The login phase: the login window until it closes. A login window that cannot be shown (its skin does not
// build) shows the start-up failure box instead.
LoginEnd RunLogin();
// The main phase: the main window until the loop ends, then its end (destroyed when it still exists, so its
// shutdown runs whoever ended the loop) and its release. False when the window could not be shown (its skin does
// not build): the start-up failure box was shown instead.
bool RunMainWindow();
// Raises the soft limit on open descriptors to the hard one. The web server, the RTSP server, the display and the
// media share one descriptor table, which a desktop's usual soft limit of 1,024 leaves small.
void RaiseDescriptorLimit();
// Makes report/, snapshot/ and autom/ in the program's folder (CP1252, with its final "/") when they are missing;
// false when one of them cannot be made. report/ is the user's alone (mode 700, also when it was there).
bool MakeRunFolders(const std::string& programFolder);

}  // namespace SkyvaneLib
