// The main window's pre-download panel on the real resource pack, offscreen: the page
// and texts shown for each stage the pipeline publishes, the confirmation dialog's
// texts and answers, the download page's button posting pause and continue to a real
// pipeline, and pictures of the pages, the dialog and the popup in English, Arabic and
// Thai in <build>/screens/predownload/ for a person to look at.
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <cstdlib>
#include <thread>

#include "base/file_util.h"
#include "base/thread_registry.h"
#include "base/worker_thread.h"
#include "context/launcher_context.h"
#include "context/local_files.h"
#include "context/window_messages.h"
#include "kit/button.h"
#include "kit/embedded_pack.h"
#include "kit/kit_fixture.h"
#include "kit/resources.h"
#include "kit/skin_pack.h"
#include "kit/ui_thread.h"
#include "net/download_manager.h"
#include "platform/message_endpoint.h"
#include "support/fixed_space_env.h"
#include "support/on_worker.h"
#include "support/temp_dir.h"
#include "system/game_windows.h"
#include "tools/skinpreview/contact_sheet.h"
#include "tools/skinpreview/preview_fonts.h"
#include "tools/skinpreview/text_fit.h"
#include "ui/dialogs/box_prompter.h"
#include "ui/dialogs/msg_box.h"
#include "ui/main/common_texts.h"
#include "ui/launcher_ui_fixture.h"
#include "ui/main/main_form.h"
#include "ui/predownload/pre_dlc_form.h"
#include "ui/predownload/pre_dlc_popup_form.h"
#include "update/pipeline.h"
#include "update/states/pre_download_state.h"

namespace vht::ui {
namespace {

using kit::test::Drain;
using kit::test::DrainUntil;
using kit::test::FindOpenWindow;

// Checks the launcher's main window, offscreen, as its pre-download panel reacts to what the
// pipeline publishes and to clicks. The fixture starts the UI thread and a launcher context whose
// free space comes from a fixed Env. When a test needs it, the fixture also starts a worker thread
// that holds a pipeline which is never started, so only the work the windows post runs there.
// Stage writes the pre-download fields and then sends the stage message. Tests then read page
// texts with the number isolates stripped, click the panel's button, and watch the dialog, the
// message boxes, the transfers' pause state and a listening game endpoint. The screens test saves
// pictures of each page, the dialog and the popup at twice their size for each language.
constexpr int64_t kGiB = int64_t{1} << 30;
constexpr int64_t kMiB = int64_t{1} << 20;

// A pre-download resting in its download step, without transfers of its own.
class DownloadingState : public State {
 public:
  // Step reports the download step, so the panel treats the pre-download as downloading. Enter and
  // Update do nothing, so no transfer ever starts, and progress, speed and pause reach the form
  // only through the messages the tests send.
  explicit DownloadingState(Pipeline& pipeline) : State(pipeline, StateType::kPreDownload, Stage::kGame) {}
  void Enter(State*) override {}
  void Update() override {}
  int32_t Step() const override { return PreDownloadState::kDownload; }
};

// Every text the window's labels and buttons show, in the order of the tree.
std::vector<QString> ShownTexts(kit::Window* window) {
  std::vector<QString> texts;
  // ForEach visits controls in tree order. Only labels that are shown in the tree and carry text
  // are kept, so hidden buttons and empty labels drop out and the expected vectors stay exact.
  window->Root()->ForEach([&texts](kit::Control* control) {
    auto* label = dynamic_cast<kit::Label*>(control);
    if (label && control->IsShownInTree() && !label->Text().isEmpty()) {
      texts.push_back(label->Text());
    }
  });
  return texts;
}

// A game window's endpoint: the pre-download statuses (kMsgPreDownloadState) it hears.
class GameWindow {
 public:
  explicit GameWindow(int64_t id)
      : endpoint_(platform::MessageEndpoint::Listen(system::GameEndpointName(id), [this](const platform::Frame& f) {
          std::lock_guard lock(mutex_);
          if (f.message == kMsgPreDownloadState) statuses_.push_back(f.lParam);
        })) {}
  bool listening() const { return endpoint_ != nullptr; }
  // Returns a copy taken under the lock, so a test can compare it while new frames keep arriving.
  std::vector<int64_t> Statuses() {
    std::lock_guard lock(mutex_);
    return statuses_;
  }

