/*
 * Runs the update window. On creation it builds its skin, shows the program's version, and starts
 * a watchdog thread and a check thread that asks the vendor service whether the local components
 * are current. The threads hold a shared State instead of the window and report only by posting
 * window messages, which HandleMessage turns into visible states through ShowState. The user can
 * then start a download that saves the installer in a private temp folder, and install it once its
 * signature is verified. Closing sets cancellation flags and waits a bounded time for each thread.
 */
#include "app/shell/UpdateFrameWnd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/shell/Deployment.h"
#include "app/shell/UserRecord.h"
#include "app/shell/VendorService.h"
#include "app/shell/WindowFrame.h"
#include "app/shell/WorkerThreads.h"
#include "foundation/CheckVersionUI.h"
#include "foundation/DateTime.h"
#include "foundation/SocialClient.h"
#include "foundation/SslConnection.h"
#include "foundation/Thread.h"
#include "foundation/TraceFunc.h"
#include "foundation/XMLFile.h"
#include "plat/codepage.h"
#include "plat/shell.h"
#include "ui/controls/label/UIText.h"

namespace SkyvaneLib {

// What the window and its threads share; the threads hold it, so they never need the window itself.
struct CUpdateFrameWnd::State {
  // Set in Init before any thread starts; every thread posts its result to it.
  HWND window = nullptr;
  // Set by the check thread, by the watchdog on timeout, by the cancel button and by StopThreads;
  // it ends the watchdog's loop.
  std::atomic<bool> checkDone{false};
  std::atomic<bool> watchdogDone{false};
  std::atomic<bool> cancelled{false};  // the window is closing: the threads stop what they do
  // The last percentage the progress callback computed; ThreadDownLoad needs at least 100 to count
  // the download as complete.
  std::atomic<int> percentage{0};
  std::mutex mutex;                    // guards everything below
  CStdString link;
  CStdString installer;
  CStdString progress;
  std::shared_ptr<CSslConnection> connection;  // the running check's, so closing can cancel it
};

namespace {

constexpr int kMaxText = 254;
// With 10 ms sleeps, 1001 looks give the check about ten seconds before the watchdog reports an
// error.
constexpr int kWatchdogLooks = 1001;
// How long StopThreads waits for each thread when the window closes.
constexpr DWORD kThreadDeadlineMs = 5000;
// A downloaded file with fewer bytes than this counts as failed.
constexpr long kSmallestInstaller = 10001;

// SetSleepFunction can replace this to shorten the watchdog's wait; passing null restores Sleep.
void (*g_sleep)(DWORD) = &::Sleep;

// The download that runs on this thread: its progress function receives no window.
thread_local CUpdateFrameWnd::State* t_download = nullptr;

// Takes over the heap holder made by Start, copies the shared pointer out of it and deletes it, so
// each thread parameter is freed exactly once.
std::shared_ptr<CUpdateFrameWnd::State> StateOf(LPVOID parameter) {
  auto* holder = static_cast<std::shared_ptr<CUpdateFrameWnd::State>*>(parameter);
  if (!holder) return nullptr;
  std::shared_ptr<CUpdateFrameWnd::State> state = *holder;
  delete holder;
  return state;
}

CStdString VersionOf(const ParamsFileEx& entry) {
  CStdString text;
  text.Format("%d.%d.%d.%d", entry.wVersion[0], entry.wVersion[1], entry.wVersion[2], entry.wVersion[3]);
  return text;
}

// Publishes the connection in the state before sending, so that StopThreads can cancel it. Returns
// 0 on any transport failure, and ReadUpdateReply's 1 or 2 otherwise.
int QueryUpdate(CUpdateFrameWnd::State& state) {
  UITraceFunc trace("CUpdateFrameWnd::CheckUpdate");
  auto connection = std::make_shared<CSslConnection>();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.connection = connection;
  }
  // This check covers a close that ran before the connection was published, which could not have
  // cancelled it.
  if (state.cancelled) connection->Cancel();
  const DeploymentSettings settings = Deployment();
  ConfigureVendorRequest(*connection, UpdateQueryObject(settings.updateCode), UserRecord().m_sServer,
                         settings.httpsPort);
  // Only the service's own answer (2xx) is read: a server's error page is no answer.
  CStdString reply;
  if (!connection->ConnectToHttpsServer("GET") || !connection->SendHttpsRequest("") || !connection->GetAnswer(reply)) {
    UITraceFunc::TraceLine("Error : ", connection->GetLastErrorString());
    return 0;
  }
  UITraceFunc::TraceLine("UPDATE : ", reply);
  CStdString link;
  const int result = ReadUpdateReply(reply, link);
  // The link is stored under the lock because the download thread reads it.
  std::lock_guard<std::mutex> lock(state.mutex);
  state.link = link;
  return result;
}

}  // namespace

