// The live mixer: a control with two picture slots (main and inset), each fed by a video source, that composes
// their pictures with the overlays every 10 ms, shows the result and publishes it as a BMP image in two
// shared-memory sections. It also owns up to four sound sources.
//
// Threads: everything that the composition reads (the slots, frame buffers, layers, overlays) belongs to the
// message-loop thread. The main window's worker threads may call the source and play operations: a new source is
// opened and started on the calling thread, then installed (and the old one released) by a task posted to the
// message-loop thread; queries from another thread are answered there too. The sound entries, which the
// composition never reads, are guarded by their own lock, held only briefly; what waits on a sound device (opening
// a video's sound, stopping a source, the system mixer) runs on the preview's sound thread or on the calling worker,
// never on the message-loop thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/Timer.h"
#include "media/MediaKinds.h"
#include "media/audio/WaveStatus.h"
#include "media/preview/LayerUI.h"
#include "media/preview/PeakMeterUI.h"
#include "media/preview/PreviewIHM.h"
#include "media/preview/SoundJobs.h"
#include "ui/core/UIControl.h"

namespace SkyvaneLib {

class UICaptureMain;
class CAudioMainUI;
class UIRobot;

// The name under which the preview caches a still image's picture: its path, unless the path holds a quote,
// which an image string cannot carry.
CStdString PreviewImageName(const char* path);

class CPreviewUI : public CPreviewIHM, public CControlUI {
 public:
  // The fixed names of the two sections: the virtual-webcam driver's and the RTSP server's.
  static constexpr const char* kSectionWebcam = "vozovovi_shmem";
  static constexpr const char* kSectionRtsp = "vozovovi_shmem_rtsp";
  static constexpr DWORD kSectionSize = 0x400000;
  enum { AUDIO_VIDEO = 0, AUDIO_ROBOT = 1, AUDIO_FILE = 2, AUDIO_DEVICE = 3, MAX_AUDIO = 4 };

  CPreviewUI();
  ~CPreviewUI() override;
  // Owns sources, layers, sections and GDI objects once.
  CPreviewUI(const CPreviewUI&) = delete;
  CPreviewUI& operator=(const CPreviewUI&) = delete;

  // Control.
  const char* GetClass() const override;
  LPVOID GetInterface(const char* pstrName) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  void DoInit() override;
  void DoEvent(tagTEventUI& event) override;
  void SetAttribute(const char* pstrName, const char* pstrValue) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

  // Composition cycle.
  void TimerSaveNotify(int id);
  float GetFPS() const { return m_fFPS; }
  void UpdateFPS();
  CLayerUI* GetLayerCapture();
  void SetBrightness(long v);
  long GetBrightness();
  void SetContrast(long v);
  long GetContrast();
  void SetSature(long v);
  long GetSature();
  void SetBlue(long v);
  long GetBlue();
  void SetRed(long v);
  long GetRed();
  void SetGreen(long v);
  long GetGreen();
  void SetRotate(int degrees);
  int GetRotate();
  void SetGray(bool v);
  bool GetGray();
  void SetFlip(bool v);
  bool GetFlip();
  void SetMirror(bool v);
  bool GetMirror();
  // The end of the preview: the sound entries stop on the sound thread (begun here unless BeginSoundStop did),
  // which is waited for at most `soundWaitMs` (1 s unless given), then the pictures' sources stop here.
  void DestroyPreviewUI();
  void DestroyPreviewUI(unsigned soundWaitMs);
  // Takes every sound source out of its entry and hands its stop to the sound thread, which ends once they are
  // stopped; no wait. The studio's end calls it first, so that its other stops run meanwhile.
  void BeginSoundStop();

