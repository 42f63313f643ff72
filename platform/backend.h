// What the window classes ask of a window system. The classes keep every property themselves
// and tell their peer when one changes; a backend (Qt, or the headless one of the tests and the
// batch front end) turns that into windows, menus, surfaces, dialogs and boxes.
#pragma once

#include <memory>
#include <optional>
#include <string>

class TForm;
class TImage;
class TMenuItem;

enum class TBoxKind { Message, Error };
enum class TFileDialogKind { Open, Save };

struct TFileDialogRequest {
  TFileDialogKind kind;
  std::string filter;     // "description|patterns|..." as set on the dialog; empty for none
  std::string file_name;  // the name the dialog opens with: the one confirmed last time
};

struct TExtent {
  int width;
  int height;
};

// The window system's side of one form.
class TFormPeer {
 public:
  virtual ~TFormPeer() = default;
  // Position, client size, caption, colour or font changed.
  virtual void FormChanged() = 0;
  // The menu was attached, or items were added to it.
  virtual void MenuStructureChanged() = 0;
  // Caption or Enabled of one item changed.
  virtual void MenuItemChanged(const TMenuItem& item) = 0;
  // A surface was created on the form; later surfaces lie above earlier ones.
  virtual void ImageAdded(TImage& image) = 0;
  // Bounds, visibility or picture of a surface changed; repaint when convenient.
  virtual void ImageChanged(TImage& image) = 0;
  // Repaint the surface at once.
  virtual void ImageRefresh(TImage& image) = 0;
  virtual void Show() = 0;
  // Outer size minus client size: frame, title and menu bar.
  virtual TExtent NonClientExtent() const = 0;
};

class TBackend {
 public:
  virtual ~TBackend() = default;
  virtual std::unique_ptr<TFormPeer> CreateFormPeer(TForm& form) = 0;
  // A modal file dialog; the confirmed full path, or nothing when cancelled.
  virtual std::optional<std::string> ExecuteFileDialog(const TFileDialogRequest& request) = 0;
  // A modal box with one OK button: no icon for a message, the stop icon for an error.
  virtual void ShowBox(TBoxKind kind, const std::string& title, const std::string& text) = 0;
  // Runs the message loop until the main form is closed.
  virtual void RunMessageLoop(TForm& main_form) = 0;
};

// The backend in use: the one installed last, or a built-in headless one.
TBackend& CurrentBackend();
// Installs `backend` (not owned); null goes back to the built-in headless one.
void SetCurrentBackend(TBackend* backend);