// Returns 0 for XML that cannot be read or has no update element. Returns 1 when every named local
// record is listed with exactly its version, and 2 otherwise. Example: three records, one without
// a name, give expected 2. A reply listing both named records with their versions gives count 2
// and returns 1. If one of them is listed with another version, count is 1 and the result is 2.
int ReadUpdateReply(const CStdString& reply, CStdString& link) {
  CXMLFile document;
  if (!document.LoadFromStream(reinterpret_cast<const unsigned char*>(reply.GetData()),
                               static_cast<unsigned long>(reply.GetLength())))
    return 0;
  CXMLElement* update = ChildElement(document.GetRoot(), "update");
  if (!update) return 0;
  // Keeps the first 254 characters of the link; without a lien element the caller's link is left
  // unchanged.
  if (const char* text = ElementText(ChildElement(update, "lien"))) link = CStdString(text).Left(kMaxText);
  const int records = CheckVersionUI::GetSizeVersion();
  // Each record counts once, however often the reply lists it. A component the table could not read (no name,
  // such as a library this system does not have) can never be listed, so it is not waited for.
  std::vector<bool> matched(static_cast<size_t>(records), false);
  int expected = 0;
  for (int i = 0; i < records; ++i) {
    const ParamsFileEx* entry = CheckVersionUI::GetVersionAt(i);
    if (entry && entry->szName[0]) ++expected;
  }
  int count = 0;
  for (CXMLElement* child = update->GetFirstChildXml(); child; child = update->GetNextChild()) {
    const char* name = ElementText(ChildElement(child, "nom_file"));
    const char* version = ElementText(ChildElement(child, "version_file"));
    if (!name || !*name || !version || !*version) continue;  // an element without a value matches nothing
    for (int i = 0; i < records; ++i) {
      const ParamsFileEx* entry = CheckVersionUI::GetVersionAt(i);
      // Both the name and the dotted version must match; the first matching record ends the
      // search.
      if (!entry || std::strcmp(entry->szName, name) != 0 || VersionOf(*entry) != version) continue;
      // Only a record's first match is counted, so duplicates in the reply cannot push the count
      // past expected.
      if (!matched[i]) ++count;
      matched[i] = true;
      break;
    }
  }
  // A reply that lists nothing also gives 2, unless no record has a name.
  return count == expected ? 1 : 2;
}

// Divides by 1000 at most four times. For example, 1530000 becomes 1530 and then 1.53, which
// prints as "1.5 Mb/s"; speeds beyond that scale stay in Tb.
CStdString DownloadSpeedText(double speed) {
  static const char* const kUnits[] = {"b", "Kb", "Mb", "Gb", "Tb"};
  int unit = 0;
  while (unit < 4 && speed / 1000 >= 1) {
    speed /= 1000;
    ++unit;
  }
  CStdString text;
  text.Format("%.01f %s/s", speed, kUnits[unit]);
  return text;
}

// The state is made together with the window, so every thread started later has one.
CUpdateFrameWnd::CUpdateFrameWnd(HWND owner) : CShellFrameWnd(owner, "update.xml"), m_state(std::make_shared<State>()) {}

CUpdateFrameWnd::~CUpdateFrameWnd() { StopThreads(); }

// Null on failure; the base Open has already deleted the object by then.
CUpdateFrameWnd* CUpdateFrameWnd::Open(HWND owner) {
  auto* window = new CUpdateFrameWnd(owner);
  return window->CShellFrameWnd::Open("UpdateFrameWnd") ? window : nullptr;
}

const char* CUpdateFrameWnd::GetWindowClassName() const { return "UpdateWindow"; }

void CUpdateFrameWnd::SetSleepFunction(void (*sleep)(DWORD)) { g_sleep = sleep ? sleep : &::Sleep; }

CStdString CUpdateFrameWnd::InstallerPath() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->installer;
}