  // Overlays.
  void SetShowText(bool show);
  void SetText(int line, CStdString text);
  void SetLigneText(int count);
  void SetColorText(DWORD colour);
  DWORD GetColorText() const { return m_dwColorText; }
  void SetFontText(HFONT font);
  HFONT GetFontText() const { return m_hFontText; }
  void SetBackgroundColorText(DWORD colour);
  void SetTransparencyText(BYTE alpha);
  BYTE GetTransparencyText() const { return m_byTransparencyText; }
  void SetTransparencyBackgroundText(BYTE alpha);
  BYTE GetTransparencyBackgroundText() const { return m_byTransparencyBackgroundText; }
  void SetShowDate(bool show);
  void SetTypeDate(EEnumTypeDate type);
  void SetTypeTime(EEnumTypeTime type);
  void SetBackgroundColorDate(DWORD colour);
  void SetTypeDateTimeSize(EEnumTypeDataTimeSize size);
  bool AddMediaLogo();

  // Publishing and snapshots.
  void ToggleStreamLive();
  void SetWidthOut(int width);
  void SetHeightOut(int height);
  void SetFrameRateOut(double rate);
  void SetOutPutAudio(int device);
  // Writes the composed picture as a new BMP file; an existing file is never replaced.
  bool SnapShot(char* path);
  BYTE* CaptureSnapShot(HDC hdc, int& length);
  BYTE* SaveBitmapBufferTmp(HDC composed, int& length);
  void FreeBitmapBufferTmp();
  // "<folder><n>.bmp" for the first n from `counter` on whose file does not exist yet; counter moves past it.
  static CStdString NextSnapshotFile(const char* folder, int& counter);
  // Pictures written to the sections since the control was made.
  uint64_t GetPublishedCount() const { return m_nPublished; }

  // Source management.
  bool ActivateMedia(int kind, int value, void* data, int width, int height);
  bool AddMediaHardware(int slot, int device);
  bool AddMediaScreen(int slot, int mode);
  bool AddMediaRobot(int slot, void* robot);
  bool AddMediaImage(int slot, void* path, int width, int height);
  bool AddMediaVideo(int slot, void* path);
  bool AddMediaBank(int slot);
  // A loop's replay asks for its slot's ticket when it is decided (the message-loop thread): the selected slot and
  // its count of source changes then.
  struct SlotTicket {
    int slot = -1;
    unsigned changes = 0;
  };
  SlotTicket TakeSlotTicket();
  SlotTicket TakeSlotTicket(int slot);
  // The replay of a video file (any thread): a new source of the file is opened, its sound device opening beside,
  // and when the pass playing in the ticket's slot ends it takes that pass's place and plays; its sound joins as
  // soon as its device is open (the old pass's plays its end out); unless the slot's source changed, or its pass
  // stopped, since the ticket was taken: the operator's choice wins, and nothing changes; so too when `wanted`,
  // asked on the message-loop thread as the replay goes in, answers false (the loop turned off meanwhile). The slot
  // keeps its layer, and so the adjustments set on it. A sound device that failed to open is not tried again at
  // each pass: only after 30 s, or at the operator's next play. False when it yielded or did not open; `opened`,
  // when given, tells which.
  bool ReplayVideo(const SlotTicket& ticket, void* path, std::function<bool()> wanted = nullptr,
                   bool* opened = nullptr);
  // The operator stopped or paused the video, or took its row away (message-loop thread): a replay asked for
  // before yields at once, also one waiting for the end of its pass, so that the action applies to the pass on air.
  void CancelReplays();
  // Puts an already started source into a slot, as the add operations do; the preview owns it from then on.
  void InstallCapture(int slot, UICaptureMain* source);
  bool SupMediaHardware();
  void SetVisibleSmallRect(bool visible);
  void SetBackgroundColorBank(DWORD colour);
  int GetTypeCaptureArray();
  UICaptureMain* GetCaptureVideo(EEnumTypeMedia kind);
  UICaptureMain* GetCaptureVideo(EEnumTypeMedia kind, int slot);
  int GetDeviceVideo();
  void PlayVideo();
  void PauseVideo();
  void PlaystopVideo();
  WaveStatus DeviceStatusVideo();
  double GetTimeVideo();
  bool IsVideoFileEnd();
  // Milliseconds to the end of the selected slot's playing video file; -1 when it holds none that plays.
  double VideoTimeLeft();
  // The same for the video file of a given slot (0 the big picture, 1 the small one), whichever is selected: a
  // clip on air plays, loops and ends whatever picture the operator chose.
  void PauseVideo(int slot);
  void PlaystopVideo(int slot);
  WaveStatus DeviceStatusVideo(int slot);
  double GetTimeVideo(int slot);
  bool IsVideoFileEnd(int slot);
  double VideoTimeLeft(int slot);
  // The selected slot, and whether the video file of a slot is the one whose sound the video sound entry holds
  // (or opens).
  int ChosenSlot() const { return SelectedSlot(); }
  bool HoldsVideoSound(int slot);