 private:
  std::mutex mutex_;
  std::vector<int64_t> statuses_;
  // Members are destroyed in reverse order, so the endpoint goes before statuses_ and mutex_,
  // which its callback still uses.
  std::unique_ptr<platform::MessageEndpoint> endpoint_;  // last: stops delivering first
};

// Without the isolates that keep numbers left to right.
QString Plain(QString text) { return text.remove(QChar(0x2066)).remove(QChar(0x2069)); }

// Members are declared in dependency order: space comes before the override that installs it,
// context before the pipeline that refers to it, and downloads_ before pipeline_, so destruction
// undoes them in a usable order.
class PreDownloadPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The UI thread gets its own run folder inside the test's temp dir.
    ui_ = fixture::StartLauncherUi(dir / "run");
    ASSERT_NE(ui_, nullptr);
    context = fixture::MakeLauncherContext(dir.path(), &prompter);
    // Twenty GiB of free space is what the confirmation dialog shows as "20.00G".
    space.freeBytes = 20 * kGiB;
  }
  void TearDown() override {
    // Windows are closed and drained first, so no form posts to a pipeline that is going away. The
    // pipeline is then reset on its own worker because it is worker-only, the worker is stopped,
    // and only after that are the context and the UI thread released.
    for (kit::Window* window : kit::Window::OpenWindows()) window->Close();
    Drain();
    if (worker_) {
      test::OnWorker([this] { pipeline_.reset(); });
      worker_->Stop();
    }
    context.reset();
    ui_.reset();
  }

  // A pipeline on its worker that is never started: it runs what the windows post.
  void StartPipeline() {
    worker_ = std::make_unique<WorkerThread>(kWorkerThread, nullptr, nullptr);
    ASSERT_TRUE(worker_->Start());
    test::OnWorker([this] {
      // The pipeline is built on the worker. Until StartPipeline runs, poster_ stays
      // default-constructed, and Open hands that empty poster to the form.
      pipeline_ = std::make_unique<Pipeline>(*context, downloads_);
      poster_ = pipeline_->Poster();
    });
  }
  MainForm* Open(const std::string& language = "en") {
    // Resources are restarted on every call so each form gets the language asked for; the screens
    // test opens one form per language this way.
    EXPECT_TRUE(kit::Resources::Instance().Start("resources/", "themes/default", language));
    LoadLauncherCommonConfig(*context);
    auto* form = new MainForm(*context, poster_);
    EXPECT_TRUE(form->Create(nullptr, "Launcher"));
    form->show();
    Drain();
    return form;
  }
  // As the pre-download state tells the panel its page (with the main chain's state
  // `current`).
  void Stage(MainForm* form, int32_t page, int32_t code, bool started = false, StateSummary current = {}) {
    // The fields are written on the worker once a pipeline exists there; without one, nothing else
    // touches them, so the test thread writes them. The size of 3 GiB / 2 = 1.5 GiB is what the
    // dialog shows as "1.50G".
    auto publish = [&] {
      PreDownloadFields& fields = context->worker.preDownload;
      fields.page = page;
      fields.pageCode = code;
      fields.started = started;
      fields.size = 3 * kGiB / 2;
      context->PublishPipeline(current, context->Pipeline()->preDownload);
    };
    if (worker_) {
      test::OnWorker(publish);
    } else {
      publish();
    }
    // The stage message carries the page as wParam and the code as lParam, and Drain lets the form
    // handle it before the test reads the page.
    form->SendMessage(kMsgPreDownloadStage, uint64_t(page), code);
    Drain();
  }
  static kit::Control* InPage(MainForm* form, const char* name) {
    return form->PreDownload().Shown()->FindByName(name);
  }
  static QString PageText(MainForm* form, const char* name) {
    auto* label = dynamic_cast<kit::Label*>(InPage(form, name));
    return label ? Plain(label->Text()) : QStringLiteral("<none>");
  }
  static kit::Button* Control(MainForm* form) { return dynamic_cast<kit::Button*>(InPage(form, "btn_download_ctrl")); }
  static void ClickControl(MainForm* form) {
    // Layout runs first so the button's rect is current before the click lands on its centre.
    form->LayoutNow();
    QTest::mouseClick(form, Qt::LeftButton, {}, Control(form)->Rect().center());
    Drain();
  }
  bool TransfersPaused() {
    bool paused = false;
    // The pause state is read on the worker, the thread where the pipeline uses downloads_.
    test::OnWorker([&] { paused = downloads_.Transfers().IsPaused(); });
    return paused;
  }

