// What the playback ticks decide: the position ticks of the audio and video files at the end of a file, and the
// slideshow's walk to the next image of its list.
#pragma once

namespace SkyvaneLib {

// What a position tick does once it has shown the position.
struct PositionTickPlan {
  bool showDuration = false;  // the total time label and the slider's maximum take the record's duration
  bool resetElapsed = false;  // the elapsed label reads 00:00:00 and the slider 0
  bool load = false;          // load the selected file again (a replay is then pending)
  bool stop = false;          // stop the file
  bool closeTimer = false;
};

// ended: the file's end was reached; ending: it is near (a loop's replay is then loaded ahead, to start where
// the file ends); replayPending: a replay was started and has not loaded yet; fileSelected: the list holds items
// and the record at its selection is a file (else, with loop on, there is nothing to replay).
PositionTickPlan PlanPositionTick(bool ended, bool ending, bool replayPending, bool loop, bool fileSelected);

// The image list as the slideshow sees it (record i stands for item i).
class SlideshowList {
 public:
  virtual ~SlideshowList() = default;
  virtual int Count() = 0;
  virtual int Selection() = 0;  // -1 for none
  virtual bool IsFolder(int index) = 0;
  // A folder's files shown when they are hidden.
  virtual void RevealFolder(int index) = 0;
  // The item selected (which loads its image); with expandFolder its folder is opened first when collapsed.
  virtual void Select(int index, bool expandFolder) = 0;
};

// One slideshow tick on a non-empty list: at most five candidates from the next item (or from `random` modulo
// count - 1 with shuffle), folders revealed and passed, the first file selected. True when the slideshow must
// stop: the end of the list with loop off, or a fifth candidate examined.
bool SlideshowStep(SlideshowList& list, bool shuffle, bool loop, int random);

}  // namespace SkyvaneLib
