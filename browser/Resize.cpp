/*
 * Refits the main viewer, the "?" button and the separator to the window on each resize. The
 * viewer keeps the top 35 pixels free for the toolbar, and the window is held to a width of at
 * least 300.
 */
#include "browser/Window1.h"

namespace tesmora {

using namespace platform;

void Window1::Event_Resized() {
  FindControl<HTMLViewer>("HTMLViewer1")->SetWidth(Width());
  FindControl<HTMLViewer>("HTMLViewer1")->SetHeight(Height() - 35);
  FindControl<PushButton>("PushButton5")->SetLeft(Width() - 35);
  FindControl<Separator>("Separator1")->SetWidth(Width());
  // Below 300 wide, for example 250, the window is set to 300 and the controls are refitted, with
  // the viewer now 10 narrower: 290.
  if (globals::Window1()->Width() < 300) {
    globals::Window1()->SetWidth(300);
    FindControl<HTMLViewer>("HTMLViewer1")->SetWidth(Width() - 10);
    FindControl<HTMLViewer>("HTMLViewer1")->SetHeight(Height() - 35);
    FindControl<PushButton>("PushButton5")->SetLeft(Width() - 35);
    FindControl<Separator>("Separator1")->SetWidth(Width());
  }
}

}  // namespace tesmora