  // Sound entries. A video's sound is opened on the preview's sound thread while its pictures play, and joins them
  // once its device is open; a play or pause asked for meanwhile applies to it then.
  bool AddMediaAudio(void* path);
  bool AddMediaHardwareAudio(int device);
  bool SupMediaHardwareAudio();
  void AllStopAudio();
  void PlayAudio(EEnumTypeMedia kind);
  void PauseAudio(EEnumTypeMedia kind);
  void PlaystopAudio(EEnumTypeMedia kind);
  void TerminateAudio(EEnumTypeMedia kind);
  void MuteAudio(EEnumTypeMedia kind);
  WaveStatus DeviceStatusAudio(EEnumTypeMedia kind);
  double GetTimeAudio(EEnumTypeMedia kind);
  void SetTimeAudio(EEnumTypeMedia kind, double seconds);
  bool IsAudioFileEnd(EEnumTypeMedia kind);
  // "Boucle" for the sound file (any thread): a sound file played with it on follows its end with its start in
  // the same stream, so its loop points have no silence; this one and those loaded after it.
  void SetSoundLoop(bool loop);
  // The playing sound file ends at its end, loop or not (its row was deleted: nothing is left to replay).
  void EndSoundLoop();
  LRESULT MixerControlChange(EEnumTypeMedia kind, WPARAM wParam, LPARAM volume);
  CAudioMainUI* GetCaptureAudio(EEnumTypeMedia kind);
  int GetDeviceAudio();
  long SetupMixer(EEnumTypeMedia kind, unsigned int mixer);
  // Message-loop thread: `changed` runs there each time a video's sound joins its pictures, or its device fails to
  // open, on the sound thread, or is lost while it plays (what the sound entry holds then changed).
  void SetVideoSoundHandler(std::function<void()> changed);
  // Waits until the sound work asked for so far (a video's sound device opening, sources being stopped) is done,
  // at most `waitMs`; true when it is.
  bool WaitSoundWork(unsigned waitMs);

  CPeakMeterUI& GetPeakMeter() { return m_PeakMeter; }

 private:
  // Threads.
  bool OnUiThread() const;
  // Runs a task on the message-loop thread: at once when called there, else posted. A task that finds the
  // preview gone (or destroyed) does nothing; what it carries is freed with it.
  void RunOnUi(std::function<void()> task);
  // An answer computed on the message-loop thread; `otherwise` when it does not come within a few seconds.
  template <class R>
  R AskUi(std::function<R()> question, R otherwise);

  // Composition (message-loop thread).
  void AdvanceTick();
  // Whether the tick counter reached a multiple of `every` with its last advance.
  bool TickReached(int every) const;
  // Where the picture is composed: the control's largest rectangle of the output's proportions.
  RECT CompositionRect() const;
  bool SlotFrameDue(int slot) const;
  bool FrameDue() const;
  void DoInternalPaint(HDC hdc, const RECT& rect, bool publish);
  void MakeMemoryDC(HDC hdc, const RECT& r);
  void ReleaseMemoryDC();
  // `onAir`: the picture composed is published, or nothing is (not live).
  void PaintCaptureVideo(HDC dc, bool onAir);
  void PaintSlot(HDC dc, int slot, bool onAir);
  BYTE* GrabFrame(int& length, int slot);
  void FreeFrame(int slot);
  void PaintLayer(HDC dc, RECT& r);
  void PaintPrewiewInfo(HDC dc, RECT& r);
  void ComputeRectSelect(const RECT& r);
  void ComputeRectSelectPeak(const RECT& r);
  // Clears the layer's place, destroys and deletes it and clears the pointer.
  void RemoveLayer(CLayerUI*& layer);
  void init_saver(int ms);
  void close_saver();