// Each thread gets its own heap copy of the shared pointer. If StartWorker fails, the copy is
// freed here and the null return leaves that thread's slot empty.
UIThread* CUpdateFrameWnd::Start(LPTHREAD_START_ROUTINE procedure) {
  auto* holder = new std::shared_ptr<State>(m_state);
  UIThread* thread = StartWorker(procedure, holder);
  if (!thread) delete holder;  // a thread that cannot start is skipped
  return thread;
}

void CUpdateFrameWnd::Init() {
  m_state->window = m_hWnd;
  // The version lines are filled in only when the version table has a first record.
  if (CheckVersionUI::GetVersionAt(0)) {
    if (CControlUI* version = m_pm.FindControl("version"))
      version->SetText(CStdString("{p}{c #386382}Version : ") + ProgramVersionText() + "{/c}{y 10}{n}{/p}");
    if (CControlUI* build = m_pm.FindControl("build"))
      build->SetText(CStdString("{p}{c #386382}Build : ") + ProgramBuildDate() + " {/c}{y 10}{n}{/p}");
  }
  CenterWindow();
  // The watchdog starts first, so its timeout covers the whole check.
  m_pWatchdog = Start(&CUpdateFrameWnd::ThreadWaitCheckUpdate);
  m_pCheck = Start(&CUpdateFrameWnd::ThreadCheckUpdate);
}

int CUpdateFrameWnd::CheckUpdate() { return QueryUpdate(*m_state); }

DWORD WINAPI CUpdateFrameWnd::ThreadCheckUpdate(LPVOID parameter) {
  std::shared_ptr<State> state = StateOf(parameter);
  if (!state) return 0;
  const int result = QueryUpdate(*state);
  ::PostMessage(state->window, result == 1 ? kUpdateUpToDate : result == 2 ? kUpdateAvailable : kUpdateError, 0, 0);
  // Marks the check finished, which ends the watchdog's loop.
  state->checkDone = true;
  return 0;
}

DWORD WINAPI CUpdateFrameWnd::ThreadWaitCheckUpdate(LPVOID parameter) {
  std::shared_ptr<State> state = StateOf(parameter);
  if (!state) return 0;
  for (int looks = 0; !state->checkDone;) {
    g_sleep(10);
    // On timeout the watchdog posts the error and sets checkDone itself, which ends the loop.
    if (++looks > kWatchdogLooks && !state->checkDone) {
      ::PostMessage(state->window, kUpdateError, 0, 0);
      state->checkDone = true;
    }
  }
  state->watchdogDone = true;
  return 0;
}

DWORD WINAPI CUpdateFrameWnd::ThreadDownLoad(LPVOID parameter) {
  std::shared_ptr<State> state = StateOf(parameter);
  if (!state) return 0;
  UITraceFunc trace("ThreadDownLoad");
  ::PostMessage(state->window, kUpdateDownloading, 0, 0);
  const std::string folder = plat::PrivateTempFolder();
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    // A missing link or temp folder is reported as an error before any transfer starts.
    if (state->link.IsEmpty() || folder.empty()) {
      ::PostMessage(state->window, kUpdateError, 0, 0);
      return 0;
    }
  }
  state->percentage = 0;
  // The file is fetched from this vendor page; the link from the reply only has to be non-empty.
  const CStdString url = VendorPageUrl("/pro/downloadexe.php");
  CStdString path(folder.c_str());
  // The file name comes from the current date and time, so each download gets a new file.
  path += UIDateTime::GetCurrentDateFormatFile();
  path += "_";
  path += UIDateTime::GetCurrentTimeFormatFile();
  path += ".exe";
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    // The path is published before the transfer because InstallerPath reads it from the window
    // thread.
    state->installer = path;
  }
  t_download = state.get();
  // A true result from curlDownLoadFile is taken as failure.
  const bool failed =
      socialClient::curlDownLoadFile(url, path, reinterpret_cast<void*>(&CUpdateFrameWnd::DownLoadProgress));
  t_download = nullptr;
  struct stat st{};
  // Completion needs no failure, a reported 100%, and a file of at least 10001 bytes; anything
  // less deletes the file.
  const bool complete = !failed && state->percentage >= 100 &&
                        stat(plat::Cp1252ToUtf8(path.GetData()).c_str(), &st) == 0 && st.st_size >= kSmallestInstaller;
  if (!complete) unlink(plat::Cp1252ToUtf8(path.GetData()).c_str());
  ::PostMessage(state->window, complete ? kUpdateDownloaded : kUpdateError, 0, 0);
  return 0;
}