  test::TempDir dir;
  test::FixedSpaceEnv space;
  ScopedEnvOverride useSpace{&space};
  BoxPrompter prompter;
  std::unique_ptr<LauncherContext> context;
  net::DownloadManager downloads_;
  std::unique_ptr<Pipeline> pipeline_;  // worker thread only
  PipelinePoster poster_;

 private:
  std::unique_ptr<kit::UiThread> ui_;
  std::unique_ptr<WorkerThread> worker_;
};

struct PageCase {
  const char* what;
  int32_t page;
  int32_t code;
  bool started;
  // A null title makes the page-case loop skip both text checks.
  const char* title;  // null: the page has none
  const char* info;
};

// The cases run in order against one form, so each starts from the page the previous one left. The
// page-7 case follows "nothing offered", so keeping the page means staying on page 0.
const PageCase kPageCases[] = {
    {"offered", 1, 0, false, "Pre-Download", "Download"},
    {"offered after a begun pre-download", 1, 0, true, "Pre-Download", "Continue"},
    {"checking the files present", 2, 0, false, "Check Resources", ""},
    {"downloading", 2, 1, false, "Downloading", ""},
    {"stopped by an update pass", 2, -1, false, "Paused", ""},
    {"finished", 3, 0, false, "Pre-Download", "Completed"},
    {"nothing offered", 0, 0, false, nullptr, nullptr},
    {"a page number the panel lacks keeps the page", 7, 0, false, nullptr, nullptr},
};

TEST_F(PreDownloadPanelTest, EachStageShowsItsPageWithItsTexts) {
  MainForm* form = Open();
  ASSERT_EQ(form->PreDownload().ShownPage(), 0);
  for (const PageCase& c : kPageCases) {
    SCOPED_TRACE(c.what);
    Stage(form, c.page, c.code, c.started);
    // Page 7 has no panel page, so the page shown must stay the one from the previous case, which
    // is 0.
    EXPECT_EQ(form->PreDownload().ShownPage(), c.page == 7 ? 0 : c.page);
    if (!c.title) continue;
    EXPECT_EQ(PageText(form, "text_title"), QString::fromUtf8(c.title));
    EXPECT_EQ(PageText(form, "text_info"), QString::fromUtf8(c.info));
  }
}

TEST_F(PreDownloadPanelTest, AWindowOpenedLateShowsThePublishedPage) {
  // Published before any window exists: the form must take the page from the published state when
  // it is created.
  context->worker.preDownload.page = kPreDownloadPageFinished;
  context->PublishPipeline({}, {});
  MainForm* form = Open();
  EXPECT_EQ(form->PreDownload().ShownPage(), kPreDownloadPageFinished);
  EXPECT_EQ(PageText(form, "text_info"), "Completed");
}

