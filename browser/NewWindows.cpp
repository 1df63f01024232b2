/*
 * Handlers that tie the viewers, the text field and the "?" button together. HTMLViewer1's
 * new-window requests go to HTMLViewer2, whose loads are passed to ShowURL. The button loads
 * AboutPrefix followed by TextField1's text.
 */
#include "browser/SiteConstants.h"
#include "browser/Window1.h"
#include "platform/Runtime.h"

namespace tesmora {

using namespace platform;

std::shared_ptr<HTMLViewer> Window1::HTMLViewer1_NewWindow(HTMLViewer& me) {
  return Self(me).FindControl<HTMLViewer>("HTMLViewer2");
}

bool Window1::HTMLViewer2_CancelLoad(HTMLViewer&, String url) {
  ShowURL(url);
  return true;
}

void Window1::HTMLViewer1_DocumentComplete(HTMLViewer& me, String) {
  // Each finished document makes HTMLViewer1 refresh itself.
  Self(me).FindControl<HTMLViewer>("HTMLViewer1")->Refresh(true);
}

void Window1::PushButton5_Action(PushButton& me) {
  auto viewer = Self(me).FindControl<HTMLViewer>("HTMLViewer1");
  auto field = Self(me).FindControl<TextField>("TextField1");
  viewer->LoadURL(site::AboutPrefix() + field->Text());
}

}  // namespace tesmora
