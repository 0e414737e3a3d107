#include "app/shell/EventFrameWnd.h"

#include <atomic>
#include <cstring>

#include "app/shell/WindowFrame.h"
#include "app/shell/WorkerThreads.h"
#include "foundation/SslConnection.h"
#include "foundation/Thread.h"
#include "foundation/TraceFunc.h"

namespace SkyvaneLib {

namespace {

constexpr const char* kSent = "L'événement a été envoyé.";
constexpr const char* kFailed = "L'événement n'a pas pu être envoyé.";
// How long a closing window waits for its cancelled worker before leaving it to end on its own.
constexpr DWORD kWorkerDeadlineMs = 10000;

}  // namespace

// What the worker works with: its own, so that it never touches the window, which may close first.
struct CEventFrameWnd::Run {
  EventPost post;
  CSslConnection connection;
  HWND window = nullptr;
  std::atomic<bool> sent{false};  // written by the worker before it posts kEventDone
};

CEventFrameWnd::CEventFrameWnd(HWND owner, EventPost post)
    : CShellFrameWnd(owner, "evenement.xml"), m_post(std::move(post)) {}

CEventFrameWnd* CEventFrameWnd::Open(HWND owner, EventPost post) {
  auto* window = new CEventFrameWnd(owner, std::move(post));
  return window->CShellFrameWnd::Open("EventFrameWnd") ? window : nullptr;
}

const char* CEventFrameWnd::GetWindowClassName() const { return "EventWindow"; }

LRESULT CEventFrameWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      BuildSkin(true);
      CenterWindow();
      StartPost();
      return 0;
    case kEventDone:
      OnPostDone();
      return 0;
    case WM_DESTROY:
      StopPost();
      break;
    default:
      break;
  }
  LRESULT result = 0;
  if (FrameMessage(uMsg, wParam, lParam, result)) return result;
  return DefaultMessage(uMsg, wParam, lParam);
}

void CEventFrameWnd::Notify(TNotifyUI& msg) {
  const CStdString name = msg.pSender ? msg.pSender->GetName() : CStdString();
  if (msg.sType == "click" && name == "closebtn")
    Close();
  else if (msg.sType == "showactivex" && std::strstr(name.GetData(), "flash_event"))
    StartBusyAnimation(msg.pSender, kBusyMovie);
}

DWORD WINAPI CEventFrameWnd::ThreadPost(LPVOID parameter) {
  auto* holder = static_cast<std::shared_ptr<Run>*>(parameter);
  if (!holder) return 0;
  std::shared_ptr<Run> run = *holder;
  delete holder;
  run->sent = run->post(run->connection);
  ::PostMessage(run->window, kEventDone, 0, 0);
  return 0;
}

// The post waits for the network on a worker: the window and the live picture go on meanwhile.
void CEventFrameWnd::StartPost() {
  if (!m_post) return;
  auto run = std::make_shared<Run>();
  run->post = m_post;
  run->window = m_hWnd;
  auto* holder = new std::shared_ptr<Run>(run);
  m_pThread = StartWorker(&CEventFrameWnd::ThreadPost, holder);
  if (!m_pThread) {
    delete holder;
    UITraceFunc trace("CEventFrameWnd::StartPost");
    UITraceFunc::__Trace("UIThread Event initialization failed");
    ShowOutcome(kFailed);
    return;
  }
  m_run = run;
}

void CEventFrameWnd::OnPostDone() {
  if (!m_run) return;
  WaitForWorker(m_pThread, kWorkerDeadlineMs);
  delete m_pThread;
  m_pThread = nullptr;
  const bool sent = m_run->sent;
  m_run.reset();
  ShowOutcome(sent ? kSent : kFailed);
}

void CEventFrameWnd::ShowOutcome(const char* text) {
  if (CControlUI* busy = m_pm.FindControl("flash_event")) busy->SetVisible(false);
  if (CControlUI* state = m_pm.FindControl("event_state")) state->SetText(text);
}

// A closing window cancels its worker's request and waits for it, so the worker never outlives what it uses.
void CEventFrameWnd::StopPost() {
  if (!m_pThread) return;
  if (m_run) m_run->connection.Cancel();
  if (!WaitForWorker(m_pThread, kWorkerDeadlineMs)) {
    UITraceFunc trace("CEventFrameWnd::StopPost");
    UITraceFunc::__Trace("Le thread d'envoi de l'evenement ne s'est pas termine : il finira seul");
  }
  delete m_pThread;
  m_pThread = nullptr;
  m_run.reset();
}

}  // namespace SkyvaneLib