  // Events.
  void OnButtonDown(const tagTEventUI& event);
  void OnMouseMove(const tagTEventUI& event);

  // Overlays.
  struct TextMeasure {
    int maxWidth = 0;
    int lineHeight = 0;
    int lastLength = 0;
  };
  TextMeasure MeasureText(HDC dc);
  void PaintTextBk(HDC dc, RECT& r);
  void PaintText(HDC dc, RECT& r);
  void PaintDate(HDC dc, RECT& r);
  void PaintLogo(HDC dc, RECT& r);
  void PaintImage(HDC dc, RECT& r);
  void ComputeRectSelectText(const RECT& r, int w, int h);
  void ComputeRectText(const RECT& r, int w, int h);
  void ComputeRectSelectDate(const RECT& r, int w, int h);
  void ComposeForSnapshot();
  // A still image file decoded on the calling thread (the worker that adds it), never on the message loop: null
  // when it does not decode.
  static std::shared_ptr<TImageInfo> DecodeStill(const char* path);
  // Puts a decoded still image into the slot, its picture into the image cache on the message-loop thread.
  bool InstallStill(int slot, const char* path, std::shared_ptr<TImageInfo> picture);

  // Publishing.
  bool init_mapping();
  void close_mapping();
  void Save(HDC composed);
  BYTE* SaveBitmapBuffer(HDC composed, int& length);
  bool ReadOutputPixels(HBITMAP bitmap);
  void ReleaseOutputDC();

  // Sources (message-loop thread unless said otherwise).
  int SelectedSlotNow() const { return SelectedSlot(); }
  void ClearBeforeChange(int slot, int kind);
  // Deletes a slot's source (and first the video-file sound that plays from it), leaving frame and layer.
  void DeleteSource(int slot);
  // The slot's source taken out of it, as DeleteSource does, for the caller to delete.
  UICaptureMain* TakeSource(int slot);
  void ReleaseSlot(int slot);
  // Installs a started source (any thread): `release` says how much of the old slot goes; `after` runs on the
  // message-loop thread once it is in.
  enum class Release { Slot, SourceOnly, SourceAndLayer };
  struct PendingSource;
  struct PendingReplay;
  // Puts a replay on air when its ticket still holds, once (message-loop thread); the answer, also to its thread.
  bool TakeReplay(int slot, const std::shared_ptr<PendingReplay>& next);
  // Before a slot's grab: its pending replay goes in when the pass on air has ended (message-loop thread).
  void OfferReplay(int slot);
  // A slot changed: a replay waiting for its pass's end looks at its ticket again.
  void WakeReplays();
  static std::shared_ptr<PendingSource> Pending(UICaptureMain* source);
  void InstallSource(int slot, std::shared_ptr<PendingSource> pending, Release release, std::function<void()> after);
  bool BindFilter(int device, void** filter);
  UICaptureMain* SlotSource(int slot) const { return m_pCaptureArray[slot]; }
  void DoSetVisibleSmallRect(bool visible);

