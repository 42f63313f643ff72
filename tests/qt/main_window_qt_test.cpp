// The real Qt window (run with QT_QPA_PLATFORM=offscreen): the menu bar and its enabled states,
// a modal file dialog filled from a timer, the surfaces, the boxes, and the dialog's filter.
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#include "app/app_harness.h"
#include "app/unit1.h"
#include "imaging/working_images.h"
#include "platform/application.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_file_dialog.h"
#include "platform/qt/qt_surface.h"
#include "platform/qt/qt_window.h"

// Failure messages show Qt's values readably (the printer finds these next to the types).
void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
// Colours print by their name, so a mismatch reads like #00c80a for QColor(0, 200, 10).
void PrintTo(const QColor& color, std::ostream* out) {
  *out << color.name().toStdString();
}
void PrintTo(const QPoint& point, std::ostream* out) {
  *out << point.x() << ", " << point.y();
}
void PrintTo(const QSize& size, std::ostream* out) {
  *out << size.width() << " x " << size.height();
}
// Size comes before position, so 40 x 30 at 0, 0 is a surface at the origin.
void PrintTo(const QRect& rect, std::ostream* out) {
  *out << rect.width() << " x " << rect.height() << " at " << rect.x() << ", " << rect.y();
}

namespace {

using app_test::Bmp24;
using app_test::TBgr;

// Ignores row and column, so every pixel of the picture is the same mid grey.
TBgr Grey(std::int32_t, std::int32_t) {
  return {128, 128, 128};
}

// The offscreen platform with one screen of a known size, away from the origin, so that a
// picture can be larger than the screen without being large.
const QRect kScreen(40, 30, 960, 720);

// One backend serves the whole suite, while each test gets a freshly created main form and its own
// empty temporary folder, removed again when the test ends.
class QtWindowTest : public ::testing::Test {
 protected:
  // Writes a JSON screen description for the offscreen platform, then starts the backend with
  // "-platform offscreen:configfile=…" so the tests see exactly one screen, kScreen.
  static void SetUpTestSuite() {
    // The process id in the name keeps test processes running at the same time from sharing one
    // config file.
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() /
        ("mosaiclab-qt-screen-" + std::to_string(::getpid()) + ".json");
    // With dpr 1, logical and device pixels agree, so geometry checks compare plain pixel counts.
    std::ofstream(config) << "{\"screens\": [{\"name\": \"test\", \"x\": " << kScreen.x()
                          << ", \"y\": " << kScreen.y() << ", \"width\": " << kScreen.width()
                          << ", \"height\": " << kScreen.height()
                          << ", \"logicalDpi\": 96, \"dpr\": 1}]}";
    // These are static because Qt's application object keeps argc and argv, which must stay valid
    // for its whole lifetime, after this function returns.
    static std::string platform = "offscreen:configfile=" + config.string();
    static int argc = 3;
    static char name[] = "mosaiclab", option[] = "-platform";
    // The list ends with a null pointer after its three entries, as C argument vectors do.
    static char* argv[] = {name, option, platform.data(), nullptr};
    static TQtBackend* backend = new TQtBackend(argc, argv);  // lives as long as the process
    (void)backend;
    std::filesystem::remove(config);  // read as the platform started
  }

  QtWindowTest() {
    // Clears the global image state a previous test may have left, so each form starts with only
    // File enabled.
    ReleaseWorkingImages();
    BuffersAllocated = false;
    ImageWidth = ImageHeight = 0;
    // The result and error boxes take this title, and the box tests compare it with "mosaiclab".
    Application->SetTitle("mosaiclab");
    dir_ = std::filesystem::temp_directory_path() /
           ("mosaiclab-qt-" + std::to_string(QCoreApplication::applicationPid()));
    // Removing first means files left by an interrupted run cannot appear in the folder listing
    // the dialog test checks.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // CreateForm sets frmMain, and WindowOf then finds the Qt window behind it, which the tests
    // use for geometry and menus.
    Application->CreateForm(frmMain);
    window_ = TQtBackend::WindowOf(*frmMain);
  }
  // Forms are destroyed before the images are released, and frmMain is cleared so no later code
  // sees a destroyed form.
  ~QtWindowTest() override {
    Application->DestroyForms();
    frmMain = nullptr;
    ReleaseWorkingImages();
    BuffersAllocated = false;
    std::filesystem::remove_all(dir_);
  }