TEST_F(PreDownloadPanelTest, TheDownloadPageShowsPercentAndTurkishPutsTheSignFirst) {
  MainForm* form = Open();
  Stage(form, 2, 1);
  // Without a pre-download in its download step the transfers stay the asset panel's.
  form->SendMessage(kMsgDownloadProgress, 100 * kMiB, 42 * kMiB);
  EXPECT_EQ(PageText(form, "text_info"), "");
  StartPipeline();
  test::OnWorker([this] { pipeline_->StartPreDownload(std::make_unique<DownloadingState>(*pipeline_)); });
  // The panel takes transfers only after StartPreDownload installs the DownloadingState.
  ASSERT_TRUE(form->PreDownload().TakesTransfers());
  form->SendMessage(kMsgDownloadProgress, 100 * kMiB, 42 * kMiB);
  // 42 MiB done of 100 MiB total gives 42%.
  EXPECT_EQ(PageText(form, "text_info"), "42%");
  // Done above total is ignored.
  form->SendMessage(kMsgDownloadProgress, 10 * kMiB, 42 * kMiB);
  EXPECT_EQ(PageText(form, "text_info"), "42%");
  UserSettings turkish = context->SettingsSnapshot();
  // This language index is one whose percent sign goes first, as the expected "%42" shows.
  turkish.languageType = 10;
  context->ApplySettings(turkish);
  form->SendMessage(kMsgDownloadProgress, 100 * kMiB, 42 * kMiB);
  EXPECT_EQ(PageText(form, "text_info"), "%42");
}

TEST_F(PreDownloadPanelTest, TheTitleCountsDotsWhileItRunsAndStandsStillWhileHeld) {
  MainForm* form = Open();
  Stage(form, 2, 0);
  // The dots run in a cycle of four ticks: one, two and three dots, then the bare title again.
  for (const char* title : {"Check Resources.", "Check Resources..", "Check Resources...", "Check Resources"}) {
    form->SendMessage(kMsgAnimationTick);
    EXPECT_EQ(PageText(form, "text_title"), title);
  }
  Stage(form, 2, 1);
  // After a restage the count starts over, so the first tick shows one dot.
  form->SendMessage(kMsgAnimationTick);
  EXPECT_EQ(PageText(form, "text_title"), "Downloading.");
  Stage(form, 2, -1);
  form->SendMessage(kMsgAnimationTick);
  // Code -1 means held, so a tick adds no dots.
  EXPECT_EQ(PageText(form, "text_title"), "Paused");
}

TEST_F(PreDownloadPanelTest, ALanguageSwitchRedrawsTheShownPage) {
  MainForm* form = Open();
  Stage(form, 2, 1);
  ASSERT_EQ(PageText(form, "text_title"), "Downloading");
  // The expected text is read from the loaded resources rather than written out, and it must
  // differ from the English text.
  ASSERT_TRUE(kit::SwitchLanguage("th"));
  form->SendMessage(kMsgLanguageChanged);
  EXPECT_EQ(PageText(form, "text_title"), kit::Resources::Instance().Text("STRING_PREDLC_DOWNLOAD"));
  EXPECT_NE(PageText(form, "text_title"), "Downloading");
}

