/*
 * Implements the login window and the account check behind it. OnCreate builds login.xml and Init
 * prepares the connection that the window shares with each worker. StartLogin copies the account
 * and the password digest into a Run and starts ThreadLogin on it. The worker runs CheckAccount,
 * stores the result in the Run and posts kLoginDone. OnLoginDone then joins the worker, lets an
 * accepted account or the guest in, and closes. StopWorker, called on WM_DESTROY and in the
 * destructor, cancels and waits for a worker that is still running. The reply is kept in the user
 * record's login document.
 */
#include "app/shell/LoginFrameWnd.h"

#include <cstring>
#include <vector>

#include "app/shell/Deployment.h"
#include "app/shell/MenuWindow.h"
#include "app/shell/PageContainers.h"
#include "app/shell/PasswordDigest.h"
#include "app/shell/UserRecord.h"
#include "app/shell/VendorService.h"
#include "app/shell/WindowFrame.h"
#include "app/shell/WorkerThreads.h"
#include "foundation/CheckVersionUI.h"
#include "foundation/SslConnection.h"
#include "foundation/Thread.h"
#include "foundation/TraceFunc.h"
#include "foundation/XMLFile.h"
#include "plat/shell.h"
#include "ui/controls/button/UIButton.h"
#include "ui/core/UIDlgBuilder.h"