  // Returns the full path inside dir_. An existing file of the same name is overwritten, so a loop
  // may reuse "p.bmp".
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // The entries of the real menu bar, left to right.
  QList<QAction*> BarActions() const { return window_->menuBar()->actions(); }

  // Matches the top entry and the command by exact text and returns nullptr when either is
  // missing.
  QAction* Command(const QString& entry, const QString& command) const {
    for (QAction* top : BarActions())
      if (top->text() == entry && top->menu() != nullptr)
        for (QAction* action : top->menu()->actions())
          if (action->text() == command) return action;
    return nullptr;
  }

  // Once a modal widget is shown (polled from the event loop), runs `act` on it.
  static void WhenModal(std::function<void(QWidget*)> act) {
    // Polls every 10 ms from the event loop. The timer deletes itself through deleteLater once a
    // modal widget appears or after 20 seconds.
    auto* timer = new QTimer;
    const auto start = std::chrono::steady_clock::now();
    // `act` is captured by value because the timer outlives this call, which returns before the
    // modal widget exists.
    QObject::connect(timer, &QTimer::timeout, [timer, act, start] {
      // The timer fires from the event loop that runs while the triggered command's modal widget
      // is open. trigger() returns only after `act` has closed that widget.
      if (QWidget* modal = QApplication::activeModalWidget()) {
        timer->stop();
        timer->deleteLater();
        // The timer stops before `act` runs, so `act` may itself open another modal widget or
        // start a second WhenModal without this one firing again.
        act(modal);
      } else if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << "no modal widget appeared";
      }
    });
    timer->start(10);
  }

  // Types a name into the dialog's file-name field. Typing with the focus there deselects the
  // name the dialog opened with; without a focused window the test deselects it itself.
  static void TypeFileName(QFileDialog& dialog, const std::string& path) {
    for (auto* view : dialog.findChildren<QAbstractItemView*>())
      view->clearSelection();
    // Finds the non-native dialog's line edit by object name. If the dialog has no such child, the
    // assertion ends the callback.
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(path));
  }

  // Chooses "Load File" on the real menu and types `path` into the real file dialog.
  void LoadThroughDialog(const std::string& path) {
    // Set inside the callback, so after trigger() returns it shows whether a file dialog appeared
    // at all.
    bool filled = false;
    WhenModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      TypeFileName(*dialog, path);
      static_cast<QDialog*>(dialog)->accept();  // as the Open button does
      filled = true;
    });
    // Runs the dialog and the load before returning, so the check below and the caller's checks
    // see the loaded state.
    Command("File", "Load File")->trigger();
    EXPECT_TRUE(filled);
  }

  // What a message box showed; buttons is the number of buttons it had.
  struct TBoxSeen {
    QString title, text;
    QMessageBox::Icon icon;
    qsizetype buttons;
  };
  // Triggers `action` and closes the box it shows with its OK button.
  TBoxSeen TriggerAndCloseBox(QAction* action) {
    // Value-initialised, so if no box appears, the caller sees an empty title and text and zero
    // buttons.
    TBoxSeen seen{};
    WhenModal([&seen](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      // Read before clicking OK, since the box no longer shows its contents once closed.
      seen = {box->windowTitle(), box->text(), box->icon(), box->buttons().size()};
      box->button(QMessageBox::Ok)->click();
    });
    action->trigger();
    return seen;
  }

  std::filesystem::path dir_;
  TQtWindow* window_ = nullptr;
};

