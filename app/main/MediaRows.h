// How a media file reads in the lists of the image, video and audio pages: its logo and format index from its
// extension, its description, its size text, and the short label of a folder.
#pragma once

#include "appcontrols/browser/FindFile.h"
#include "foundation/StdString.h"

// "%.02f %s" with the size in the largest unit ("o", "Ko", "Mo", "Go", "To") in which it is at least 1.
SkyvaneLib::CStdString SizeText(double bytes);
// The logo file and format index of a file of a kind (5 image, 6 video, 11 audio) by its extension (exact,
// lower case); the generic logo and -1 for any other.
void MediaLogo(int kind, const char* extension, SkyvaneLib::CStdString& logo, int& format);
// The second text of a file row.
SkyvaneLib::CStdString MediaDescription(int kind, const SkyvaneLib::Metadata& metadata);
// A folder's label in a list: its start up to the chosen path's first "/" at or after position 5, then "/[...]",
// then its part after the chosen path's last "/" ("/home/me/Videos" and "/home/me/Videos/Holiday" give
// "/home/[...]/Videos/Holiday").
SkyvaneLib::CStdString ShortFolderLabel(const SkyvaneLib::CStdString& folder, const SkyvaneLib::CStdString& chosen);
