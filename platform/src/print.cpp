// The one printer: a PDF file written through cairo, A4 at 300 dots per inch. A printer DC is a memory DC over
// the current page; at EndPage the page's drawn pixels become an image of the PDF page and the texts drawn on
// it become PDF text. The document is written to a temporary file beside the chosen one and renamed over it
// only when it ends well.
#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gdi_internal.h"
#include "plat/codepage.h"
#include "plat/kernel.h"
#include "plat/print.h"

namespace plat {
DWORD ErrnoToError(int err);  // kernel_system.cpp
}  // namespace plat

namespace plat::gdi {
namespace {

// 2480 by 3508 pixels is 210 by 297 mm at 300 dots per inch; each pixel becomes 0.24 points in the
// PDF.
constexpr int kPageWidth = 2480, kPageHeight = 3508;  // pixels
constexpr int kPageWidthMm = 210, kPageHeightMm = 297;
constexpr int kDpi = 300;
constexpr double kPointsPerPixel = 72.0 / kDpi;
constexpr double kA4WidthPt = 595.2756, kA4HeightPt = 841.8898;

struct CairoSurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceFree>;
using ContextPtr = std::unique_ptr<cairo_t, CairoFree>;

// A text drawn on the current page: its position and ascent in page pixels, plus the colour and
// font traits in effect when it was drawn.
struct PageText {
  double x, baseline, ascent;
  std::string utf8, face;
  bool bold, italic;
  COLORREF colour;
};

}  // namespace

// One document for one printer DC. It holds the chosen path, the page bitmap the DC draws on, the
// open temporary file cairo writes into, and the texts of the page in progress.
struct PrintJob {
  std::string path;  // file-system name of the PDF
  std::shared_ptr<Bitmap> page;
  std::string tempPath;
  int fd = -1;
  bool writeFailed = false;
  int writeErrno = 0;  // of the write that failed
  bool discarding = false;  // an abort: cairo's last bytes go nowhere
  SurfacePtr pdf;
  bool inPage = false;
  std::vector<PageText> texts;

  ~PrintJob() { Drop(); }

  // A document is under way from StartDocA until EndDoc, AbortDoc or a failure drops it.
  bool Started() const { return pdf != nullptr; }