  // Sound entries. m_audioLock guards the table and is held only briefly; calls that may wait on a device are made
  // under the link's `ops` lock, which the message-loop thread never takes. A source leaves its entry under
  // m_audioLock and is stopped and deleted by the sound thread.
  struct SoundLink;
  int AudioIndex(EEnumTypeMedia kind) const;
  // Takes the entry's source out (m_audioLock held) and hands it to the sound thread, which stops and deletes it.
  void DropAudio(int index);
  void RetireAudio(CAudioMainUI* audio);
  static void Retire(SoundLink& link, CAudioMainUI* audio);
  // Closes entry `index`'s mixer on the sound thread.
  void CloseAudioMixer(int index);
  void ApplyVolume(int index);
  // Puts a new, opened source into entry `index` (the old one handed to the sound thread), started when `play`,
  // then the volume and the mixer set-up (a failure there is traced only); false when it did not start. Called
  // without m_audioLock held.
  bool InstallAudio(int index, CAudioMainUI* source, bool play, const char* name);
  CAudioMainUI* OpenAudio(CAudioMainUI* audio, const std::function<long(CAudioMainUI*)>& init, const char* function,
                          const char* name);
  // The sound of a video source, initialised (its device not yet open); null when it has none that plays (traced).
  CAudioMainUI* NewVideoAudio(UICaptureMain* video, const char* function);
  // Has the sound thread open the sound's device, after which it joins `video` when that is (or becomes) the
  // video the sound entry is for. `operatorPlay`: a play the operator asked for, which tries a failed device again.
  // False when it does not (a device that failed lately, at a replay: traced, the sound deleted).
  bool JoinVideoAudio(CAudioMainUI* audio, UICaptureMain* video, bool operatorPlay, const char* function);
  // On the sound thread once the device opened or not (the link locked, m_audioLock free): true when the sound
  // went into its entry, then `play` says whether it is to play; false when it waits for its pass (kept), or is
  // no longer wanted or failed (`discard`).
  bool VideoAudioOpened(UICaptureMain* video, CAudioMainUI* audio, bool opened, bool& play, bool& discard);
  // The sound kept for a replay's pass, once that pass is on air (m_audioLock held): into the entry and started,
  // on the sound thread; or still to come from it, once open.
  void StartJoinedAudio(UICaptureMain* video);
  bool TakeJoinedAudio(UICaptureMain* video);
  // Has the video-sound handler run on the message-loop thread (any thread, the preview alive).
  void VideoSoundChanged();
  static void PostVideoSoundChanged(CPreviewUI* preview, std::weak_ptr<int> alive);
  // Message-loop thread: a video's sound whose device was lost leaves its entry (the pictures play on without it).
  void DropLostVideoAudio();
  // The video no longer wants its sound (m_audioLock held): a sound still opening is discarded when it opens.
  void ForgetVideoAudio(UICaptureMain* video);
  bool AddMediaRobotAudio(UIRobot* robot);
  int OutputAudio();
  void PlayOrPauseAudio(EEnumTypeMedia kind, bool play);
  template <class F>
  void ForKind(EEnumTypeMedia kind, F f);