TEST_F(QtWindowTest, RealWindowWithTheMenuBarAndOnlyFileEnabled) {
  ASSERT_NE(window_, nullptr);
  EXPECT_TRUE(window_->isWindow());
  const QStringList captions = {"File",  "Color Transformation", "Color recovery", "MSE", "PSNR",
                                "CIELab"};
  const QList<QAction*> bar = BarActions();
  ASSERT_EQ(bar.size(), captions.size());
  // Each top entry must be a whole menu, and only the first, File, is enabled before a picture is
  // loaded.
  for (qsizetype i = 0; i < bar.size(); ++i) {
    EXPECT_EQ(bar[i]->text(), captions[i]);
    EXPECT_NE(bar[i]->menu(), nullptr) << "a whole menu";
    EXPECT_EQ(bar[i]->isEnabled(), i == 0) << captions[i].toStdString();
  }
  const QList<QAction*> file = bar[0]->menu()->actions();
  ASSERT_EQ(file.size(), 2);
  EXPECT_EQ(file[0]->text(), "Load File");
  EXPECT_EQ(file[1]->text(), "Save File");
  // The PSNR menu holds four commands.
  EXPECT_EQ(bar[4]->menu()->actions().size(), 4);

  frmMain->Show();
  EXPECT_TRUE(window_->isVisible());
  // Before any load, the frame keeps the form's designed position and size.
  EXPECT_EQ(window_->frameGeometry(), QRect(228, 190, 696, 480)) << "the designed place and size";
  EXPECT_EQ(window_->Canvas()->size(), QSize(frmMain->ClientWidth(), frmMain->ClientHeight()));
  for (TImage* image : {frmMain->imgOriginal, frmMain->imgShow})
    EXPECT_TRUE(window_->SurfaceOf(*image)->isVisible());
  window_->close();
}

TEST_F(QtWindowTest, LoadThroughTheRealDialogShowsThePictureAndEntersLoaded) {
  const std::string path =
      Write("p.BMP", Bmp24(40, 30, [](std::int32_t r, std::int32_t c) {
              // TBgr is blue, green, red: blue grows with the column from 10 and red equals the
              // row, so pixel (39, 29) is red 29, blue 49.
              return TBgr{static_cast<std::uint8_t>(10 + c), 200, static_cast<std::uint8_t>(r)};
            }));
  frmMain->Show();
  LoadThroughDialog(path);
  ASSERT_EQ(ImageWidth, 40);
  EXPECT_EQ(frmMain->opdLoadImage->FileName(), path);
  const QList<QAction*> bar = BarActions();
  EXPECT_TRUE(bar[0]->isEnabled());
  EXPECT_TRUE(bar[1]->isEnabled());
  for (int i = 2; i < 6; ++i)
    EXPECT_FALSE(bar[i]->isEnabled());

  TQtSurface* original = window_->SurfaceOf(*frmMain->imgOriginal);
  EXPECT_TRUE(original->isVisible());
  EXPECT_FALSE(window_->SurfaceOf(*frmMain->imgShow)->isVisible());
  // The original surface sits at the canvas origin at the picture's own 40 x 30 pixels.
  EXPECT_EQ(original->geometry(), QRect(0, 0, 40, 30));
  EXPECT_EQ(window_->Canvas()->size(), QSize(40, 30));
  const QImage shown = window_->Canvas()->grab().toImage();
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(0, 200, 10));     // red 0 (row 0), blue 10 (column 0)
  EXPECT_EQ(shown.pixelColor(39, 29), QColor(29, 200, 49));  // natural size, not stretched

  // After mosaic the view is on imgShow, painted at once.
  Command("Color Transformation", "mosaic")->trigger();
  EXPECT_TRUE(window_->SurfaceOf(*frmMain->imgShow)->isVisible());
  EXPECT_FALSE(original->isVisible());
  const QImage mosaic = window_->Canvas()->grab().toImage();
  EXPECT_EQ(mosaic.pixelColor(0, 0), QColor(0, 200, 10));  // column 0 keeps blue
  EXPECT_EQ(mosaic.pixelColor(1, 0), QColor(0, 200, 0));   // column 1 keeps red (0 in row 0)
  // After mosaic, Color Transformation is disabled and Color recovery becomes available.
  EXPECT_FALSE(bar[1]->isEnabled());
  EXPECT_TRUE(bar[2]->isEnabled());
  window_->close();
}

TEST_F(QtWindowTest, ALoadFitsTheWindowAgainWhateverSizeTheUserGaveIt) {
  const std::string path = Write("p.bmp", Bmp24(500, 300, Grey));
  frmMain->Show();
  LoadThroughDialog(path);
  // The window size the first load fitted to the 500 x 300 picture, which a later load must
  // restore.
  const QSize fitted = window_->size();
  // A viewport of exactly the picture's size means no scroll bars were needed.
  EXPECT_EQ(window_->ScrollArea()->viewport()->size(), QSize(500, 300));
  window_->resize(300, 200);  // as the user would
  // Lets the resize take effect before the canvas is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(window_->Canvas()->size(), QSize(500, 300)) << "the surfaces keep their size";
  LoadThroughDialog(path);
  // A second load of the same picture returns the window to the fitted size, undoing the user's
  // resize.
  EXPECT_EQ(window_->size(), fitted);
  window_->close();
}