  // Forgets the document and its temporary file.
  void Drop() {
    // Set only while the surface is released, so the bytes cairo flushes at that moment are
    // ignored. It is cleared afterwards so a later document writes normally.
    discarding = true;
    pdf.reset();
    if (fd >= 0) close(fd);
    fd = -1;
    // Removes the temporary file; the chosen file is never touched here.
    if (!tempPath.empty()) unlink(tempPath.c_str());
    tempPath.clear();
    inPage = false;
    texts.clear();
    discarding = false;
    writeFailed = false;
    writeErrno = 0;
  }
};

namespace {

// cairo's output callback. It writes every byte, looping over partial writes and retrying after
// EINTR. A write of zero bytes is recorded as ENOSPC, and any failure is kept in the job for
// SetJobError and reported to cairo as a write error.
cairo_status_t WriteToJob(void* closure, const unsigned char* data, unsigned int length) {
  auto* job = static_cast<PrintJob*>(closure);
  if (job->discarding) return CAIRO_STATUS_SUCCESS;
  while (length > 0) {
    const ssize_t n = write(job->fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      job->writeFailed = true;
      job->writeErrno = n < 0 ? errno : ENOSPC;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += n;
    length -= static_cast<unsigned>(n);
  }
  return CAIRO_STATUS_SUCCESS;
}

// The document is sound only if no write has failed and cairo's surface reports no error.
bool SurfaceOk(const PrintJob& job) {
  return !job.writeFailed && cairo_surface_status(job.pdf.get()) == CAIRO_STATUS_SUCCESS;
}

// Why the document failed: the file's write, or cairo's own trouble (its memory, mostly).
void SetJobError(const PrintJob& job) {
  SetLastError(job.writeFailed ? plat::ErrnoToError(job.writeErrno) : ERROR_NOT_ENOUGH_MEMORY);
}

PrintJob* JobOf(HDC h) {
  Dc* dc = GetDc(h);
  return dc ? dc->printJob.get() : nullptr;
}

// The drawn part of the page: the box of its pixels that are not white; false when there are none.
bool InkBox(const Bitmap& page, RECT& box) {
  const Canvas c = page.View();
  box = RECT{c.width, c.height, 0, 0};
  for (int y = 0; y < c.height; ++y) {
    const uint32_t* row = c.Row32(y);
    int x = 0;
    while (x < c.width && (row[x] & 0xFFFFFFu) == 0xFFFFFFu) ++x;
    // A row with no ink leaves the box alone. For an inked row, r is found from the end and is one
    // past the last non-white pixel, and bottom moves below the latest inked row. Example: ink at
    // x 10 to 19 in rows 5 and 8 gives {10,5,20,9}.
    if (x == c.width) continue;
    int r = c.width;
    while ((row[r - 1] & 0xFFFFFFu) == 0xFFFFFFu) --r;
    box.left = std::min<LONG>(box.left, x);
    box.right = std::max<LONG>(box.right, r);
    box.top = std::min<LONG>(box.top, y);
    box.bottom = y + 1;
  }
  return box.right > box.left;
}

// Only the inked box goes into the PDF. The image surface views the page's own memory from the
// box's corner using the page's row pitch, and nearest filtering keeps pixels sharp when scaled. A
// blank page adds no image.
void PaintImage(cairo_t* cr, const Bitmap& page) {
  RECT box;
  if (!InkBox(page, box)) return;
  const Canvas c = page.View();
  // RGB24 ignores the top byte, matching InkBox, which looks only at the low 24 bits.
  SurfacePtr image(cairo_image_surface_create_for_data(c.Row(box.top) + box.left * 4, CAIRO_FORMAT_RGB24,
                                                       box.right - box.left, box.bottom - box.top,
                                                       static_cast<int>(c.pitch)));
  cairo_set_source_surface(cr, image.get(), box.left, box.top);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
}

// Texts are drawn over the page image, in the order they were drawn.
void PaintTexts(cairo_t* cr, const std::vector<PageText>& texts) {
  for (const PageText& t : texts) {
    cairo_select_font_face(cr, t.face.c_str(), t.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           t.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    // Sized so that its ascent is the one the layer measured for the DC's font.
    cairo_set_font_size(cr, 1.0);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // Example: for a face whose ascent at size 1 is 0.9 and a measured ascent of 27 pixels, the
    // size is 30 pixels. A face that reports no ascent uses the ascent itself as the size.
    cairo_set_font_size(cr, fe.ascent > 0 ? t.ascent / fe.ascent : t.ascent);
    // A COLORREF holds red in its low byte, then green, then blue.
    cairo_set_source_rgb(cr, (t.colour & 0xFF) / 255.0, ((t.colour >> 8) & 0xFF) / 255.0,
                         ((t.colour >> 16) & 0xFF) / 255.0);
    cairo_move_to(cr, t.x, t.baseline);
    cairo_show_text(cr, t.utf8.c_str());
  }
}

void WhitePage(Bitmap& page) {
  // Every byte set to 0xFF makes the page white.
  std::memset(page.bits, 0xFF, static_cast<size_t>(page.stride) * page.height);
}

// Flushes written bytes and the folder entry, so a renamed file survives a crash.
bool SyncFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // "report.pdf" gives ".", "/report.pdf" gives "/", and "/x/y/report.pdf" gives "/x/y".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (d < 0) return false;
  const bool ok = fsync(d) == 0;
  close(d);
  return ok;
}

}  // namespace

void ReleasePrintLibraries() { cairo_debug_reset_static_data(); }

int PrinterDeviceCaps(int index) {
  switch (index) {
    case HORZRES: return kPageWidth;
    case VERTRES: return kPageHeight;
    case HORZSIZE: return kPageWidthMm;
    case VERTSIZE: return kPageHeightMm;
    case LOGPIXELSX:
    case LOGPIXELSY: return kDpi;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP;
    case TECHNOLOGY: return 2;  // raster printer
    // Any index not listed gives 0.
    default: return 0;
  }
}

// Stores the text for EndPage to draw as PDF text. Nothing is kept outside a page or for an empty
// run. Code points go to UTF-16, then to UTF-8.
void PrintText(PrintJob& job, int x, int top, const char32_t* text, int count, const Font* font, int ascent,
               COLORREF colour) {
  if (!job.inPage || count <= 0) return;
  PageText t;
  t.x = x;
  t.baseline = top + ascent;
  t.ascent = ascent;
  std::u16string units;
  for (int i = 0; i < count; ++i) {
    const char32_t cp = text[i];
    if (cp < 0x10000) {
      units.push_back(static_cast<char16_t>(cp));
    } else {
      // Code points above 0xFFFF become surrogate pairs: 0x1F600 gives 0xD83D, then 0xDE00.
      units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  t.utf8 = plat::Utf16ToUtf8(units);
  t.face = font && font->lf.lfFaceName[0] ? plat::Cp1252ToUtf8(font->lf.lfFaceName) : "sans-serif";
  // A weight of FW_SEMIBOLD or more is bold. With no font, plain sans-serif is used.
  t.bold = font && font->lf.lfWeight >= FW_SEMIBOLD;
  t.italic = font && font->lf.lfItalic;
  t.colour = colour;
  job.texts.push_back(std::move(t));
}

}  // namespace plat::gdi

using namespace plat::gdi;

namespace plat {
// print_dialog.cpp: the save dialog the default chooser shows.
bool ChoosePdfFile(HWND owner, std::string& path);
}  // namespace plat

namespace {

std::mutex& ChooserMutex() {
  static std::mutex m;
  return m;
}

// An empty chooser means the built-in save dialog is shown.
plat::PrintFileChooser& Chooser() {
  static plat::PrintFileChooser chooser;
  return chooser;
}

}  // namespace

// Replaces the chooser under its mutex. PrintDlgA copies the chooser out, so it runs without
// holding the lock.
void plat::SetPrintFileChooser(PrintFileChooser chooser) {
  std::lock_guard<std::mutex> lock(ChooserMutex());
  Chooser() = std::move(chooser);
}

BOOL PrintDlgA(LPPRINTDLGA dialog) {
  if (!dialog || dialog->lStructSize != sizeof(PRINTDLGA)) return FALSE;
  plat::PrintFileChooser chooser;
  {
    std::lock_guard<std::mutex> lock(ChooserMutex());
    chooser = Chooser();
  }
  if (dialog->Flags & PD_RETURNDEFAULT) {
    // The DC gets a job with no path, so StartDocA refuses to print on it.
    dialog->hDC = dialog->Flags & PD_RETURNDC ? CreatePrinterDc(std::make_shared<PrintJob>(), nullptr) : nullptr;
    return TRUE;
  }
  std::string path;
  const bool chosen = chooser ? chooser(dialog->hwndOwner, path) : plat::ChoosePdfFile(dialog->hwndOwner, path);
  if (!chosen || path.empty()) return FALSE;
  // ".pdf" is added unless the name already ends with it in any letter case: "report" becomes
  // "report.pdf", while "report.PDF" stays as it is.
  if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".pdf") != 0) path += ".pdf";
  dialog->hDC = nullptr;
  if (dialog->Flags & PD_RETURNDC) {
    // The sheet's pixels (35 MB) come with the document: the dialog stays quick on the windows' thread.
    auto job = std::make_shared<PrintJob>();
    job->path = path;
    dialog->hDC = CreatePrinterDc(job, nullptr);
  }
  return TRUE;
}

// Needs a DC with a print job, a path and no document under way. It allocates and binds the page
// once, creates the temporary file beside the target, and opens a cairo PDF stream that writes
// into it.
int StartDocA(HDC dc, const DOCINFOA* document) {
  Dc* printer = GetDc(dc);
  PrintJob* job = printer ? printer->printJob.get() : nullptr;
  if (!job || job->Started() || job->path.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (!job->page) {
    job->page = NewBitmap(kPageWidth, kPageHeight, 32, false);
    if (!job->page) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return SP_ERROR;
    }
    WhitePage(*job->page);
    // Binding the page to the DC's state makes every drawing on the DC land on the page.
    printer->st.bitmap = job->page;
  }
  // mkstemp replaces the six X with a unique name and creates the file. The temporary file sits in
  // the target's folder, so the final rename stays within one file system.
  job->tempPath = job->path + ".XXXXXX";
  job->fd = mkstemp(job->tempPath.data());
  if (job->fd < 0) {
    SetLastError(plat::ErrnoToError(errno));
    job->tempPath.clear();
    return SP_ERROR;
  }
  // mkstemp creates the file readable by its owner only, so the finished PDF is given ordinary
  // read permissions.
  fchmod(job->fd, 0644);
  job->pdf.reset(cairo_pdf_surface_create_for_stream(WriteToJob, job, kA4WidthPt, kA4HeightPt));
  if (document && document->lpszDocName)
    cairo_pdf_surface_set_metadata(job->pdf.get(), CAIRO_PDF_METADATA_TITLE,
                                   plat::Cp1252ToUtf8(document->lpszDocName).c_str());
  // On failure, Drop removes the temporary file and leaves the DC ready for another StartDocA.
  if (!SurfaceOk(*job)) {
    SetJobError(*job);
    job->Drop();
    return SP_ERROR;
  }
  return 1;
}

int StartPage(HDC dc) {
  PrintJob* job = JobOf(dc);
  if (!job || !job->Started() || job->inPage) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // Each page starts white, with no texts.
  WhitePage(*job->page);
  job->texts.clear();
  job->inPage = true;
  return 1;
}

int EndPage(HDC dc) {
  PrintJob* job = JobOf(dc);
  if (!job || !job->inPage) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // The page counts as ended even when writing it fails.
  job->inPage = false;
  ContextPtr cr(cairo_create(job->pdf.get()));
  // Drawing happens in page pixels, and the scale maps each 300 dpi pixel to 0.24 points.
  cairo_scale(cr.get(), kPointsPerPixel, kPointsPerPixel);
  PaintImage(cr.get(), *job->page);
  PaintTexts(cr.get(), job->texts);
  cairo_show_page(cr.get());
  job->texts.clear();
  if (SurfaceOk(*job) && cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS) return 1;
  SetJobError(*job);
  // The document is not dropped here; EndDoc or AbortDoc decides its fate.
  return SP_ERROR;
}

// Misuse drops the document. Otherwise EndDoc finishes the PDF, syncs and closes the temporary
// file, and renames it over the chosen path. Any failure removes the temporary file and returns
// SP_ERROR.
int EndDoc(HDC dc) {
  PrintJob* job = JobOf(dc);
  if (!job || !job->Started() || job->inPage) {
    if (job) job->Drop();
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // Finishing pushes cairo's last bytes through WriteToJob, so write errors can first appear here.
  cairo_surface_finish(job->pdf.get());
  bool ok = SurfaceOk(*job);
  if (!ok) SetJobError(*job);
  job->pdf.reset();
  // The first step that fails gives the reason.
  auto step = [&ok](bool done) {
    if (ok && !done) SetLastError(plat::ErrnoToError(errno));
    ok = ok && done;
  };
  if (ok) step(fsync(job->fd) == 0);
  // The file is always closed. Its error is reported only when nothing failed before it.
  step(close(job->fd) == 0);
  job->fd = -1;
  if (ok) step(rename(job->tempPath.c_str(), job->path.c_str()) == 0);
  if (!ok) {
    job->Drop();
    return SP_ERROR;
  }
  // Cleared so that a later Drop, run by the destructor, has no temporary file left to remove.
  job->tempPath.clear();
  // Its result is ignored, because the document is already in place.
  SyncFolderOf(job->path);
  return 1;
}

// Drops any document and its temporary file, leaving the chosen file as it was.
int AbortDoc(HDC dc) {
  PrintJob* job = JobOf(dc);
  if (!job) return SP_ERROR;
  job->Drop();
  return 1;
}