  // Frames and sources of the two slots.
  BYTE* m_pFrameBuffer[2];
  int m_iFrameLength[2];
  UICaptureMain* m_pCaptureArray[2];
  // A clip just put in: the next composition that goes on air takes its first picture, whatever its rate
  // (message-loop thread).
  bool m_bFirstPictureDue[2];
  // How many times each slot's source has gone (message-loop thread): what a replay's ticket is checked against.
  unsigned m_uSlotChanges[2];
  // Each slot's replay waiting for the end of its pass (message-loop thread).
  std::shared_ptr<PendingReplay> m_pPendingReplay[2];
  // Sound entries, guarded by m_audioLock (the composition never reads them).
  CAudioMainUI* m_pCaptureAudio[MAX_AUDIO];
  // The video source whose sound plays (or is to play, once open) in the video-file entry.
  UICaptureMain* m_pAudioVideoOwner;
  // Whether that sound is to play (a play asked for before its device opened).
  bool m_bVideoAudioPlays;
  // Video sounds whose device the sound thread opens, by video; `audio` once open and waiting for its pass.
  struct VideoAudioJoin {
    UICaptureMain* video;
    CAudioMainUI* audio;
    bool opened = false;
  };
  std::vector<VideoAudioJoin> m_aVideoAudioJoins;
  std::function<void()> m_fnVideoSound;  // message-loop thread
  RECT m_rcSelect;
  int m_iSelectOffset[2];
  bool m_bSelectDragging;
  int m_iDragAnchor[2];
  HFONT m_hFontPreview;
  HPEN m_hPenFrame;
  HANDLE m_hMapFile[2];
  void* m_pBufMap[2];
  UITimerCallback<CPreviewUI>* m_pCallback;
  UITimer* m_pMyTimer;
  HBRUSH m_hBrushBlack;
  HBRUSH m_hBrushBank[2];
  int m_iColorEmptyInset;
  int m_iTick;
  int m_iTickBefore;      // the counter before its last advance
  int m_iLastCompose;     // the counter at the last composition
  int64_t m_llTickOrigin; // the clock (ms) at which the counter would have been 0
  bool m_bPaintNow;       // a framework paint asks to be shown now
  bool m_bLogoOn;
  bool m_bLogoDrawn;
  bool m_bTextDirty;
  bool m_bTextDragging;
  RECT m_rcText;
  int m_iTextOffset[2];
  bool m_bDateDragging;
  RECT m_rcDate;
  int m_iDateOffset[2];
  CLayerUI* m_pLayerDate;
  CLayerUI* m_pLayerCapture[2];
  CLayerUI* m_pLayerText;
  CLayerUI* m_pLayerLogo;
  RECT m_rcControl;
  RECT m_rcPaintLast;
  RECT m_rcComposed;
  HDC m_hMemDC;
  HBITMAP m_hMemBitmap;
  HGDIOBJ m_hOldBitmap;
  int m_iOldBkMode;
  HGDIOBJ m_hOldFont;
  COLORREF m_crOldText;
  HGDIOBJ m_hOldBrush;
  HGDIOBJ m_hOldPen;
  bool m_bImageDirty[2];
  bool m_bImageSlot[2];
  CMultiLayerUI m_Layers;
  int m_iWidthOut;
  int m_iHeightOut;
  int m_iBitsOut;
  double m_dFrameRateOut;
  int m_iOutputAudio;
  HDC m_hOutDC;
  HBITMAP m_hOutBitmap;
  HGDIOBJ m_hOutOldBitmap;
  BITMAPINFOHEADER m_OutHeader;
  BYTE* m_pOutImage;
  int m_iOutLength;
  int m_iCacheWidth;
  int m_iCacheHeight;
  int m_iCacheBits;
  BYTE* m_pSnapImage;
  int m_iSnapLength;
  float m_fVolume[MAX_AUDIO];
  bool m_bMute[MAX_AUDIO];
  CPeakMeterUI m_PeakMeter;
  bool m_bPeakEnabled;
  bool m_bPeakDragging;
  int m_iPeakOffset[2];
  RECT m_rcPeak;
  bool m_bRedraw;
  bool m_bPaintedOnce;
  int m_iDeviceVideo[2];
  int m_iAudioDevice;
  float m_fLastTime;
  float m_fInterval;
  int m_iFrames;
  float m_fFPS;

  std::recursive_mutex m_audioLock;
  // Counts the slots' changes and CancelReplays: a replay waiting for the end of its pass wakes when it moves.
  std::mutex m_replayLock;
  std::condition_variable_any m_replayWake;  // also woken by the stop of the replay's thread
  unsigned m_uReplayCancels = 0;
  bool m_bSoundLoop = false;  // guarded by m_audioLock
  // Shared with the sound thread, which may outlive the control: the mixer, the device calls' lock.
  std::shared_ptr<SoundLink> m_pSoundLink;
  SoundJobs m_SoundJobs;
  // Lives as long as the control; posted tasks hold it weakly to find out whether the control is still there.
  std::shared_ptr<int> m_pAlive;
  bool m_bDestroyed;   // DestroyPreviewUI ran: nothing is installed any more
  bool m_bAudioStopped;  // the sound entries were stopped by DestroyPreviewUI
  uint64_t m_nPublished;
};

}  // namespace SkyvaneLib
