// The preview control itself: construction and destruction, the control's own answers, the timer, the thread
// rule and the slot picture adjustments.
#include "media/preview/PreviewUI.h"

#include <chrono>
#include <condition_variable>
#include <cstring>

#include "foundation/TraceFunc.h"
#include "media/audio/AudioMain.h"
#include "media/preview/SoundLink.h"
#include "media/sources/UICaptureMain.h"
#include "plat/kernel.h"
#include "plat/thread_stop.h"
#include "plat/user.h"

namespace SkyvaneLib {

namespace {
// How long the end of the preview waits for its sound thread to stop the sources.
constexpr unsigned kSoundStopWaitMs = 1000;
}  // namespace

CPreviewUI::CPreviewUI()
    : m_pFrameBuffer{},
      m_iFrameLength{},
      m_pCaptureArray{},
      m_bFirstPictureDue{},
      m_uSlotChanges{},
      m_pCaptureAudio{},
      m_pAudioVideoOwner(nullptr),
      m_bVideoAudioPlays(false),
      m_rcSelect{0, 0, 160, 120},
      m_iSelectOffset{},
      m_bSelectDragging(false),
      m_iDragAnchor{},
      m_hFontPreview(CreatePreviewFont(24)),
      m_hPenFrame(CreatePen(PS_SOLID, 2, 0x64FFFF)),
      m_hMapFile{},
      m_pBufMap{},
      m_pCallback(nullptr),
      m_pMyTimer(nullptr),
      m_hBrushBlack(CreateSolidBrush(0)),
      m_hBrushBank{CreateSolidBrush(m_dwBackgroundColorBank[0]), CreateSolidBrush(m_dwBackgroundColorBank[1])},
      m_iColorEmptyInset(150),
      m_iTick(0),
      m_iTickBefore(0),
      m_iLastCompose(0),
      m_llTickOrigin(0),
      m_bPaintNow(false),
      m_bLogoOn(true),
      m_bLogoDrawn(false),
      m_bTextDirty(false),
      m_bTextDragging(false),
      m_rcText{},
      m_iTextOffset{},
      m_bDateDragging(false),
      m_rcDate{},
      m_iDateOffset{},
      m_pLayerDate(nullptr),
      m_pLayerCapture{},
      m_pLayerText(nullptr),
      m_pLayerLogo(nullptr),
      m_rcControl{},
      m_rcPaintLast{},
      m_rcComposed{},
      m_hMemDC(nullptr),
      m_hMemBitmap(nullptr),
      m_hOldBitmap(nullptr),
      m_iOldBkMode(0),
      m_hOldFont(nullptr),
      m_crOldText(0),
      m_hOldBrush(nullptr),
      m_hOldPen(nullptr),
      m_bImageDirty{},
      m_bImageSlot{},
      m_iWidthOut(320),
      m_iHeightOut(240),
      m_iBitsOut(24),
      m_dFrameRateOut(25.0),
      m_iOutputAudio(-1),
      m_hOutDC(nullptr),
      m_hOutBitmap(nullptr),
      m_hOutOldBitmap(nullptr),
      m_OutHeader{},
      m_pOutImage(nullptr),
      m_iOutLength(0),
      m_iCacheWidth(0),
      m_iCacheHeight(0),
      m_iCacheBits(0),
      m_pSnapImage(nullptr),
      m_iSnapLength(0),
      m_fVolume{100.0f, 100.0f, 100.0f, 100.0f},
      m_bMute{},
      m_bPeakEnabled(true),
      m_bPeakDragging(false),
      m_iPeakOffset{},
      m_rcPeak{0, 0, 160, 120},
      m_bRedraw(false),
      m_bPaintedOnce(false),
      m_iDeviceVideo{-1, -1},
      m_iAudioDevice(-1),
      m_fLastTime(0.0f),
      m_fInterval(1.0f),
      m_iFrames(0),
      m_fFPS(0.0f),
      m_pAlive(std::make_shared<int>(0)),
      m_bDestroyed(false),
      m_bAudioStopped(false),
      m_nPublished(0) {
  UITraceFunc trace(CStdString("CPreviewUI::CPreviewUI"));
  m_pSoundLink = std::make_shared<SoundLink>();
  m_pSoundLink->preview = this;
}

CPreviewUI::~CPreviewUI() {
  UITraceFunc trace(CStdString("CPreviewUI::~CPreviewUI()"));
  // The owner is meant to call DestroyPreviewUI first; when it did not, the timer must not tick into a deleted
  // control and the sources must not outlive it.
  if (!m_bDestroyed) DestroyPreviewUI();
  m_pAlive.reset();
  delete[] m_pSnapImage;
  delete[] m_pOutImage;
  ReleaseOutputDC();
  // The mixers close with the sound link, once the sound thread no longer holds it.
  m_Layers.RemoveAllLayer();
}

const char* CPreviewUI::GetClass() const { return "PreviewUI"; }

LPVOID CPreviewUI::GetInterface(const char* pstrName) {
  if (pstrName == nullptr) return nullptr;
  if (strcmp(pstrName, "Preview") == 0 || strcmp(pstrName, "Control") == 0) return static_cast<CPreviewUI*>(this);
  return nullptr;
}

UINT CPreviewUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

bool CPreviewUI::Activate() {
  if (!IsVisible() || !IsEnabled()) return false;
  if (m_pManager) m_pManager->SendNotify(this, "click");
  return true;
}

void CPreviewUI::SetAttribute(const char* pstrName, const char* pstrValue) {
  CControlUI::SetAttribute(pstrName, pstrValue);
}

void CPreviewUI::DoInit() {
  m_bPaintedOnce = false;
  init_mapping();
  init_saver(10);
}

void CPreviewUI::init_saver(int ms) {
  if (m_pCallback != nullptr) return;
  m_pCallback = new (std::nothrow) UITimerCallback<CPreviewUI>(this, &CPreviewUI::TimerSaveNotify);
  if (m_pCallback == nullptr) {
    UITraceFunc::__Trace2("%s.%d: pCallback null KO", "SkyvaneLib::CPreviewUI::init_saver", __LINE__);
    return;
  }
  m_pMyTimer = new (std::nothrow) UITimer;
  if (m_pMyTimer == nullptr) {
    UITraceFunc::__Trace2("%s.%d: m_pMyTimer null KO", "SkyvaneLib::CPreviewUI::init_saver", __LINE__);
    return;
  }
  m_pMyTimer->InitCallback(m_pCallback);
  m_pMyTimer->UISetTimer(ms, 0);
}

void CPreviewUI::close_saver() {
  // The timer (and its entry in the table) goes first, so no tick can reach the callback.
  delete m_pMyTimer;
  m_pMyTimer = nullptr;
  delete m_pCallback;
  m_pCallback = nullptr;
}

void CPreviewUI::BeginSoundStop() {
  if (m_bAudioStopped) return;
  m_bAudioStopped = true;
  UITraceFunc::__Trace("Destroy CaptureArrayAudio");
  {
    std::lock_guard<std::recursive_mutex> lock(m_audioLock);
    for (int i = 0; i < MAX_AUDIO; i++) DropAudio(i);
    for (VideoAudioJoin& join : m_aVideoAudioJoins) {
      if (join.opened) RetireAudio(join.audio);
    }
    m_aVideoAudioJoins.clear();
  }
  {
    // A sound still opening finds no preview: it is stopped where it opened.
    std::lock_guard<std::mutex> lock(m_pSoundLink->lock);
    m_pSoundLink->preview = nullptr;
  }
  m_SoundJobs.RequestStop();
}

void CPreviewUI::DestroyPreviewUI() { DestroyPreviewUI(kSoundStopWaitMs); }

void CPreviewUI::DestroyPreviewUI(unsigned soundWaitMs) {
  UITraceFunc trace(CStdString("CPreviewUI::DestroyPreviewUI"));
  m_bDestroyed = true;
  BeginSoundStop();
  // The sources stop on the sound thread; a device that does not answer is left to it (and the thread noted).
  if (!m_SoundJobs.Stop(soundWaitMs)) UITraceFunc::__Trace("Destroy CaptureArrayAudio : son encore actif");
  UITraceFunc::__Trace("Destroy CaptureArrayVideo");
  for (int slot = 0; slot < 2; slot++) {
    DeleteSource(slot);
    FreeFrame(slot);
  }
  UITraceFunc::__Trace("Close Saver");
  close_saver();
  UITraceFunc::__Trace("Close Mapping");
  close_mapping();
  ReleaseMemoryDC();
  for (HGDIOBJ* obj : {reinterpret_cast<HGDIOBJ*>(&m_hFontPreview), reinterpret_cast<HGDIOBJ*>(&m_hBrushBank[0]),
                       reinterpret_cast<HGDIOBJ*>(&m_hBrushBank[1]), reinterpret_cast<HGDIOBJ*>(&m_hPenFrame),
                       reinterpret_cast<HGDIOBJ*>(&m_hBrushBlack)}) {
    if (*obj) DeleteObject(*obj);
    *obj = nullptr;
  }
}

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Threads

bool CPreviewUI::OnUiThread() const {
  const DWORD ui = plat::UIThreadId();
  return ui == 0 || ui == GetCurrentThreadId();
}

void CPreviewUI::RunOnUi(std::function<void()> task) {
  if (OnUiThread()) {
    if (!m_bDestroyed) task();
    return;
  }
  std::weak_ptr<int> alive = m_pAlive;
  auto run = [this, alive, task = std::move(task)]() {
    if (alive.expired() || m_bDestroyed) return;
    task();
  };
  // Without a message loop to take it, nobody composes either: run it here.
  if (!plat::PostToUIThread(run)) run();
}

template <class R>
R CPreviewUI::AskUi(std::function<R()> question, R otherwise) {
  if (OnUiThread()) return question();
  // The studio ends: its message loop waits for this thread, and answers nothing more.
  const std::stop_token stop = plat::ThreadStopToken();
  if (stop.stop_requested()) return otherwise;
  struct Answer {
    std::mutex mutex;
    std::condition_variable_any done;
    bool ready = false;
    R value;
  };
  auto answer = std::make_shared<Answer>();
  answer->value = otherwise;
  std::weak_ptr<int> alive = m_pAlive;
  const bool posted = plat::PostToUIThread([this, alive, answer, question = std::move(question)]() {
    // Once the preview ended nothing is decided on it any more (a replay put on air, a source read).
    R value = alive.expired() || m_bDestroyed ? answer->value : question();
    std::lock_guard<std::mutex> lock(answer->mutex);
    answer->value = value;
    answer->ready = true;
    answer->done.notify_all();
  });
  if (!posted) return question();
  std::unique_lock<std::mutex> lock(answer->mutex);
  // Bounded: a message loop that is stalled never answers.
  answer->done.wait_for(lock, stop, std::chrono::seconds(5), [&] { return answer->ready; });
  return answer->value;
}

template int CPreviewUI::AskUi<int>(std::function<int()>, int);
template unsigned CPreviewUI::AskUi<unsigned>(std::function<unsigned()>, unsigned);
template bool CPreviewUI::AskUi<bool>(std::function<bool()>, bool);
template double CPreviewUI::AskUi<double>(std::function<double()>, double);
template WaveStatus CPreviewUI::AskUi<WaveStatus>(std::function<WaveStatus()>, WaveStatus);
template UICaptureMain* CPreviewUI::AskUi<UICaptureMain*>(std::function<UICaptureMain*()>, UICaptureMain*);

///////////////////////////////////////////////////////////////////////////////////////////////////////////////////
// Slot picture adjustments, on the selected slot's capture layer

CLayerUI* CPreviewUI::GetLayerCapture() { return m_pLayerCapture[SelectedSlot()]; }

#define PREVIEW_ADJUSTMENT(Name, Type)                  \
  void CPreviewUI::Set##Name(Type v) {                  \
    if (CLayerUI* layer = GetLayerCapture()) layer->Set##Name(v); \
  }                                                     \
  Type CPreviewUI::Get##Name() {                        \
    CLayerUI* layer = GetLayerCapture();                \
    return layer ? layer->Get##Name() : Type();         \
  }
PREVIEW_ADJUSTMENT(Brightness, long)
PREVIEW_ADJUSTMENT(Contrast, long)
PREVIEW_ADJUSTMENT(Sature, long)
PREVIEW_ADJUSTMENT(Blue, long)
PREVIEW_ADJUSTMENT(Red, long)
PREVIEW_ADJUSTMENT(Green, long)
PREVIEW_ADJUSTMENT(Rotate, int)
PREVIEW_ADJUSTMENT(Gray, bool)
PREVIEW_ADJUSTMENT(Flip, bool)
PREVIEW_ADJUSTMENT(Mirror, bool)
#undef PREVIEW_ADJUSTMENT

}  // namespace SkyvaneLib