// A non-zero return asks curl to abort. The cancel test comes first, so a closing window stops the
// transfer even before the total size is known.
int CUpdateFrameWnd::DownLoadProgress(void* info, double dlTotal, double dlNow, double ulTotal, double ulNow) {
  const int result = socialClient::curlInfoDownLoadFile(info, dlTotal, dlNow, ulTotal, ulNow);
  State* state = t_download;
  if (state && state->cancelled) return 1;  // the window closes: the transfer stops
  if (dlTotal == 0 || !state) return result;
  // For example, 2500000 of 10000000 bytes gives 25.
  const int percentage = static_cast<int>(dlNow / dlTotal * 100);
  state->percentage = percentage;
  const double speed = info ? static_cast<DownLoadProgressInfo*>(info)->dSpeed : 0.0;
  CStdString text;
  text.Format("-> Téléchargement en cours ... (%d%% - %s)", percentage, DownloadSpeedText(speed).GetData());
  bool changed;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    // Only a changed text posts a message, so repeated callbacks with the same percentage and
    // speed do not flood the window.
    changed = state->progress != text;
    state->progress = text;
  }
  if (changed) ::PostMessage(state->window, kProgressChanged, 0, 0);
  return result;
}

// Each result message sets which buttons and animations show; controls missing from the skin are
// skipped.
void CUpdateFrameWnd::ShowState(UINT message) {
  auto show = [&](const char* name, bool visible) {
    if (CControlUI* c = m_pm.FindControl(name)) c->SetVisible(visible);
  };
  auto enable = [&](const char* name, bool enabled) {
    if (CControlUI* c = m_pm.FindControl(name)) c->SetEnabled(enabled);
  };
  auto info = [&](const char* text) {
    if (CControlUI* c = m_pm.FindControl("InfoLbl")) c->SetText(text);
  };
  switch (message) {
    case kUpdateUpToDate:
      show("flash_update", false);
      info("-> Vous disposez déjà de la dernière version logiciel.");
      show("AnnulerBtn", false);
      show("QuitterBtn", true);
      break;
    case kUpdateCancelled:
      show("flash_update", false);
      info("-> Vous avez annulé l'opération de mise à jour.");
      show("AnnulerBtn", false);
      show("QuitterBtn", true);
      break;
    case kUpdateAvailable:
      show("flash_update", false);
      info("-> Une mise à jour du logiciel est disponible.");
      show("AnnulerBtn", false);
      show("UpdateBtn", true);
      break;
    case kUpdateError:
      show("flash_update", false);
      show("flash_update_progress", false);
      info("-> Problème de communication avec le serveur.");
      show("AnnulerBtn", false);
      show("UpdateBtn", false);
      show("QuitterBtn", true);
      enable("closebtn", true);
      break;
    case kUpdateDownloaded:
      show("flash_update_progress", false);
      info("-> Téléchargement du logiciel terminé.");
      show("AnnulerBtn", false);
      show("UpdateBtn", false);
      show("InstallBtn", true);
      enable("closebtn", true);
      break;
    case kUpdateDownloading:
      show("flash_update_progress", true);
      info("-> Téléchargement en cours ...");
      // While downloading, the update and close buttons are disabled; the error and downloaded
      // states enable close again.
      enable("UpdateBtn", false);
      enable("closebtn", false);
      break;
    default:
      break;
  }
}

