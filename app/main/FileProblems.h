// Why a file the operator chose is left out of a library or does not play, and the texts of the boxes that say so.
#pragma once

#include <vector>

#include "foundation/StdString.h"

namespace SkyvaneLib {

enum class FileProblem { NameNotSpelt, Missing, Denied, Damaged, NoSoundOutput };

// The reason as a box writes it ("fichier introuvable", ...).
const char* FileProblemText(FileProblem problem);

// What the file system says of a file (a Windows-1252 path) that did not open: missing, not readable, or there
// and readable, so that what it holds is at fault (damaged, or a format the studio does not read).
FileProblem ProblemOnDisk(const char* path);

// Why a file the studio could not play does not play: what the file system says, and for an audio file (`sound`)
// whose sound reads, the sound output.
FileProblem WhyNotPlayed(const char* path, bool sound);

struct LeftOutFile {
  CStdString name;
  FileProblem problem;
};

// The box of the files one action left out: the first ten named with why, the others counted; empty for none.
CStdString LeftOutText(const std::vector<LeftOutFile>& files);
// The box of a file that does not play.
CStdString NotPlayedText(const CStdString& name, FileProblem problem);

// The name a box gives a file: its path less the chosen folder, else its file name.
CStdString ShownName(const CStdString& path, const CStdString& chosenFolder);

}  // namespace SkyvaneLib