TEST_F(PreDownloadPanelTest, TheConfirmationDialogSaysWhatItNeedsAndOnlyConfirmStarts) {
  StartPipeline();
  MainForm* form = Open();
  Stage(form, 1, 0);
  // Page 1 with started false offers a fresh download, so the click opens the confirmation dialog.
  ClickControl(form);
  PreDlcForm* dialog = FindOpenWindow<PreDlcForm>();
  ASSERT_NE(dialog, nullptr);
  const std::vector<QString> expected = {
      "PRE-DOWNLOAD",
      "Pre-downloading the latest update will not affect your game's performance. Proceed?",
      "Required disk space:", "1.50G", "Available disk space:", "20.00G", "CANCEL", "CONFIRM"};
  EXPECT_EQ(ShownTexts(dialog), expected);
  kit::test::Click(dialog, "btn_cancel");
  Drain();
  EXPECT_EQ(FindOpenWindow<PreDlcForm>(), nullptr);
  bool requested = true;
  // The request flag and the pipeline's pre-download are both read on the worker, where they live.
  test::OnWorker([&] { requested = context->worker.preDownload.requested || pipeline_->preDownload(); });
  EXPECT_FALSE(requested) << "cancel started the pre-download";
  EXPECT_TRUE(Control(form)->IsEnabled());

  ClickControl(form);
  dialog = FindOpenWindow<PreDlcForm>();
  ASSERT_NE(dialog, nullptr);
  // Return answers the dialog as confirm.
  QTest::keyClick(dialog, Qt::Key_Return);
  // The pipeline starts the pre-download, which shows its download page.
  ASSERT_TRUE(DrainUntil([&] { return form->PreDownload().ShownPage() == kPreDownloadPageDownload; }));
  test::OnWorker([&] { requested = context->worker.preDownload.requested && pipeline_->preDownload(); });
  EXPECT_TRUE(requested);
}

TEST_F(PreDownloadPanelTest, ABegunPreDownloadContinuesWithoutTheDialog) {
  StartPipeline();
  MainForm* form = Open();
  // Started true turns the offer into "Continue", which must skip the dialog.
  Stage(form, 1, 0, true);
  kit::Button* start = Control(form);
  ClickControl(form);
  EXPECT_EQ(FindOpenWindow<PreDlcForm>(), nullptr);
  // The button is disabled at once, before the pipeline answers.
  EXPECT_FALSE(start->IsEnabled()) << "a second click could start twice";
  ASSERT_TRUE(DrainUntil([&] { return form->PreDownload().ShownPage() == kPreDownloadPageDownload; }));
}

TEST_F(PreDownloadPanelTest, TheButtonPausesAndContinuesThroughThePipeline) {
  StartPipeline();
  GameWindow game(4242);
  ASSERT_TRUE(game.listening());
  // Announcing the id registers the endpoint, so the pipeline's status messages for the
  // pre-download reach it.
  context->gameWindows.Announce(4242);
  test::OnWorker([this] { pipeline_->StartPreDownload(std::make_unique<DownloadingState>(*pipeline_)); });
  MainForm* form = Open();
  Stage(form, 2, 1);
  // The arguments are seconds left and bytes per second: 3725 s = 1 h 2 min 5 s, shown as
  // "01:02:05", and 2 MiB/s is shown as "2.00M/S".
  form->SendMessage(kMsgDownloadSpeed, 3725, 2 * kMiB);
  ASSERT_EQ(PageText(form, "text_title"), "Downloading");
  form->LayoutNow();
  // Hovering over box_hint opens the popup; moving the pointer to (5, 5) closes it again.
  QTest::mouseMove(form, InPage(form, "box_hint")->Rect().center());
  Drain();
  ASSERT_NE(FindOpenWindow<PreDlcPopupForm>(), nullptr);
  EXPECT_EQ(Plain(FindOpenWindow<PreDlcPopupForm>()->Find<kit::Label>("text_dlc_time")->Text()), "01:02:05");
  EXPECT_EQ(Plain(FindOpenWindow<PreDlcPopupForm>()->Find<kit::Label>("text_dlc_speed")->Text()), "2.00M/S");
  QTest::mouseMove(form, QPoint(5, 5));
  Drain();

  ClickControl(form);
  EXPECT_FALSE(Control(form)->IsEnabled()) << "a second click could queue a second toggle";
  // The click only posts a toggle to the pipeline. The title keeps showing "Downloading" until the
  // pause-state message comes back, so the test first waits for the transfers on the worker.
  ASSERT_TRUE(DrainUntil([&] { return TransfersPaused(); }));
  // An lParam of 1 reports paused, and 0 reports running.
  form->SendMessage(kMsgDownloadPauseState, 0, 1);  // as the download manager reports it
  EXPECT_EQ(PageText(form, "text_title"), "Paused");
  EXPECT_TRUE(Control(form)->IsEnabled());
  // A held pre-download has neither speed nor time left.
  form->LayoutNow();
  QTest::mouseMove(form, InPage(form, "box_hint")->Rect().center());
  Drain();
  PreDlcPopupForm* popup = FindOpenWindow<PreDlcPopupForm>();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(Plain(popup->Find<kit::Label>("text_dlc_speed")->Text()), "0KB/S");
  EXPECT_EQ(Plain(popup->Find<kit::Label>("text_dlc_time")->Text()), "--:--:--");
  QTest::mouseMove(form, QPoint(5, 5));
  Drain();

  ClickControl(form);
  ASSERT_TRUE(DrainUntil([&] { return !TransfersPaused(); }));
  form->SendMessage(kMsgDownloadPauseState, 0, 0);
  EXPECT_EQ(PageText(form, "text_title"), "Downloading");
  // The game heard "held back", then "downloading".
  const std::vector<int64_t> heard = {kGameStatusHeldBack, kGameStatusDownloading};
  EXPECT_TRUE(DrainUntil([&] { return game.Statuses() == heard; }));
  // Repeated after DrainUntil so a timeout prints the list that was actually heard.
  EXPECT_EQ(game.Statuses(), heard);
}