// The installer runs only when its signature is the vendor's; the program then ends so it can be replaced.
void CUpdateFrameWnd::Install() {
  const CStdString installer = InstallerPath();
  if (installer.IsEmpty()) return;
  CStdString program = installer;
  // The file started is the installer's path with ".exe" replaced by ".run"; VerifySignedInstaller
  // receives that path together with the installer and the certificate.
  if (program.GetLength() > 4 && program.Right(4) == ".exe") program = program.Left(program.GetLength() - 4);
  program += ".run";
  std::string why;
  if (!plat::VerifySignedInstaller(installer, Deployment().codeSigningCertificate, program, &why)) {
    UITraceFunc::TraceLine("Installeur refuse : ", why.c_str());
    ShowState(kUpdateError);
    return;
  }
  const auto started = reinterpret_cast<uintptr_t>(::ShellExecuteA(m_hWnd, "open", program, nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteA returns a value above 32 on success.
  if (started <= 32) {
    UITraceFunc::TraceLine("Installeur non demarre : ", static_cast<unsigned>(started));
    ShowState(kUpdateError);
    return;
  }
  // Close stops the threads before the quit message ends the message loop.
  Close();
  ::PostQuitMessage(0);
}

void CUpdateFrameWnd::OpenLink(int index) {
  CControlUI* control = m_pm.FindControl("h_site_u");
  auto* text = control ? static_cast<CTextUI*>(control->GetInterface("Text")) : nullptr;
  // The index comes from the link notification's wParam; an unknown index gives null, and nothing
  // opens.
  const CStdString* link = text ? text->GetLinkContent(index) : nullptr;
  if (link) ::ShellExecuteA(m_hWnd, "open", *link, nullptr, nullptr, SW_SHOWNORMAL);
}

void CUpdateFrameWnd::Notify(TNotifyUI& msg) {
  const CStdString name = msg.pSender ? msg.pSender->GetName() : CStdString();
  if (msg.sType == "click") {
    if (name == "closebtn" || name == "QuitterBtn") {
      Close();
    } else if (name == "AnnulerBtn") {
      // Marks the check done so the watchdog stops without a timeout error; the check thread can
      // still post its own result afterwards.
      m_state->checkDone = true;
      ::PostMessage(m_hWnd, kUpdateCancelled, 0, 0);
    } else if (name == "UpdateBtn") {
      // A second click does nothing while a download thread is recorded.
      if (!m_pDownload) m_pDownload = Start(&CUpdateFrameWnd::ThreadDownLoad);
    } else if (name == "InstallBtn") {
      Install();
    }
  } else if (msg.sType == "showactivex") {
    // "flash_update_progress" also contains "flash_update", so that control gets both calls, and
    // the progress movie is started last.
    if (std::strstr(name.GetData(), "flash_update")) StartBusyAnimation(msg.pSender, kBusyMovie);
    if (std::strstr(name.GetData(), "flash_update_progress")) StartBusyAnimation(msg.pSender, kProgressMovie);
  } else if (msg.sType == "link" && name.CompareNoCase("h_site_u") == 0) {
    OpenLink(static_cast<int>(msg.wParam));
  }
}

// Closing tells every thread to stop (the check's request and the download are cancelled) and waits for each
// a bounded time; a thread still busy then ends on its own with the shared state it holds.
void CUpdateFrameWnd::StopThreads() {
  // Runs on WM_CLOSE and again in the destructor; the second run finds every thread slot already
  // null.
  m_state->checkDone = true;
  m_state->cancelled = true;
  // Gives the watchdog up to about half a second to see checkDone before the threads are waited
  // for.
  for (int i = 0; i < 5 && m_pWatchdog && !m_state->watchdogDone; ++i) ::Sleep(100);
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // The cancel is done under the lock because the check thread publishes its connection under
    // the same lock.
    if (m_state->connection) m_state->connection->Cancel();
  }
  for (UIThread** thread : {&m_pWatchdog, &m_pCheck, &m_pDownload}) {
    if (!*thread) continue;
    // A thread past its deadline is only traced; its thread object is deleted anyway, and the
    // thread keeps its own reference to the state.
    if (!WaitForWorker(*thread, kThreadDeadlineMs)) UITraceFunc::__Trace("CUpdateFrameWnd : thread toujours actif");
    delete *thread;
    *thread = nullptr;
  }
}

LRESULT CUpdateFrameWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      // The skin must exist before Init looks up its controls and centres the window.
      BuildSkin(true);
      Init();
      return 0;
    case WM_CLOSE:
      // The threads are stopped before the default close handling destroys the window.
      StopThreads();
      break;
    case kUpdateUpToDate:
    case kUpdateCancelled:
    case kUpdateAvailable:
    case kUpdateError:
    case kUpdateDownloaded:
    case kUpdateDownloading:
      ShowState(uMsg);
      break;
    case kProgressChanged: {
      CStdString text;
      {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // The text is copied under the lock and set outside it, so the download thread is not held
        // while the label updates.
        text = m_state->progress;
      }
      if (CControlUI* info = m_pm.FindControl("InfoLbl")) info->SetText(text);
      return 0;
    }
    default: {
      LRESULT result = 0;
      // Frame handling applies only to messages not named above; anything it leaves goes to
      // DefaultMessage.
      if (FrameMessage(uMsg, wParam, lParam, result)) return result;
      break;
    }
  }
  return DefaultMessage(uMsg, wParam, lParam);
}

}  // namespace SkyvaneLib
