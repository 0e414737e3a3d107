/*
 * Works out why a file failed, asking the file system first and the decoder second, and builds the
 * French message texts from the results. Nothing is kept between calls.
 */
#include "app/main/FileProblems.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "media/audio/AudioMain.h"
#include "plat/codepage.h"
#include "videolib/Decoder.h"

namespace SkyvaneLib {

namespace {

// A box stays readable: the others are counted.
constexpr size_t kNamedFiles = 10;

}  // namespace

const char* FileProblemText(FileProblem problem) {
  switch (problem) {
    case FileProblem::NameNotSpelt: return "nom de fichier non pris en charge";
    case FileProblem::Missing: return "fichier introuvable";
    case FileProblem::Denied: return "accès refusé";
    case FileProblem::NoSoundOutput: return "sortie son indisponible";
    case FileProblem::Damaged: break;
  }
  // Damaged and any value outside the listed cases share this last text.
  return "fichier endommagé ou format non pris en charge";
}

FileProblem ProblemOnDisk(const char* path) {
  // Paths arrive in Windows-1252 and are converted to UTF-8 for the POSIX calls; a null path is
  // treated as empty.
  const std::string onDisk = plat::Cp1252ToUtf8(path ? path : "");
  struct stat st {};
  // Only EACCES counts as denied; any other stat failure reads as missing.
  if (stat(onDisk.c_str(), &st) != 0) return errno == EACCES ? FileProblem::Denied : FileProblem::Missing;
  // A directory or any other non-regular entry is blamed on its content.
  if (!S_ISREG(st.st_mode)) return FileProblem::Damaged;
  // A regular file that can be read is blamed on its content; one that cannot is denied.
  return access(onDisk.c_str(), R_OK) == 0 ? FileProblem::Damaged : FileProblem::Denied;
}

FileProblem WhyNotPlayed(const char* path, bool sound) {
  const FileProblem problem = ProblemOnDisk(path);
  // Only a file that looks damaged and has sound goes on to the decoder; any other answer from the
  // disk stands.
  if (problem != FileProblem::Damaged || !sound) return problem;
  // The file's sound reads: only its way out is left.
  MireluneLib::Decoder decoder(plat::Cp1252ToUtf8(path).c_str());
  const bool reads = MireluneLib::isOk(decoder.open()) && decoder.isAudioPresent() &&
                     IsPlayableSound(static_cast<long>(decoder.getAudioSampleRate()),
                                     static_cast<long>(decoder.getAudioChannelNumber()));
  decoder.close();
  // If the decoder opens the file and finds audio whose rate and channel count IsPlayableSound
  // accepts, the file itself is cleared and the sound output is blamed.
  return reads ? FileProblem::NoSoundOutput : FileProblem::Damaged;
}

CStdString LeftOutText(const std::vector<LeftOutFile>& files) {
  CStdString text;
  if (files.empty()) return text;
  if (files.size() == 1) {
    text = "Ce fichier n'a pas été ajouté :";
  } else {
    text.Format("Ces %d fichiers n'ont pas été ajoutés :", static_cast<int>(files.size()));
  }
  // Example: 13 files give "Ces 13 fichiers", ten named lines and "... et 3 autres."; 11 files
  // give "... et 1 autre.".
  for (size_t i = 0; i < files.size() && i < kNamedFiles; i++) {
    text += "\n";
    text += files[i].name + " (" + FileProblemText(files[i].problem) + ")";
  }
  if (files.size() > kNamedFiles) {
    const int others = static_cast<int>(files.size() - kNamedFiles);
    CStdString rest;
    rest.Format(others == 1 ? "\n... et %d autre." : "\n... et %d autres.", others);
    text += rest;
  }
  return text;
}

CStdString NotPlayedText(const CStdString& name, FileProblem problem) {
  return CStdString("Impossible de lire ce fichier :\n") + name + " (" + FileProblemText(problem) + ").";
}

CStdString ShownName(const CStdString& path, const CStdString& chosenFolder) {
  std::string folder = chosenFolder.GetData();
  // The trailing slash stops a folder /a/clips from matching /a/clipsX/b.avi.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string whole = path.GetData();
  // The folder must be longer than a lone slash and shorter than the path. Example:
  // /a/clips/x/b.avi under /a/clips gives x/b.avi; otherwise the name after the last slash, b.avi,
  // is shown.
  if (folder.size() > 1 && whole.size() > folder.size() && whole.compare(0, folder.size(), folder) == 0)
    return CStdString(whole.substr(folder.size()).c_str());
  const size_t slash = whole.rfind('/');
  return CStdString(slash == std::string::npos ? whole.c_str() : whole.substr(slash + 1).c_str());
}

}  // namespace SkyvaneLib