TEST_F(PreDownloadPanelTest, AClickDuringAnUpdateIsRefusedWithANotice) {
  StartPipeline();
  test::OnWorker([this] { pipeline_->StartPreDownload(std::make_unique<DownloadingState>(*pipeline_)); });
  MainForm* form = Open();
  // A game-stage download as the main chain's current state makes the panel show the pre-download
  // as held.
  const StateSummary downloading = SummaryOf(StateType::kDownloadFiles, true);
  Stage(form, 2, 1, false, downloading);
  EXPECT_EQ(PageText(form, "text_title"), "Paused") << "the update holds the pre-download back";
  ClickControl(form);
  MsgBox* box = FindOpenWindow<MsgBox>();
  ASSERT_NE(box, nullptr);
  const std::vector<QString> texts = ShownTexts(box);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Pre-downloading will start once other downloads are complete."),
            texts.end());
  // Transfers that are still running show that the refused click never toggled the pause.
  EXPECT_FALSE(TransfersPaused()) << "the click reached the pipeline";
}

// --- Pictures ---

std::string ScreensFolder() {
  // With VHT_BUILD_DIR unset, the folder is made relative to the current directory.
  const char* build = std::getenv("VHT_BUILD_DIR");
  return JoinPath(build ? build : ".", "screens/predownload");
}

class PreDownloadScreensTest : public PreDownloadPanelTest {
 protected:
  void SetUp() override {
    PreDownloadPanelTest::SetUp();
    // Built-in fonts are installed so Arabic and Thai text render in the pictures.
    ASSERT_TRUE(skinpreview::SetUpBuiltinFonts());
    CreateDirectoryTree(ScreensFolder());
  }
  void Save(const QImage& image, const std::string& name, const std::string& lang) {
    // Files are named like "page_offer_ar.png".
    EXPECT_TRUE(skinpreview::SaveImage(image, JoinPath(ScreensFolder(), name + "_" + lang + ".png")));
  }
  // The panel's column with a little of the window around it, at twice the size.
  void ShootPanel(MainForm* form, const std::string& name, const std::string& lang) {
    form->LayoutNow();
    // The panel's rect grows by 20 on the left, right and bottom and by 240 on top. For example, a
    // panel at (100, 300) sized 200×100 becomes (80, 60) sized 240×360.
    const QRect panel = form->PreDownload().Shown()->Parent()->Rect().adjusted(-20, -240, 20, 20);
    const QImage window = form->RenderToImage(2.0);
    // The window is rendered at scale 2, so the crop is doubled too: (80, 60) sized 240×360
    // becomes (160, 120) sized 480×720.
    Save(window.copy(QRect(panel.topLeft() * 2, panel.size() * 2)), name, lang);
  }
  void ShootWindow(kit::Window* window, const std::string& name, const std::string& lang) {
    ASSERT_NE(window, nullptr) << name;
    window->LayoutNow();
    // Each text problem is reported as a failure that names the picture and the language, and the
    // picture is still saved.
    for (const std::string& problem : skinpreview::CheckShownTexts(*window)) {
      ADD_FAILURE() << name << " [" << lang << "] " << problem;
    }
    Save(window->RenderToImage(2.0), name, lang);
  }
};