TEST_F(QtWindowTest, ResultAndErrorBoxesAreModalWithTheTitleAndOneOk) {
  const auto grey = [](std::int32_t, std::int32_t) { return TBgr{90, 90, 90}; };
  frmMain->Show();
  // A uniform 9 x 8 grey picture, taken through mosaic and demosaic, gives a result box for PSNR G
  // Plane with exactly this text.
  LoadThroughDialog(Write("grey.bmp", Bmp24(9, 8, grey)));
  Command("Color Transformation", "mosaic")->trigger();
  Command("Color recovery", "Demosaic")->trigger();
  const TBoxSeen result = TriggerAndCloseBox(Command("PSNR", "G Plane"));
  EXPECT_EQ(result.title, "mosaiclab");
  EXPECT_EQ(result.text, "1000000000");
  EXPECT_EQ(result.icon, QMessageBox::NoIcon);
  EXPECT_EQ(result.buttons, 1);

  // The same steps on a 6 x 6 picture make MeanSE show an error box with a critical icon instead
  // of a result.
  LoadThroughDialog(Write("small.bmp", Bmp24(6, 6, grey)));
  ASSERT_EQ(ImageWidth, 6) << frmMain->opdLoadImage->FileName();
  Command("Color Transformation", "mosaic")->trigger();
  Command("Color recovery", "Demosaic")->trigger();
  const TBoxSeen error = TriggerAndCloseBox(Command("MSE", "MeanSE"));
  EXPECT_EQ(error.title, "mosaiclab");
  EXPECT_EQ(error.text, "Invalid floating point operation.");
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  EXPECT_EQ(error.buttons, 1);
  // Index 3 is the MSE menu, which stays enabled after the error.
  EXPECT_TRUE(BarActions()[3]->isEnabled()) << "the measures stay available";
  window_->close();
}

TEST_F(QtWindowTest, ATypedNameThatDoesNotExistIsAcceptedAndReportedInTheErrorBox) {
  frmMain->Show();
  const std::string missing = (dir_ / "typed.jpg").string();
  TBoxSeen seen{};
  WhenModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    TypeFileName(*dialog, missing);
    // Registered inside the dialog callback before accept, so its timer is already polling when
    // the error box opens after the dialog closes.
    WhenModal([&seen](QWidget* next) {
      auto* box = qobject_cast<QMessageBox*>(next);
      ASSERT_NE(box, nullptr);
      seen = {box->windowTitle(), box->text(), box->icon(), box->buttons().size()};
      box->button(QMessageBox::Ok)->click();
    });
    static_cast<QDialog*>(dialog)->accept();
  });
  Command("File", "Load File")->trigger();
  // The message carries the full typed path.
  EXPECT_EQ(seen.text.toStdString(), "Cannot open file " + missing + ".");
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_FALSE(BarActions()[1]->isEnabled()) << "still Started";
  window_->close();
}

