// Program entry: the application object, the main window, the message loop; exit code 0, also
// after an error escaping start-up or the loop (shown in the error box).
#include "app/unit1.h"
#include "platform/application.h"
#include "platform/float_to_str.h"
#include "platform/messages.h"
#include "platform/qt/qt_backend.h"

int main(int argc, char* argv[]) {
  TQtBackend backend(argc, argv);
  try {
    Application->Initialize();
    Application->SetTitle(ApplicationTitleFromPath(argc > 0 ? argv[0] : ""));
    SetDecimalSeparatorFromLocale();
    Application->CreateForm(frmMain);
    Application->Run();
  } catch (...) {
    Application->HandleException(Application);
  }
  return 0;
}