TEST_F(PreDownloadScreensTest, PagesDialogAndPopupInThreeScripts) {
  StartPipeline();
  // One pipeline in its download step serves every language, so the download page takes transfers
  // in each pass.
  test::OnWorker([this] { pipeline_->StartPreDownload(std::make_unique<DownloadingState>(*pipeline_)); });
  for (const char* lang : {"en", "ar", "th"}) {
    SCOPED_TRACE(lang);
    // Each language gets a new form, which is closed at the end of the pass.
    MainForm* form = Open(lang);
    Stage(form, 1, 0);
    ShootPanel(form, "page_offer", lang);
    ClickControl(form);
    ShootWindow(FindOpenWindow<PreDlcForm>(), "dialog", lang);
    // The dialog is closed without an answer, so the pre-download is not requested and later
    // stages can be shown.
    if (auto* dialog = FindOpenWindow<PreDlcForm>()) dialog->Close();
    Drain();
    Stage(form, 2, 1);
    // 1300 MiB done of 3 GiB total, with 3725 s left at a little over 2 MiB/s, fill the download
    // page and the popup.
    form->SendMessage(kMsgDownloadProgress, 3 * kGiB, 1300 * kMiB);
    form->SendMessage(kMsgDownloadSpeed, 3725, 2 * kMiB + 300 * 1024);
    ShootPanel(form, "page_download", lang);
    form->LayoutNow();
    QTest::mouseMove(form, InPage(form, "box_hint")->Rect().center());
    Drain();
    PreDlcPopupForm* popup = FindOpenWindow<PreDlcPopupForm>();
    ShootWindow(popup, "popup", lang);
    // Just above the panel, inside the window's edge on the panel's side.
    const QRect frame = form->geometry();
    // QRect's bottom() is inclusive, hence the +1: the popup ends 5 px above the top of the
    // tab_predlc box.
    EXPECT_EQ(popup->geometry().bottom() + 1, frame.top() + form->Find<kit::TabBox>("tab_predlc")->Rect().top() - 5);
    // In right-to-left layouts the popup sits 5 px in from the window's left edge; otherwise its
    // inclusive right edge sits 5 px in from the window's right.
    if (form->IsRightToLeft()) {
      EXPECT_EQ(popup->geometry().left(), frame.left() + 5);
    } else {
      EXPECT_EQ(popup->geometry().right(), frame.right() - 5);
    }
    QTest::mouseMove(form, QPoint(5, 5));
    Drain();
    EXPECT_EQ(FindOpenWindow<PreDlcPopupForm>(), nullptr) << "the popup stays after the pointer left";
    // Sent directly to the form, this pauses only the display, which is all the paused picture
    // needs.
    form->SendMessage(kMsgDownloadPauseState, 0, 1);
    ShootPanel(form, "page_paused", lang);
    Stage(form, 3, 0);
    ShootPanel(form, "page_finished", lang);
    Stage(form, 0, 0);
    ShootPanel(form, "page_none", lang);
    form->Close();
    Drain();
  }
}

}  // namespace
}  // namespace vht::ui
