// The player of the program's busy and progress animations. The skins host it by the Flash player's class id
// {D27CDB6E-AE6D-11CF-96B8-444553540000} or program id "ShockwaveFlash.ShockwaveFlash"; the layer answers both
// with its own busy indicator: a windowless control that draws a spinner in square bounds and a sweeping bar in
// wide ones, takes the player calls below without effect and plays no movie.
#pragma once

#include "plat/ole.h"

extern const CLSID CLSID_ShockwaveFlash;
extern const IID IID_IShockwaveFlash;
#define PROGID_ShockwaveFlash u"ShockwaveFlash.ShockwaveFlash"

// The player calls the program makes, and only those.
struct IShockwaveFlash : IUnknown {
  virtual HRESULT put_WMode(BSTR pVal) = 0;
  virtual HRESULT put_Movie(BSTR pVal) = 0;
  virtual HRESULT DisableLocalSecurity() = 0;
  virtual HRESULT put_AllowScriptAccess(BSTR pVal) = 0;
  // The answer is always empty (a null BSTR).
  virtual HRESULT CallFunction(BSTR request, BSTR* response) = 0;

 protected:
  ~IShockwaveFlash() = default;
};

namespace plat {

// The busy indicator's timing: it repaints every kBusyTickMs while it is drawn, and stops ticking once it has
// not been drawn for kBusyIdleMs (a hidden animation costs nothing); its next drawing starts it again.
constexpr unsigned kBusyTickMs = 50;
constexpr unsigned kBusyIdleMs = 1000;

}  // namespace plat