TEST_F(QtWindowTest, TheWindowStaysOnTheScreenAndAPictureTooLargeForItScrolls) {
  // Confirms the platform read the config file, since every placement below is measured against
  // kScreen.
  ASSERT_EQ(window_->screen()->availableGeometry(), kScreen);
  // kScreen's bottom right is 999, 749, so near_the_corner is 900, 650, leaving only 100 x 100
  // pixels for the frame there.
  const QPoint designed(228, 190), near_the_corner = kScreen.bottomRight() - QPoint(99, 99);
  struct TCase {
    const char* what;
    QPoint place;  // the form's position before the load, or where the user moved the window
    bool by_user;
    QSize picture;
    bool moved;         // else the frame stays at the place
    bool across, down;  // the scroll bars shown
  } const cases[] = {
      {"fits", designed, false, {500, 300}, false, false, false},
      {"larger than the screen", designed, false, kScreen.size() + QSize(100, 50), false, true,
       true},
      {"wider than the room left",
       designed,
       false,
       {kScreen.width() - 100, 200},
       false,
       true,
       false},
      {"taller than the room left",
       designed,
       false,
       {300, kScreen.height() - 100},
       false,
       false,
       true},
      {"too little room left at its place", near_the_corner, false, {400, 300}, true, false, false},
      {"moved by the user", {100, 80}, true, {500, 300}, false, false, false},
  };
  frmMain->Show();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A user move goes straight to the Qt window, while the other cases set the form's Left and
    // Top as the designed position would.
    if (c.by_user) {
      window_->move(c.place);
    } else {
      frmMain->SetLeft(c.place.x());
      frmMain->SetTop(c.place.y());
    }
    const std::int32_t w = c.picture.width(), h = c.picture.height();
    // Only the last pixel is pure red (TBgr 0, 0, 255), so the check below proves the far corner
    // is really shown.
    LoadThroughDialog(Write("p.bmp", Bmp24(w, h, [w, h](std::int32_t r, std::int32_t col) {
                              return r == h - 1 && col == w - 1 ? TBgr{0, 0, 255} : Grey(r, col);
                            })));
    ASSERT_EQ(ImageWidth, w);
    // Lets layout settle so the scroll bars' visibility reflects the new picture.
    QCoreApplication::processEvents();
    // The client area keeps the picture's size even when the frame is limited by the screen.
    EXPECT_EQ(QSize(frmMain->ClientWidth(), frmMain->ClientHeight()), c.picture);
    EXPECT_EQ(window_->Canvas()->size(), c.picture) << "the surfaces keep the picture's size";
    const QRect frame = window_->frameGeometry();
    EXPECT_TRUE(kScreen.contains(frame)) << ::testing::PrintToString(frame);
    if (c.moved) {
      EXPECT_EQ(frame.bottomRight(), kScreen.bottomRight()) << "moved as far as needed";
    } else {
      EXPECT_EQ(frame.topLeft(), c.place);
    }
    QScrollArea& scroll = *window_->ScrollArea();
    EXPECT_EQ(scroll.horizontalScrollBar()->isVisible(), c.across);
    EXPECT_EQ(scroll.verticalScrollBar()->isVisible(), c.down);
    if (!c.across && !c.down) {
      EXPECT_EQ(scroll.viewport()->size(), c.picture);
    } else if (c.across != c.down) {  // the other way the whole picture shows
      EXPECT_EQ(c.across ? scroll.viewport()->height() : scroll.viewport()->width(),
                c.across ? h : w);
    }
    // Scrolled to the end, the picture's far corner is in view.
    scroll.horizontalScrollBar()->setValue(scroll.horizontalScrollBar()->maximum());
    scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
    // The canvas's last pixel in viewport coordinates; it must land inside the viewport once both
    // bars are at their maximum.
    const QPoint corner = window_->Canvas()->mapTo(scroll.viewport(), QPoint(w - 1, h - 1));
    ASSERT_TRUE(scroll.viewport()->rect().contains(corner)) << ::testing::PrintToString(corner);
    EXPECT_EQ(scroll.viewport()->grab().toImage().pixelColor(corner), QColor(255, 0, 0));
  }
  window_->close();
}

// Where the outer frame goes in a free area of 1000 x 800 at 100, 50.
TEST(QtWindowPlacement, FitOnScreen) {
  // The area spans x 100 to 1099 and y 50 to 849. A frame at 228, 190 can grow to 1100 − 228 = 872
  // by 850 − 190 = 660, which is why the large window shrinks to 872 x 660.
  const QRect area(100, 50, 1000, 800);
  // At x 600 the room left is 1100 − 600 = 500, exactly half the area's width, so the window stays
  // and shrinks. At 601 only 499 remain, so it moves left to 1100 − 600 = 500 and keeps its width.
  const struct {
    QRect window, placed;
  } cases[] = {
      {{228, 190, 700, 500}, {228, 190, 700, 500}},     // fits: unchanged
      {{228, 190, 6000, 4000}, {228, 190, 872, 660}},   // shrinks from its place
      {{228, 190, 900, 300}, {228, 190, 872, 300}},     // one side only
      {{1000, 800, 300, 200}, {800, 650, 300, 200}},    // too little room there: moves, whole
      {{1000, 800, 6000, 4000}, area},                  // moves and takes the whole area
      {{600, 100, 600, 100}, {600, 100, 500, 100}},     // room of half the area: stays
      {{601, 100, 600, 100}, {500, 100, 600, 100}},     // a pixel less: moves
      {{0, 0, 300, 200}, {100, 50, 300, 200}},          // beyond the top left edge: moves in
      {{-5000, 2000, 300, 200}, {100, 650, 300, 200}},  // beyond the area on both sides
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitOnScreen(c.window, area), c.placed) << ::testing::PrintToString(c.window);
  // With an empty area, the window comes back unchanged.
  EXPECT_EQ(FitOnScreen(QRect(5, 5, 10, 10), QRect()), QRect(5, 5, 10, 10)) << "no area";
}

