// The main window's poster carousel and news tabs in the news theme, on the real
// resource pack, offscreen: what the panes show for the context's posters and news,
// the page the carousel moves to after a player's click and after its ticks, the
// scroll buttons, the panes staying off in the shipped theme, their texts fitting in
// every language, and pictures of both panes in four scripts at two scales in
// <build>/screens/news/ for a person to look at.
#include <QBuffer>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/file_util.h"
#include "context/launcher_context.h"
#include "context/local_files.h"
#include "context/window_messages.h"
#include "kit/button.h"
#include "kit/kit_fixture.h"
#include "kit/label.h"
#include "kit/list_box.h"
#include "kit/resources.h"
#include "support/temp_dir.h"
#include "tools/skinpreview/contact_sheet.h"
#include "tools/skinpreview/preview_fonts.h"
#include "tools/skinpreview/text_fit.h"
#include "ui/dialogs/box_prompter.h"
#include "ui/launcher_ui_fixture.h"
#include "ui/main/common_texts.h"
#include "ui/main/main_form.h"

namespace vht::ui {
namespace {

using kit::test::Drain;

// Theme in which both the poster carousel and the news tabs are built; Open uses it unless a test
// passes another theme.
constexpr char kNewsTheme[] = "themes/news";

// A poster picture of the size the carousel shows, with its number on it.
std::string PosterPng(int number) {
  // Draws a 462×230 gradient whose hues depend on the number (number 1 runs from hue 70 to 110,
  // number 6 from 60 to 100), writes the number in the middle, and returns the PNG bytes encoded
  // in memory through a QBuffer.
  QImage image(462, 230, QImage::Format_ARGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 462, 230);
  gradient.setColorAt(0, QColor::fromHsv((number * 70) % 360, 120, 150));
  gradient.setColorAt(1, QColor::fromHsv((number * 70 + 40) % 360, 160, 60));
  painter.fillRect(image.rect(), gradient);
  painter.setPen(Qt::white);
  painter.setFont(QFont("sans", 48, QFont::Bold));
  painter.drawText(image.rect(), Qt::AlignCenter, QString::number(number));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Registers each picture as runtime file "main/poster_test_<i>.png" and records it under the bare
// file name with "news_<i>"; a count of 0 registers nothing and returns an empty list.
std::vector<PosterRecord> Posters(int count) {
  std::vector<PosterRecord> posters;
  for (int i = 1; i <= count; ++i) {
    const std::string name = "main/poster_test_" + std::to_string(i) + ".png";
    kit::Resources::Instance().PutRuntimeFile(name, PosterPng(i));
    posters.push_back({"poster_test_" + std::to_string(i) + ".png", "news_" + std::to_string(i)});
  }
  return posters;
}

// Gives titles dates in list order, zero-padded: the first is "12-01", the tenth "12-10"; each
// title fills both the first and third fields.
NewsCategory Category(const std::string& name, const std::vector<std::string>& titles) {
  NewsCategory category{name, {}};
  int day = 1;
  for (const std::string& title : titles) {
    category.items.push_back({title, "12-" + std::string(day < 10 ? "0" : "") + std::to_string(day), title, "k"});
    ++day;
  }
  return category;
}

class NewsPanesTest : public ::testing::Test {
 protected:
  // The UI thread starts before the context is made, and TearDown releases them in reverse order
  // after closing every open window and draining its queued work.
  void SetUp() override {
    ui_ = fixture::StartLauncherUi(dir / "run");
    ASSERT_NE(ui_, nullptr);
    context = fixture::MakeLauncherContext(dir.path(), &prompter);
  }
  void TearDown() override {
    for (kit::Window* window : kit::Window::OpenWindows()) window->Close();
    Drain();
    context.reset();
    ui_.reset();
  }
  // Restarts the resources with the given theme and language on each call, so one test can open
  // forms in several languages; the final layout gives controls the rects that Click and the
  // pictures rely on, and the form stays open until closed or TearDown.
  MainForm* Open(const std::string& language = "en", const std::string& theme = kNewsTheme) {
    EXPECT_TRUE(kit::Resources::Instance().Start("resources/", theme, language));
    LoadLauncherCommonConfig(*context);
    auto* form = new MainForm(*context, PipelinePoster());
    EXPECT_TRUE(form->Create(nullptr, "Launcher"));
    form->show();
    Drain();
    form->LayoutNow();
    return form;
  }
  static std::vector<std::string> PageTitles(MainForm* form, int page) {
    auto* pages = form->Find<kit::TabBox>("tab_pages");
    auto* list = dynamic_cast<kit::Box*>(pages->ItemAt(page));
    std::vector<std::string> titles;
    for (int i = 0; list && i < list->Count(); ++i) {
      auto* label = dynamic_cast<kit::Label*>(list->ItemAt(i)->FindByName("news_content"));
      titles.push_back(label ? label->Text().toStdString() : "<none>");
    }
    return titles;
  }
  // The clickable dot inside the carousel's dot list entry at the given index.
  static kit::Control* Dot(MainForm* form, int index) {
    return form->Find<kit::ListBox>("dot_list")->ItemAt(index)->FindByName("btn_dot");
  }
  // Lays out again before clicking so the control's rect is current, then clicks its centre and
  // drains so the click's handlers have run before the caller checks.
  static void Click(MainForm* form, kit::Control* control) {
    form->LayoutNow();
    QTest::mouseClick(form, Qt::LeftButton, {}, control->Rect().center());
    Drain();
  }
  // One auto-advance tick, as the worker runs it, and the page change it queues.
  static void Tick(MainForm* form) {
    // The carousel holds the ticker weakly; a failed lock means no carousel is running, and the
    // ASSERT only leaves this helper.
    std::shared_ptr<AutoAdvance> ticker = form->News().Carousel().Ticker().lock();
    ASSERT_NE(ticker, nullptr);
    ticker->Tick();
    Drain();
  }

  test::TempDir dir;
  BoxPrompter prompter;
  std::unique_ptr<LauncherContext> context;

 private:
  std::unique_ptr<kit::UiThread> ui_;
};

// Six titles in "Events" keep only the last four, "three" to "six", while "Notes" shows its single
// line.
TEST_F(NewsPanesTest, CategoryShowsItsLastFourLinesAndTabsSelectTheirPage) {
  context->ui.newsCategories = {Category("Events", {"one", "two", "three", "four", "five", "six"}),
                                Category("Notes", {"alpha"})};
  MainForm* form = Open();
  ASSERT_TRUE(form->News().Tabs().IsOn());
  ASSERT_EQ(form->News().Tabs().TabCount(), 2);
  EXPECT_EQ(PageTitles(form, 0), (std::vector<std::string>{"three", "four", "five", "six"}));
  EXPECT_EQ(PageTitles(form, 1), (std::vector<std::string>{"alpha"}));

  auto* labels = form->Find<kit::ListBox>("tab_labels");
  auto* pages = form->Find<kit::TabBox>("tab_pages");
  // A tab's underline is shown only on the selected tab, and its name is disabled so it takes the
  // selected colour.
  auto lineShown = [&](int i) { return labels->ItemAt(i)->FindByName("tab_line")->IsVisible(); };
  auto nameEnabled = [&](int i) { return labels->ItemAt(i)->FindByName("tab_name")->IsEnabled(); };
  EXPECT_EQ(pages->CurrentIndex(), 0);
  EXPECT_TRUE(lineShown(0));
  EXPECT_FALSE(lineShown(1));
  EXPECT_FALSE(nameEnabled(0)) << "the selected name wears the selected colour";

  // Clicking the second label moves the page, the label selection, the underline and the enabled
  // names together.
  Click(form, labels->ItemAt(1));
  EXPECT_EQ(pages->CurrentIndex(), 1);
  EXPECT_EQ(labels->CurrentSelection(), 1);
  EXPECT_FALSE(lineShown(0));
  EXPECT_TRUE(lineShown(1));
  EXPECT_TRUE(nameEnabled(0));
  EXPECT_FALSE(nameEnabled(1));

  // Out of range: nothing changes.
  form->News().Tabs().SelectTab(2);
  form->News().Tabs().SelectTab(-1);
  EXPECT_EQ(pages->CurrentIndex(), 1);

  // A rebuild with fewer categories starts again at the first.
  context->ui.newsCategories = {Category("Only", {"x"})};
  // The refresh rebuilds the tabs from the context, replacing the labels rather than adding to
  // them.
  form->SendMessage(kMsgRefreshContent);
  EXPECT_EQ(form->News().Tabs().TabCount(), 1);
  EXPECT_EQ(labels->Count(), 1);
  EXPECT_EQ(pages->CurrentIndex(), 0);
  EXPECT_EQ(PageTitles(form, 0), (std::vector<std::string>{"x"}));
}

// Expected state of the scroll buttons for a poster count; the enabled flags are checked only when
// the buttons are shown.
struct ScrollButtonCase {
  int posters;
  bool shown;
  bool leftEnabled;
  bool rightEnabled;
};

TEST_F(NewsPanesTest, ScrollButtonsFollowThePosters) {
  // With 3 posters the first page is current, so only the right button can move.
  const ScrollButtonCase cases[] = {
      {0, false, false, false},  // hidden
      {1, true, false, false},  // shown but with nowhere to go
      {3, true, false, true},
  };
  MainForm* form = Open();
  ASSERT_TRUE(form->News().Carousel().IsOn());
  auto* left = form->Find<kit::Button>("btn_scroll_left");
  auto* right = form->Find<kit::Button>("btn_scroll_right");
  // The same form is refreshed for each count, so each row also checks that a rebuild resets the
  // page: 0 for any posters, -1 for none.
  for (const ScrollButtonCase& c : cases) {
    SCOPED_TRACE(c.posters);
    context->ui.posters = Posters(c.posters);
    form->SendMessage(kMsgRefreshContent);
    EXPECT_EQ(form->News().Carousel().PageCount(), c.posters);
    EXPECT_EQ(form->News().Carousel().CurrentPage(), c.posters > 0 ? 0 : -1);
    EXPECT_EQ(left->IsVisible(), c.shown);
    EXPECT_EQ(right->IsVisible(), c.shown);
    if (!c.shown) continue;
    EXPECT_EQ(left->IsEnabled(), c.leftEnabled);
    EXPECT_EQ(right->IsEnabled(), c.rightEnabled);
  }
  // The last row leaves 3 posters on page 0; two right clicks reach page 2, the end, and one left
  // click returns to 1.
  Click(form, right);
  Click(form, right);
  EXPECT_EQ(form->News().Carousel().CurrentPage(), 2);
  EXPECT_TRUE(left->IsEnabled());
  EXPECT_FALSE(right->IsEnabled());
  Click(form, left);
  EXPECT_EQ(form->News().Carousel().CurrentPage(), 1);
}

// With 3 posters and no click yet, the first tick moves page 0 to 1.
TEST_F(NewsPanesTest, AfterADotClickTheCarouselWaitsFourTicks) {
  context->ui.posters = Posters(3);
  MainForm* form = Open();
  ASSERT_TRUE(form->News().Carousel().IsOn());
  auto* pages = form->Find<kit::ListBox>("scroll_pages");
  Tick(form);
  EXPECT_EQ(form->News().Carousel().CurrentPage(), 1) << "an untouched carousel advances on each tick";

  Click(form, Dot(form, 2));
  EXPECT_EQ(form->News().Carousel().CurrentPage(), 2);
  EXPECT_EQ(form->Find<kit::ListBox>("dot_list")->CurrentSelection(), 2);
  EXPECT_FALSE(Dot(form, 2)->IsEnabled()) << "the shown page's dot is filled and inert";
  EXPECT_TRUE(Dot(form, 0)->IsEnabled());
  // The scroll target is the page index times one horizontal scroll unit.
  EXPECT_EQ(pages->ScrollTarget(), 2 * pages->HScrollUnit());
  // The dot click holds page 2 for four ticks; the fifth moves on and wraps to page 0 because 2 is
  // the last of 3 pages.
  for (int tick = 1; tick <= 4; ++tick) {
    Tick(form);
    EXPECT_EQ(form->News().Carousel().CurrentPage(), 2) << "tick " << tick;
  }
  Tick(form);
  EXPECT_EQ(form->News().Carousel().CurrentPage(), 0) << "the fifth tick wraps around to the first page";
  EXPECT_EQ(pages->ScrollTarget(), 0);
}

// Posters and news are set, yet the shipped theme still builds neither pane; refreshing and
// changing language must then work without them.
TEST_F(NewsPanesTest, TheShippedThemeLeavesBothPanesOff) {
  context->ui.posters = Posters(2);
  context->ui.newsCategories = {Category("Events", {"one"})};
  MainForm* form = Open("en", kit::kShippedTheme);
  EXPECT_FALSE(form->News().Carousel().IsOn());
  EXPECT_FALSE(form->News().Tabs().IsOn());
  EXPECT_NE(form->Find<kit::Button>("btn_game"), nullptr) << "the rest of the window is built";
  form->SendMessage(kMsgRefreshContent);
  form->SendMessage(kMsgLanguageChanged);
  EXPECT_EQ(form->News().Carousel().Ticker().lock(), nullptr) << "no ticks without a carousel";
}

// --- Pictures ---

std::string ScreensFolder() {
  // Pictures go under VHT_BUILD_DIR when it is set, else under the current directory.
  const char* build = std::getenv("VHT_BUILD_DIR");
  return JoinPath(build ? build : ".", "screens/news");
}

struct SampleNews {
  const char* lang;
  std::vector<std::string> categories;
  std::vector<std::string> titles;
};

// Sample news in four scripts; the first entry, English, is the fallback for every other language.
const SampleNews kSamples[] = {
    {"en", {"Events", "Updates", "Notices"},
     {"Winter festival opens on the northern coast", "Server maintenance on Thursday",
      "New region: the Ashen Fields", "Balance changes for bows and spears"}},
    {"ar", {"الأحداث", "التحديثات", "الإشعارات"},
     {"افتتاح مهرجان الشتاء على الساحل الشمالي", "صيانة الخوادم يوم الخميس", "منطقة جديدة: Ashen Fields",
      "تغييرات التوازن للأقواس والرماح"}},
    {"th", {"กิจกรรม", "อัปเดต", "ประกาศ"},
     {"เทศกาลฤดูหนาวเปิดที่ชายฝั่งทางเหนือ", "ปิดปรับปรุงเซิร์ฟเวอร์วันพฤหัสบดี", "ภูมิภาคใหม่: Ashen Fields",
      "ปรับสมดุลธนูและหอก"}},
    {"zh_CN", {"活动", "更新", "公告"},
     {"冬季庆典在北方海岸开幕", "周四服务器维护", "新区域：灰烬原野", "弓与长矛的平衡调整"}},
};

// Compares the stored C string with the code by content; returns nullptr for a language without a
// sample.
const SampleNews* SampleFor(const std::string& lang) {
  for (const SampleNews& sample : kSamples) {
    if (sample.lang == lang) return &sample;
  }
  return nullptr;
}

// Every language's window with the panes filled (its own sample news, else the English
// ones, as the launcher falls back to them): each text fits and every glyph has a face.
// English, Arabic, Thai and Simplified Chinese are also saved at 100 % and 200 %.
TEST_F(NewsPanesTest, PanesInEveryLanguageAndPicturesInFourScriptsAtTwoScales) {
  // Registers the builtin preview fonts before any window is drawn.
  ASSERT_TRUE(skinpreview::SetUpBuiltinFonts());
  CreateDirectoryTree(ScreensFolder());
  std::vector<std::string> languages;
  for (const std::string& file : kit::Resources::Instance().ListRootFiles("lang/")) {
    // Strips the 5-character "lang/" prefix and the 4-character ".ini" suffix: "lang/en.ini" has
    // size 11, so substr(5, 2) gives "en".
    languages.push_back(file.substr(5, file.size() - 9));  // "lang/<code>.ini"
  }
  // The resource pack is expected to list exactly 18 languages.
  ASSERT_EQ(languages.size(), 18u);
  for (const std::string& lang : languages) {
    SCOPED_TRACE(lang);
    const SampleNews* own = SampleFor(lang);
    const SampleNews& sample = own ? *own : kSamples[0];
    context->ui.posters = Posters(3);
    context->ui.newsCategories.clear();
    // Every category receives all four sample titles.
    for (const std::string& name : sample.categories) context->ui.newsCategories.push_back(Category(name, sample.titles));
    MainForm* form = Open(lang);
    ASSERT_TRUE(form->News().Carousel().IsOn() && form->News().Tabs().IsOn());
    // Each text problem becomes its own failure, so one language's faults do not stop the others
    // from being checked.
    for (const std::string& problem : skinpreview::CheckShownTexts(*form)) ADD_FAILURE() << lang << ": " << problem;
    if (own) {
      // The crop is the union of both panes' parent rects with a 12-pixel margin on each side.
      const QRect carousel = form->Find<kit::ListBox>("scroll_pages")->Parent()->Rect();
      const QRect news = form->Find<kit::TabBox>("tab_pages")->Parent()->Rect();
      const QRect panes = carousel.united(news).adjusted(-12, -12, 12, 12);
      for (int scale : {1, 2}) {
        // The rendered image has scale times as many pixels, so the crop is scaled too: panes at
        // (100, 50) sized 300×200 are cut at (200, 100) sized 600×400 for the 200 % picture.
        const QImage window = form->RenderToImage(scale);
        // For example "panes_ar_200.png" for Arabic at twice the size.
        const std::string name = "panes_" + lang + "_" + std::to_string(scale * 100) + ".png";
        EXPECT_TRUE(skinpreview::SaveImage(window.copy(QRect(panes.topLeft() * scale, panes.size() * scale)),
                                           JoinPath(ScreensFolder(), name)));
      }
    }
    // Each language's form is closed and drained before the next one is opened.
    form->Close();
    Drain();
  }
}

}  // namespace
}  // namespace vht::ui
