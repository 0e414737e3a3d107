/*
 * Makes and frees the MIT-SHM image of a ShmImage. Make creates an XImage with no pixel buffer,
 * gives it a new owner-only System V segment, attaches that segment both here and in the server,
 * and marks it for removal. Release undoes these steps in reverse order. Make calls Release first,
 * so an image can be remade at a new size.
 */
#include "backend/x11_shm.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace plat {

bool ShmImage::Make(Display* dpy, Visual* visual, int depth, int width, int height) {
  Release(dpy);
  XImage* img = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &info,
                                static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!img) return false;
  info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * img->height, IPC_CREAT | 0600);
  if (info.shmid < 0) {
    XDestroyImage(img);
    return false;
  }
  info.shmaddr = img->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  info.readOnly = False;
  const bool attached = info.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(dpy, &info);
  // The attach request must reach the server before IPC_RMID removes the segment's id, since the
  // server finds the segment by that id.
  XSync(dpy, False);
  shmctl(info.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info.shmaddr);
    img->data = nullptr;
    XDestroyImage(img);
    info = XShmSegmentInfo{};
    return false;
  }
  image = img;
  return true;
}

void ShmImage::Release(Display* dpy) {
  if (!image) return;
  // The server detaches and syncs before the local shmdt, so the server has stopped using the
  // memory when it is unmapped here.
  XShmDetach(dpy, &info);
  XSync(dpy, False);
  // The pixels belong to the segment, not the heap, so XDestroyImage must not free them.
  image->data = nullptr;
  XDestroyImage(image);
  shmdt(info.shmaddr);
  image = nullptr;
  info = XShmSegmentInfo{};
}

}  // namespace plat