namespace SkyvaneLib {

namespace {

// These are status lines in the skin's text markup: the first shows while the worker runs, the
// second after an acceptance.
constexpr const char* kWorking = "{p}{c #4A9E4C}{b}Identification en cours ...{/b}{/c}{n}{/p}";
constexpr const char* kConnecting = "{p}{c #4A9E4C}{b}Connexion en cours ...{/b}{/c}{n}{/p}";
// How long a closing window waits for a cancelled worker before leaving it to end on its own.
constexpr DWORD kWorkerDeadlineMs = 10000;

}  // namespace

// What one login worker works with: its own copies, so the worker never touches the window.
struct CLoginFrameWnd::Run {
  // The connection is shared with m_pSsl, so it stays alive for a worker that outlasts the
  // window's wait.
  std::shared_ptr<CSslConnection> connection;
  bool haveEdits = false;
  CStdString account;
  std::vector<char> digest;  // the password digest, wiped when the run ends
  HWND window = nullptr;
  // The window reads the result only when kLoginDone arrives.
  int result = kLoginInternalError;  // written by the worker before it posts kLoginDone
  // The wipe runs when the last owner lets go, whether that is the worker or the window.
  ~Run() { WipeSecret(digest.data(), digest.size()); }
};

// Any code not listed, kLoginInternalError among them, gets the internal-error line.
const char* LoginStatusText(int result) {
  switch (result) {
    case kLoginAccepted: return kConnecting;
    case kLoginBadParameters: return "{p}{c #EF1332}{b}Veuillez vérifier vos paramètres de connexion.{/b}{/c}{n}{/p}";
    case kLoginNoConnection: return "{p}{c #EF1332}{b}Veuillez vérifier votre connexion internet.{/b}{/c}{n}{/p}";
    case kLoginNotValidated: return "{p}{c #EF1332}{b}Veuillez valider votre compte.{/b}{/c}{n}{/p}";
    case kLoginNewerVersion: return "{p}{c #EF1332}{b}Veuillez télécharger la dernère version.{/b}{/c}{n}{/p}";
    default: return "{p}{c #EF1332}{b}Erreur interne{/b}{/c}{n}{/p}";
  }
}

int CheckAccount(CSslConnection& connection, const char* login, const char* pass) {
  UITraceFunc trace("CLoginFrameWnd::CheckUser");
  // A null or empty name or password returns before any request is made.
  if (!login || !*login || !pass || !*pass) {
    UITraceFunc::__Trace("Paramètres incorrects");
    return kLoginBadParameters;
  }
  // Without a vendor host no account can be checked: only the guest comes in (the window's own rule).
  if (UserRecord().m_sServer.IsEmpty()) {
    UITraceFunc::__Trace("Pas de serveur du fournisseur (deployment.ini [Vendor] Host) : compte non verifie");
    return kLoginBadParameters;
  }
  const DeploymentSettings settings = Deployment();
  const CStdString version = ProgramVersionText();
  // The request object holds the access code and the digest: it is never traced.
  const CStdString object = AccountQueryObject(settings.loginCode, login, pass, version);
  ConfigureVendorRequest(connection, object, UserRecord().m_sServer, settings.httpsPort);
  // Only the service's own answer (2xx) is read: a server's error page is no answer.
  CStdString reply;
  // The steps short-circuit: if connecting, sending or reading an answer fails, the result is
  // kLoginNoConnection.
  if (!connection.ConnectToHttpsServer("GET") || !connection.SendHttpsRequest("") || !connection.GetAnswer(reply)) {
    UITraceFunc::TraceLine("Error : ", connection.GetLastErrorString());
    return kLoginNoConnection;
  }
  CXMLFile* document = UserRecord().m_pXmlLogin;
  const bool parsed = document->LoadFromStream(reinterpret_cast<const unsigned char*>(reply.GetData()),
                                               static_cast<unsigned long>(reply.GetLength())) != 0;
  // A failed parse or a missing user or etat element leaves no state. The check then ends with
  // kLoginBadParameters unless a number is still read.
  CXMLElement* state = parsed ? ChildElement(ChildElement(document->GetRoot(), "user"), "etat") : nullptr;
  int etat = 0;
  if (CSslConnection::ReadStateNumber(ElementText(state), etat)) {
    // For example, etat 0 gives kLoginNotValidated, 2 gives kLoginNewerVersion, and any other
    // number read, 1 among them, reaches kLoginAccepted.
    if (etat == 0) {
      UITraceFunc::__Trace("ECHEC connection utilisateur valider votre compte");
      return kLoginNotValidated;
    }
    if (etat > 1) {
      UITraceFunc::__Trace("ECHEC connection utilisateur veuillez télécharger la dernière version");
      return kLoginNewerVersion;
    }
    UITraceFunc::TraceLine("CONNECTION : ", reply);
    return kLoginAccepted;
  }
  UITraceFunc::TraceLine("ECHEC connection utilisateur : ", login);
  return kLoginBadParameters;
}

CLoginFrameWnd::CLoginFrameWnd() = default;

CLoginFrameWnd::~CLoginFrameWnd() {
  // The worker is stopped, or left to finish on its own, before the window and its connection
  // share go away. Resetting m_pSsl only drops the window's share.
  StopWorker();
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  m_pSsl.reset();
  delete m_pm.GetRoot();  // the tree goes with the window, before its paint manager
}

const char* CLoginFrameWnd::GetWindowClassName() const { return "UILoginFrame"; }
UINT CLoginFrameWnd::GetClassStyle() const { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS; }

// The filter added in OnCreate is removed once the window is gone.
void CLoginFrameWnd::OnFinalMessage(HWND) { m_pm.RemovePreMessageFilter(this); }

LRESULT CLoginFrameWnd::OnCreate() {
  UITraceFunc trace("OnCreate");
  UITraceFunc::__Trace("Start OnCreate");
  LONG style = ::GetWindowLong(m_hWnd, GWL_STYLE);
  // The caption is stripped so the skin draws the whole frame. WM_NCCALCSIZE returning 0 below
  // keeps the whole window as client area.
  style = (style & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  ::SetWindowLong(m_hWnd, GWL_STYLE, style);
  m_pm.Init(m_hWnd);
  // As a pre-message filter, the window sees keys before the controls do, through MessageHandler.
  m_pm.AddPreMessageFilter(this);
  CDialogBuilder builder;
  CDialogBuilderCallbackEx callback(&m_pm);
  CControlUI* root = builder.Create("login.xml", nullptr, &callback, &m_pm);
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  Init();
  return 0;
}

void CLoginFrameWnd::Init() {
  if (CControlUI* account = m_pm.FindControl("accountedit")) account->SetFocus();
  // Without a vendor host its pages have no address.
  if (UserRecord().m_sServer.IsEmpty()) {
    for (const char* link : {"compteBtn", "passeBtn"})
      if (CControlUI* button = m_pm.FindControl(link)) button->SetVisible(false);
  }
  // The version and build lines are filled only when a version is recorded at index 0.
  if (CheckVersionUI::GetVersionAt(0)) {
    CStdString text;
    if (CControlUI* version = m_pm.FindControl("version")) {
      text = CStdString("{c #386382}Version : ") + ProgramVersionText() + "{/c}";
      version->SetText(text);
    }
    if (CControlUI* build = m_pm.FindControl("build")) {
      text = CStdString("{c #386382}Build : ") + ProgramBuildDate() + " {/c}";
      build->SetText(text);
    }
  }
  m_pSsl = std::make_shared<CSslConnection>();
  if (!m_pSsl) {
    UITraceFunc trace("CLoginFrameWnd::Init");
    UITraceFunc::__Trace("CSslConnection initialization failed");
  }
}

// Unlike the worker, this check runs on the calling thread with the window's own connection.
int CLoginFrameWnd::CheckUser(const char* login, const char* pass) {
  if (!m_pSsl) {
    UITraceFunc trace("CLoginFrameWnd::CheckUser");
    UITraceFunc::__Trace("Erreur interne");
    return kLoginBadParameters;
  }
  return CheckAccount(*m_pSsl, login, pass);
}

DWORD WINAPI CLoginFrameWnd::ThreadLogin(LPVOID parameter) {
  // StartLogin allocates the holder on the heap for this thread. The worker takes its own share of
  // the Run and frees the holder, so the Run lives as long as either side holds it.
  auto* holder = static_cast<std::shared_ptr<Run>*>(parameter);
  if (!holder) return 0;
  std::shared_ptr<Run> run = *holder;
  delete holder;
  int result = kLoginInternalError;
  // Without the edits, the result stays kLoginInternalError.
  if (run->haveEdits) {
    // The previous reply is unloaded before each check, so a failed request leaves no earlier
    // document behind.
    UserRecord().m_pXmlLogin->Unload();
    if (!run->connection) {
      UITraceFunc trace("CLoginFrameWnd::CheckUser");
      UITraceFunc::__Trace("Erreur interne");
      result = kLoginBadParameters;
    } else {
      result = CheckAccount(*run->connection, run->account, run->digest.data());
    }
  }
  run->result = result;
  ::PostMessage(run->window, kLoginDone, 0, 0);
  return 0;
}

void CLoginFrameWnd::ShowWorking(bool working) {
  if (CControlUI* busy = m_pm.FindControl("flash_process_login")) busy->SetVisible(working);
  // The disabled button also blocks StartLogin's second guard while a worker runs.
  if (CControlUI* button = m_pm.FindControl("loginBtn")) button->SetEnabled(!working);
}

void CLoginFrameWnd::StartLogin() {
  CControlUI* button = m_pm.FindControl("loginBtn");
  // One worker at a time: a second click (or Return) while one runs does nothing.
  if (m_pThread || (button && !button->IsEnabled())) return;
  auto run = std::make_shared<Run>();
  // The worker gets its own share of the window's connection, and StopWorker cancels through it.
  run->connection = m_pSsl;
  run->window = m_hWnd;
  CControlUI* account = m_pm.FindControl("accountedit");
  CControlUI* password = m_pm.FindControl("pwdedit");
  if (account && password) {
    run->haveEdits = true;
    run->account = account->GetText();
    CStdString plain = password->GetText();
    // The buffer is zero-filled with 33 bytes beyond the password, so it stays terminated.
    // PasswordDigest rewrites it in place, and the text is then passed as the pass.
    run->digest.assign(static_cast<size_t>(plain.GetLength()) + 33, 0);
    std::memcpy(run->digest.data(), plain.GetData(), static_cast<size_t>(plain.GetLength()));
    // The edit text's copy of the password is wiped as soon as it has been copied.
    WipeSecret(const_cast<char*>(plain.GetData()), static_cast<unsigned long>(plain.GetLength()));
    PasswordDigest(run->digest.data());  // an empty password stays empty
  }
  ShowWorking(true);
  if (CControlUI* info = m_pm.FindControl("infolog")) info->SetText(kWorking);
  auto* holder = new std::shared_ptr<Run>(run);
  m_pThread = StartWorker(&CLoginFrameWnd::ThreadLogin, holder);
  // The worker never started, so the holder is freed here. The local run is freed on return, and
  // m_run stays empty.
  if (!m_pThread) {
    delete holder;
    ShowWorking(false);
    UITraceFunc trace("CLoginFrameWnd::Notify");
    UITraceFunc::__Trace("UIThread Login initialization failed");
    return;
  }
  // m_run is set only after the worker has started, which is what OnLoginDone and StopWorker test.
  m_run = run;
}

void CLoginFrameWnd::OnLoginDone() {
  // A kLoginDone that arrives after StopWorker finds no run and is ignored.
  if (!m_run) return;
  // The worker posts just before it returns, so this wait is normally short.
  WaitForWorker(m_pThread, kWorkerDeadlineMs);
  delete m_pThread;
  m_pThread = nullptr;
  const int result = m_run->result;
  m_run.reset();
  CControlUI* info = m_pm.FindControl("infolog");
  if (result == kLoginAccepted && info) info->SetText(kConnecting);
  // The guest is let in whatever the service said; the name is compared byte for byte, and no name matches an
  // empty setting.
  CControlUI* account = m_pm.FindControl("accountedit");
  const CStdString guest = Deployment().guestAccount;
  // For example, a guest setting of "demo" lets in the account "demo" but not "Demo".
  const bool isGuest = account && !guest.IsEmpty() && account->GetText() == guest;
  if (result == kLoginAccepted || isGuest) {
    UserRecord().m_bLogged = true;
    Close();
  } else if (info) {
    info->SetText(LoginStatusText(result));
  }
  // The busy state ends in every case, including after Close.
  ShowWorking(false);
}

// A closing window cancels its worker's request and waits for it, so the worker never outlives what it uses.
void CLoginFrameWnd::StopWorker() {
  if (!m_pThread) return;
  // Cancelling makes the worker's pending request fail so that it ends sooner. Its later
  // kLoginDone then finds no run.
  if (m_run && m_run->connection) m_run->connection->Cancel();
  if (!WaitForWorker(m_pThread, kWorkerDeadlineMs)) {
    UITraceFunc trace("CLoginFrameWnd::StopWorker");
    UITraceFunc::__Trace("Le thread de connexion ne s'est pas termine : il finira seul");
  }
  // The thread object is freed even after a timeout; the worker keeps its own Run and its share of
  // the connection.
  delete m_pThread;
  m_pThread = nullptr;
  m_run.reset();
}

void CLoginFrameWnd::OpenVendorPage(const char* path) {
  const CStdString url = VendorPageUrl(path);
  ::ShellExecuteA(m_hWnd, "open", url, nullptr, nullptr, SW_SHOWNORMAL);
}

void CLoginFrameWnd::OpenMenu() {
  CControlUI* button = m_pm.FindControl("menubtn");
  RECT anchor;
  ::GetWindowRect(m_hWnd, &anchor);
  // The anchor's top moves down to the menu button's bottom. MenuPlacement then puts the menu's
  // top right corner at the window's right edge.
  if (button) anchor.top += button->GetPos().bottom;
  MenuWindow::Open(m_hWnd, anchor);
}

void CLoginFrameWnd::Notify(TNotifyUI& msg) {
  const CStdString name = msg.pSender ? msg.pSender->GetName() : CStdString();
  if (msg.sType == "click") {
    if (name == "closebtn" || name == "QuitteBtn") {
      // Quitting marks the user as not logged in and ends the message loop.
      UserRecord().m_bLogged = false;
      Close();
      ::PostQuitMessage(0);
    } else if (name == "loginBtn") {
      StartLogin();
    } else if (name == "menubtn") {
      OpenMenu();
    } else if (name == "compteBtn") {
      OpenVendorPage("/pro/register.php");
    } else if (name == "passeBtn") {
      OpenVendorPage("/pro/lostpw.php");
    }
  } else if (msg.sType == "itemselect" && name == "accountcombo") {
    // Choosing an account from the list copies its text into the account edit.
    if (CControlUI* account = m_pm.FindControl("accountedit")) account->SetText(msg.pSender->GetText());
  } else if (msg.sType == "showactivex" && std::strstr(name.GetData(), "flash_process_login")) {
    StartBusyAnimation(msg.pSender, kBusyMovie);
  }
}

// Return moves to the empty field or logs in; Escape ends the program. Every key still reaches its window.
LRESULT CLoginFrameWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool&) {
  // This handler never sets bHandled and always returns 0, so every key still reaches its target.
  if (uMsg != WM_KEYDOWN) return 0;
  if (wParam == VK_RETURN) {
    CControlUI* account = m_pm.FindControl("accountedit");
    CControlUI* password = m_pm.FindControl("pwdedit");
    if (account && account->GetText().IsEmpty()) {
      account->SetFocus();
    } else if (password && password->GetText().IsEmpty()) {
      password->SetFocus();
    } else if (auto* button = static_cast<CButtonUI*>(m_pm.FindControl("loginBtn"))) {
      button->Activate();
    }
  } else if (wParam == VK_ESCAPE) {
    ::PostQuitMessage(0);
  }
  return 0;
}

LRESULT CLoginFrameWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      return OnCreate();
    case WM_SIZE:
      // The rounded corners are applied again at each new size, except when the window is
      // minimized.
      if (wParam != SIZE_MINIMIZED) ApplyRoundCorner(m_hWnd, m_pm);
      break;
    case WM_CLOSE:
      ::PostQuitMessage(0);
      break;
    case WM_DESTROY:
      // Stopping the worker here happens while the window still exists.
      StopWorker();
      break;
    case WM_NCHITTEST:
      return CaptionHitTest(m_hWnd, m_pm, lParam, {"ButtonUI"});
    case WM_NCACTIVATE:
      if (!::IsIconic(m_hWnd)) return wParam == 0 ? TRUE : FALSE;
      break;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
      return 0;
    case WM_SYSCOMMAND:
      // The system menu's close goes through Close like the close button does.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        Close();
        return 0;
      }
      return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    // The main menu posts these messages for its help and home page items.
    case 4027:
      OpenVendorPage("/pro/faq.php");
      return 0;
    case 4028:
      OpenVendorPage("/pro/");
      return 0;
    case kLoginDone:
      OnLoginDone();
      return 0;
    default:
      break;
  }
  LRESULT result = 0;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace SkyvaneLib
