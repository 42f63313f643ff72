// The application object on the headless backend: the default error handler around every menu
// click (the error box text and title rules), the message loop, start-up errors, floating-point
// faults of a command, and the dialogs' memory of the last name.
#include "platform/application.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "command/fault_guard.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/form.h"
#include "platform/headless/headless_backend.h"
#include "platform/menu.h"
#include "platform/picture.h"
#include "platform/show_message.h"

namespace {

// A form with one menu entry holding one command, on a headless backend of its own.
class ApplicationTest : public ::testing::Test {
 protected:
  // The form comes from Application so that DestroyForms in the destructor removes it; the items
  // are made with the form as owner, and the menu is attached last so Click can reach Entry then
  // Command.
  ApplicationTest() {
    Application->SetTitle("mosaiclab");
    Application->CreateForm(form_);
    menu_ = new TMainMenu(form_);
    entry_ = new TMenuItem(form_);
    command_ = new TMenuItem(form_);
    entry_->SetCaption("Entry");
    command_->SetCaption("Command");
    entry_->Add(command_);
    menu_->Items()->Add(entry_);
    form_->SetMenu(menu_);
  }
  ~ApplicationTest() override { Application->DestroyForms(); }

  // Constructed before the constructor body makes the form and destroyed only after the destructor
  // body has destroyed it.
  THeadlessBackend backend_;
  TForm* form_ = nullptr;
  TMainMenu* menu_ = nullptr;
  TMenuItem* entry_ = nullptr;
  TMenuItem* command_ = nullptr;
};

// The cases show a full stop kept or not added after '.', ' ' or ')', added to a file name, and
// empty text both for an empty message and for any exception that is not the platform's, including
// a thrown int.
TEST_F(ApplicationTest, ACommandsErrorIsShownInTheErrorBoxAndTheLoopGoesOn) {
  struct Case {
    std::function<void()> raise;
    const char* shown;
  } cases[] = {
      {[] { throw EInvalidOp(); }, "Invalid floating point operation."},
      {[] { throw EFOpenError("/x/y.bmp"); }, "Cannot open file /x/y.bmp."},
      {[] { throw Exception("ends in a full stop."); }, "ends in a full stop."},
      {[] { throw Exception("ends in a space "); }, "ends in a space "},
      {[] { throw Exception("(parenthesis)"); }, "(parenthesis)"},
      {[] { throw Exception(""); }, ""},
      {[] { throw std::runtime_error("not the platform's"); }, ""},  // any other error: empty
      {[] { throw 42; }, ""},
  };
  for (const Case& c : cases) {
    // Cleared per case so each click is checked to give exactly one error box.
    backend_.ClearRecords();
    // The case is captured by reference; the array outlives every click of the loop.
    command_->OnClick = [&c](TObject*) { c.raise(); };
    ASSERT_TRUE(THeadlessBackend::Click(*form_, {"Entry", "Command"}));
    EXPECT_EQ(backend_.Boxes(),
              (std::vector<THeadlessBox>{{TBoxKind::Error, "mosaiclab", c.shown}}));
  }
}

TEST_F(ApplicationTest, BoxesCarryTheApplicationTitle) {
  // Each box takes the title current when it is shown, the empty title passed through as it is.
  for (const char* title : {"mosaiclab", "Mosaiclab", ""}) {
    Application->SetTitle(title);
    ShowMessage("48.1308036086791");
    Application->ShowException("x");
  }
  const std::vector<THeadlessBox> expected = {
      {TBoxKind::Message, "mosaiclab", "48.1308036086791"}, {TBoxKind::Error, "mosaiclab", "x."},
      {TBoxKind::Message, "Mosaiclab", "48.1308036086791"}, {TBoxKind::Error, "Mosaiclab", "x."},
      {TBoxKind::Message, "", "48.1308036086791"},          {TBoxKind::Error, "", "x."}};
  EXPECT_EQ(backend_.Boxes(), expected);
}

TEST_F(ApplicationTest, DisabledMenusCannotBeChosen) {
  int clicks = 0;
  command_->OnClick = [this, &clicks](TObject* sender) {
    EXPECT_EQ(sender, command_);
    ++clicks;
  };
  // A disabled parent blocks its child and an unknown caption also gives false, so only the one
  // reachable click runs the handler.
  entry_->SetEnabled(false);
  EXPECT_FALSE(THeadlessBackend::Click(*form_, {"Entry", "Command"}));
  entry_->SetEnabled(true);
  EXPECT_TRUE(THeadlessBackend::Click(*form_, {"Entry", "Command"}));
  EXPECT_FALSE(THeadlessBackend::Click(*form_, {"Entry", "Nothing"}));
  EXPECT_EQ(clicks, 1);
}

// Posted tasks run in order inside Run: the first task's exception ends the loop and is recorded
// as an error, so the second never runs.
TEST_F(ApplicationTest, ErrorsEscapingTheLoopAreShownAndRunReturns) {
  int after = 0;
  backend_.Post([] { throw EOverflow(); });
  backend_.Post([&after] { ++after; });
  Application->Run();
  EXPECT_TRUE(backend_.Window(*form_)->Shown());
  EXPECT_EQ(backend_.Errors(), std::vector<std::string>{"Floating point overflow."});
  EXPECT_EQ(after, 0);  // the loop ended with the error
}

TEST_F(ApplicationTest, AFloatingPointFaultInsideACommandBecomesItsError) {
  struct Case {
    long double numerator;
    long double denominator;
    const char* shown;
  } cases[] = {{0.0L, 0.0L, "Invalid floating point operation."},
               {1.0L, 0.0L, "Floating point division by zero."},
               {1e4000L, 1e-4000L, "Floating point overflow."}};
  for (const Case& c : cases) {
    backend_.ClearRecords();
    command_->OnClick = [&c](TObject*) {
      Guarded([&c] {
        // Volatile keeps the division at run time, so the fault is raised inside Guarded rather
        // than folded away when compiling.
        volatile long double n = c.numerator, d = c.denominator;
        volatile long double q = n / d;
        (void)q;
      });
    };
    ASSERT_TRUE(THeadlessBackend::Click(*form_, {"Entry", "Command"}));
    EXPECT_EQ(backend_.Errors(), std::vector<std::string>{c.shown});
  }
  // Underflow and inexact results pass without notice.
  backend_.ClearRecords();
  command_->OnClick = [](TObject*) {
    Guarded([] {
      // 1e-4930 / 1e300 lies far below the smallest long double, so it underflows and is inexact;
      // the guard lets both through and no box appears.
      volatile long double tiny = 1e-4930L, q = tiny / 1e300L;
      (void)q;
    });
  };
  ASSERT_TRUE(THeadlessBackend::Click(*form_, {"Entry", "Command"}));
  EXPECT_TRUE(backend_.Boxes().empty());
}

TEST(FileDialog, OpensWithTheLastConfirmedNameAndKeepsItWhenCancelled) {
  THeadlessBackend backend;
  TOpenDialog dialog(nullptr);
  // Three answers queued in order: a name, a cancel, another name.
  backend.AnswerFileName("/a/first.bmp");
  backend.AnswerCancel();
  backend.AnswerFileName("/a/second.jpg");
  EXPECT_TRUE(dialog.Execute());
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "/a/first.bmp");
  EXPECT_TRUE(dialog.Execute());
  // A cancel leaves FileName as it was; the fourth Execute finds no answer and counts as
  // cancelled.
  EXPECT_FALSE(dialog.Execute());  // no answer left: cancelled
  EXPECT_EQ(dialog.FileName(), "/a/second.jpg");
  // Each opening is recorded with the name the dialog starts from, so the third, after the cancel,
  // still starts from first.bmp.
  ASSERT_EQ(backend.Dialogs().size(), 4u);
  EXPECT_EQ(backend.Dialogs()[0].file_name, "");
  EXPECT_EQ(backend.Dialogs()[1].file_name, "/a/first.bmp");
  EXPECT_EQ(backend.Dialogs()[3].file_name, "/a/second.jpg");
}

TEST(Picture, AFailedLoadKeepsThePreviousPictureAndSavingNothingWritesNothing) {
  TPicture picture;
  const std::string path = ::testing::TempDir() + "/mosaiclab-picture-none.bmp";
  std::remove(path.c_str());
  // Saving a picture with no graphic writes no file, which the next load then fails to open.
  picture.SaveToFile(path);
  EXPECT_FALSE(std::ifstream(path).good());
  EXPECT_FALSE(picture.HasGraphic());
  EXPECT_THROW(picture.LoadFromFile(path), EFOpenError);
  EXPECT_FALSE(picture.HasGraphic());

  // A 2 x 1 bitmap with a marked first byte, which a failed load must leave as it was.
  picture.Bitmap()->SetSize(2, 1);
  picture.Bitmap()->ScanLine(0)[0] = 7;
  EXPECT_THROW(picture.LoadFromFile(path), EFOpenError);
  ASSERT_TRUE(picture.HasGraphic());
  EXPECT_EQ(picture.Graphic()->Width(), 2);
  EXPECT_EQ(picture.Graphic()->ScanLine(0)[0], 7);
}

}  // namespace