TEST(QtFileDialog, FilterOfTheOpenDialog) {
  // Each "description|patterns" pair becomes one Qt filter, with the semicolon-separated patterns
  // listed inside parentheses, separated by spaces.
  EXPECT_EQ(QtNameFilters("Image file |*.JPG; *.JPEG; *.BMP"),
            QStringList{"Image file (*.JPG *.JPEG *.BMP)"});
  EXPECT_EQ(QtNameFilters(""), QStringList{});
  // Two pairs give two filters, in order.
  EXPECT_EQ(QtNameFilters("A|*.a|B|*.b;*.c"), (QStringList{"A (*.a)", "B (*.b *.c)"}));
}

TEST_F(QtWindowTest, TheOpenDialogListsEveryMatchingNameInAnyCaseAndNoOther) {
  // Every pattern's extension in mixed case, including names with further dots before the last
  // extension.
  const QStringList matching = {"a.jpg", "b.JPG", "c.Bmp",     "d.jpeg",          "e.JpEg",
                                "f.bMP", "g.BMP", "h.jpg.jpg", "my.pictures.JPEG"};
  // Near misses: the extension not last, extra or missing letters, a trailing tilde, or a bare
  // name with no dot.
  const QStringList others = {"i.png",  "j.jpg.txt", "k.bmpx", "l.txt", "jpg",
                              "m.JPG~", "n.jp",      "o.bm",   "bmp"};
  for (const QStringList* names : {&matching, &others})
    for (const QString& name : *names)
      Write(name.toStdString(), {1});
  QFileDialog dialog;
  // The request names a file in dir_, so the dialog opens on that folder, with the uppercase-only
  // patterns as its filter.
  PrepareFileDialog(dialog,
                    TFileDialogRequest{TFileDialogKind::Open, "Image file |*.JPG; *.JPEG; *.BMP",
                                       (dir_ / "a.jpg").string()});
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
  // Without CaseSensitive, the uppercase patterns also match lowercase and mixed-case names.
  EXPECT_FALSE(dialog.filter() & QDir::CaseSensitive);
  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  const QString folder = QString::fromStdString(dir_.string());
  bool loaded = false;
  // directoryLoaded can report other folders, so the flag is set only for dir_ and stays set once
  // it is.
  QObject::connect(model, &QFileSystemModel::directoryLoaded,
                   [&](const QString& path) { loaded = loaded || path == folder; });
  dialog.show();
  // Every entry the dialog lists for the folder (entries it shows disabled do not count).
  const auto listed = [&] {
    QStringList names;
    const QModelIndex root = model->index(folder);
    for (int i = 0; i < model->rowCount(root); ++i) {
      const QModelIndex index = model->index(i, 0, root);
      if (model->flags(index) & Qt::ItemIsEnabled) names << index.data().toString();
    }
    names.sort();
    return names;
  };
  // The folder is read in the background: wait until it is read, then until the list has not
  // changed for a while.
  const auto start = std::chrono::steady_clock::now();
  auto steady_since = start;
  QStringList seen;
  // Gives up after 20 seconds and checks whatever list was seen last.
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    // Handles pending events for up to 20 ms per pass, so the model's background reading can
    // deliver its rows.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QStringList now = listed();
    // Restarts the quiet period whenever the folder is not yet read or the list changed since the
    // last pass.
    if (!loaded || now != seen) {
      seen = now;
      steady_since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - steady_since > std::chrono::milliseconds(300)) {
      break;
    }
  }
  EXPECT_TRUE(loaded) << "the dialog never finished reading the folder";
  QStringList expected = matching;
  expected.sort();
  // Only the matching names may be listed, none of the near misses.
  EXPECT_EQ(seen, expected);
  dialog.close();
}

}  // namespace
