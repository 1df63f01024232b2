// The process entry of the real program: the GTK backend, then the program.
#include <iostream>

#include "app/App.h"
#include "platform/gtk/GtkBackend.h"

int main(int argc, char** argv) {
  std::unique_ptr<platform::Backend> backend;
  try {
    backend = platform::gtk::MakeBackend(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "tesmora: " << e.what() << std::endl;
    return 1;
  }
  platform::SetBackend(backend.get());
  int rc = tesmora::main();
  platform::SetBackend(nullptr);
  return rc;
}
