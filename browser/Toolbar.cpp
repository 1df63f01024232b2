#include "browser/Pictures.h"
#include "browser/Window1.h"

namespace tesmora {

using namespace platform;

namespace {

// Self raises NilObjectException when the well has no parent window.
HTMLViewer& MainViewer(ImageWell& me) { return *Window1::Self(me).FindControl<HTMLViewer>("HTMLViewer1"); }

}  // namespace

bool Window1::buttonback_MouseDown(ImageWell& me, int32_t, int32_t) {
  me.SetImage(NavBackButtonPushed2());
  return true;
}

void Window1::buttonback_MouseUp(ImageWell& me, int32_t, int32_t) {
  me.SetImage(NavBackButton());
  GoBackMBS(MainViewer(me));
}

bool Window1::buttonfront_MouseDown(ImageWell& me, int32_t, int32_t) {
  me.SetImage(NavForwardButtonPushed2());
  return true;
}

void Window1::buttonfront_MouseUp(ImageWell& me, int32_t, int32_t) {
  me.SetImage(NavForwardButton2());
  GoForwardMBS(MainViewer(me));
}

bool Window1::buttonhome_MouseDown(ImageWell& me, int32_t, int32_t) {
  me.SetImage(ToolbarHomepageButtonPushed());
  return true;
}

void Window1::buttonhome_MouseUp(ImageWell& me, int32_t, int32_t) {
  me.SetImage(ToolbarHomepageButton());
  HTMLViewer& viewer = MainViewer(me);
  // Home reloads from TextField1's current text, which Event_Open set to the site name.
  viewer.LoadURL("http://" + Self(me).FindControl<TextField>("TextField1")->Text());
}

}  // namespace tesmora
