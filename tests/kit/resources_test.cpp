// Resources of the toolkit: language files and lookups, the zip archive (stored and
// deflated entries, from memory and from a file), choosing between resources.zip and
// the linked pack, the common configuration, the language-specific background image,
// channel-only controls, the reload after an update replaced the pack, and images
// decoded ahead on the decoding thread.
#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "base/file_util.h"
#include "base/thread_registry.h"
#include "base/worker_thread.h"
#include "kit/common_config.h"
#include "kit/kit_fixture.h"
#include "kit/label.h"
#include "kit/resources.h"
#include "kit/skin_pack.h"
#include "kit/ui_thread.h"

namespace vht::kit::test {
namespace {

// One archive member. With deflate set it is written with Z_DEFLATED at best compression;
// otherwise it is stored as is, with method 0 and level 0.
struct Entry {
  std::string name;
  std::string data;
  bool deflate;
};

// Writes a zip archive with minizip's writer.
std::string MakeZip(const std::string& path, const std::vector<Entry>& entries) {
  // Creates the archive's folder so that it exists before minizip opens the file for writing.
  CreateDirectoryTree(path.substr(0, path.rfind('/')));
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  // EXPECT rather than ASSERT, because gtest's fatal assertions only work in functions returning
  // void.
  EXPECT_TRUE(zip);
  for (const Entry& e : entries) {
    zip_fileinfo info{};
    // The zeroed zip_fileinfo leaves dates and attributes at zero. No extra fields and no comment
    // are written.
    zipOpenNewFileInZip(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                        e.deflate ? Z_DEFLATED : 0, e.deflate ? Z_BEST_COMPRESSION : 0);
    zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  std::string bytes;
  // The bytes are returned so tests can open the same archive from memory or damage it before
  // opening.
  ReadWholeFile(path, &bytes);
  return bytes;
}

TEST(LanguageTableTest, ReadsKeysTextsAndComments) {
  LanguageTable table;
  // The expectations show the parsing rules. Key and text are trimmed, and only the first '='
  // splits, so STRING_B keeps "x = y". Lines starting with ';', also after spaces, and lines
  // without '=' are skipped. An empty text still makes an entry, hence four entries. A comment
  // line is never a key, and a missing key gives empty text.
  table.Load("\xEF\xBB\xBF; Section\r\nSTRING_A = First text \r\n\nSTRING_B=x = y\n  ; indented comment\n"
             "no equals sign\nSTRING_C =\nSTRING_D = \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\n");
  const std::vector<std::pair<std::string, QString>> expected = {
      {"STRING_A", "First text"}, {"STRING_B", "x = y"}, {"STRING_C", ""},
      {"STRING_D", QString::fromUtf8("مرحبا")}, {"STRING_MISSING", ""}, {"; Section", ""}};
  for (const auto& [key, text] : expected) EXPECT_EQ(table.Text(key), text) << key;
  EXPECT_EQ(table.size(), 4u);
  table.Set("STRING_A", QStringLiteral("Patched"));
  EXPECT_EQ(table.Text("STRING_A"), QStringLiteral("Patched"));
}

TEST(LanguageTableTest, ForceLooksTheKeyUpAgain) {
  SkinFolder skin;
  Label label;
  // The id is set before the table changes, so the label shows CONFIRM. Setting the same id again
  // keeps that text; only the second argument true makes it look the key up again.
  label.SetTextId("STRING_CONFIRM");
  Resources::Instance().Language().Set("STRING_CONFIRM", QStringLiteral("OK!"));
  label.SetTextId("STRING_CONFIRM");
  EXPECT_EQ(label.Text(), QStringLiteral("CONFIRM"));
  label.SetTextId("STRING_CONFIRM", true);
  EXPECT_EQ(label.Text(), QStringLiteral("OK!"));
  // An id missing from the table gives empty text.
  label.SetTextId("STRING_NOT_THERE");
  EXPECT_TRUE(label.Text().isEmpty());
}

TEST(ArchiveTest, ReadsStoredAndDeflatedEntriesFromMemoryAndFile) {
  vht::test::TempDir dir;
  // The 5000 repeated bytes give the deflated entry something to compress. The empty stored entry
  // must read as success with no data.
  const std::string big(5000, 'z');
  const std::string bytes = MakeZip(dir / "pack.zip", {{"resources/a.txt", "stored text", false},
                                                       {"resources/b.txt", big, true},
                                                       {"resources/empty.txt", "", false}});
  std::vector<std::unique_ptr<ResourceArchive>> archives;
  archives.push_back(ResourceArchive::FromMemory(bytes));
  archives.push_back(ResourceArchive::FromFile(dir / "pack.zip"));
  // The same checks run on the archive opened from memory and on the one opened from the file,
  // which hold the same bytes.
  for (const auto& archive : archives) {
    ASSERT_TRUE(archive);
    std::string out;
    EXPECT_TRUE(archive->Read("resources/a.txt", &out));
    EXPECT_EQ(out, "stored text");
    EXPECT_TRUE(archive->Read("resources/b.txt", &out));
    EXPECT_EQ(out, big);
    EXPECT_TRUE(archive->Read("resources/empty.txt", &out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(archive->Read("resources/c.txt", &out));
    EXPECT_EQ(archive->EntryNames().size(), 3u);
  }
}

TEST(ArchiveTest, RefusesDamagedArchivesAndEntries) {
  vht::test::TempDir dir;
  EXPECT_FALSE(ResourceArchive::FromMemory("not a zip at all"));
  EXPECT_FALSE(ResourceArchive::FromFile(dir / "missing.zip"));
  std::string bytes = MakeZip(dir / "pack.zip", {{"x.txt", std::string(300, 'q'), false}});
  // The entry is stored, so its bytes appear literally in the archive, and one of them is changed.
  // The directory stays intact, so the archive still opens and only reading the entry fails.
  bytes[bytes.find("qqqq") + 10] = 'Q';  // the CRC no longer matches
  auto archive = ResourceArchive::FromMemory(bytes);
  ASSERT_TRUE(archive);
  std::string out;
  EXPECT_FALSE(archive->Read("x.txt", &out));
}

// An entry whose headers claim 4 GiB is refused before anything is allocated for it
// (the reader used to make room for whatever an entry claimed).
TEST(ArchiveTest, RefusesAnEntryClaimingMoreThanAnyResource) {
  vht::test::TempDir dir;
  std::string bytes = MakeZip(dir / "pack.zip", {{"x.txt", "hello", false}});
  // The zip format keeps the uncompressed size at offset 22 of the local header and at offset 24
  // of the central directory record. The first local header starts the file, and both copies are
  // overwritten so they agree.
  const std::string claimed = "\xF0\xFF\xFF\xFF";
  bytes.replace(22, 4, claimed);                                  // local header
  bytes.replace(bytes.find("PK\x01\x02") + 24, 4, claimed);       // central directory
  auto archive = ResourceArchive::FromMemory(bytes);
  ASSERT_TRUE(archive);
  std::string out;
  EXPECT_FALSE(archive->Read("x.txt", &out));
  // A capacity under 1 MiB shows that the claimed size was not reserved.
  EXPECT_LT(out.capacity(), size_t{1} << 20);
}

// Names are as long as the archive says (the listing used to read a name of 1024 bytes
// or more past the end of its buffer).
TEST(ArchiveTest, ListsNamesOfAnyLength) {
  vht::test::TempDir dir;
  const std::string longName = "resources/" + std::string(1100, 'n');
  auto archive = ResourceArchive::FromMemory(
      MakeZip(dir / "pack.zip", {{"short.txt", "a", false}, {longName, "b", true}}));
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->EntryNames(), (std::vector<std::string>{"short.txt", longName}));
}

class PackSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // App makes sure the application exists. `embedded` holds the bytes of a pack whose STRING_WHO
    // is "embedded", passed as the linked pack.
    App();
    embedded = MakeZip(dir / "embedded.zip", {{"resources/lang/en.ini", "STRING_WHO = embedded\n", false}});
  }
  std::string WhoAnswers() {
    // Restarts Resources so the answer comes from whichever pack LoadSkinResources selected last.
    Resources::Instance().Start("resources/", "themes/default", "en");
    return Resources::Instance().Text("STRING_WHO").toStdString();
  }
  vht::test::TempDir dir;
  std::string embedded;
};

TEST_F(PackSourceTest, ResourcesZipBesideTheLauncherWinsThroughItsCopy) {
  MakeZip(dir / "launcher/resources.zip", {{"resources/lang/en.ini", "STRING_WHO = external\n", true}});
  // The three values are the launcher folder, the update folder and the linked pack's bytes, as
  // the checks below use them.
  const PackSources sources{dir / "launcher", dir / "launcher/update", embedded};
  EXPECT_EQ(LoadSkinResources(sources), PackSource::kExternal);
  EXPECT_TRUE(FileExists(dir / "launcher/update/tmp_resources.zip"));
  // The original may be replaced while the copy is in use.
  ASSERT_TRUE(RemoveFile(dir / "launcher/resources.zip"));
  EXPECT_EQ(WhoAnswers(), "external");
  // With the original gone, a new load selects the linked pack.
  EXPECT_EQ(LoadSkinResources(sources), PackSource::kEmbedded);
  EXPECT_EQ(WhoAnswers(), "embedded");
}

TEST_F(PackSourceTest, DamagedResourcesZipFallsBackToTheLinkedPack) {
  dir.Write("launcher/resources.zip", "broken");
  // The file "broken" is not an archive, so the linked pack is chosen.
  EXPECT_EQ(LoadSkinResources({dir / "launcher", dir / "launcher/update", embedded}), PackSource::kEmbedded);
  EXPECT_EQ(WhoAnswers(), "embedded");
  // There is no resources.zip, and the linked bytes are no archive either, so nothing is loaded
  // and kNone is returned.
  EXPECT_EQ(LoadSkinResources({dir / "nowhere", dir / "nowhere/update", "junk"}), PackSource::kNone);
}

TEST_F(PackSourceTest, RefreshReloadsOnTheUiThreadThenCallsTheWorker) {
  UiThread ui;
  std::atomic<bool> done{false};
  WorkerThread worker(kWorkerThread, nullptr, nullptr);
  ASSERT_TRUE(worker.Start());
  MakeZip(dir / "launcher/resources.zip", {{"resources/lang/en.ini", "STRING_WHO = refreshed\n", false}});
  bool afterReloadRan = false;
  // The first callback records whether the new pack's text is visible when it runs. The second
  // records whether it runs on the worker thread; done stays false until that callback has run.
  RefreshResources({dir / "launcher", dir / "launcher/update", embedded},
                   [&] { afterReloadRan = Resources::Instance().Text("STRING_WHO") == "refreshed"; },
                   [&] { done = IsOnThread(kWorkerThread); });
  // The worker answers in its own time; a loaded machine needs more than a few rounds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < deadline) Drain();
  worker.Stop();
  EXPECT_TRUE(afterReloadRan);
  EXPECT_TRUE(done);
}

class CommonConfigTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& json) {
    skin.Write("themes/default/" + name, json);
  }
  SkinFolder skin;
};

// kConfig ends objects and arrays with trailing commas. Its vi forum list has an entry with an
// empty name, and Privacy and FAQ exist only in English.
constexpr const char* kConfig = R"({
  "OverwriteStrings": [ {"key": "STRING_CONFIRM", "value": "Jawohl"}, {"key": 5, "value": "x"}, ],
  "Titles": { "en": {"title_main": "Main", "title_sub": "Sub"}, "vi": {"title_main": "Chinh"} },
  "Privacy": { "en": "https://example.invalid/privacy" },
  "Forum": {
    "en": [ {"name": "discord", "url": "https://d.invalid", "NormalImage": "a.png", "HotImage": "b.png", "Tooltips": ""} ],
    "vi": [ {"name": "fb", "url": "https://f.invalid", "NormalImage": "c.png", "HotImage": "d.png", "Tooltips": "STRING_X"},
            {"name": "", "url": "https://skipped.invalid", "NormalImage": "e.png", "HotImage": "f.png"} ]
  },
  "FAQ": { "NormalImage": "q.png", "HotImage": "r.png", "en": {"url": "https://faq.invalid", "Tooltips": "STRING_FAQ"} },
})";

TEST_F(CommonConfigTest, ReadsTablesWithTrailingCommasAndEnglishFallback) {
  Write("common_config.json", kConfig);
  CommonConfig config;
  ASSERT_TRUE(LoadCommonConfig("", "vi", &config));
  // The vi titles replace the English table as a whole, so title_sub, present only in English, is
  // absent.
  EXPECT_EQ(config.titles, (std::map<std::string, std::string>{{"title_main", "Chinh"}}));
  // Privacy and FAQ have no vi entry and fall back to English. Forum links are keyed "Forum_" plus
  // the entry name, and the nameless entry adds none.
  EXPECT_EQ(config.links["Privacy"], "https://example.invalid/privacy");
  EXPECT_EQ(config.links["Forum_fb"], "https://f.invalid");
  EXPECT_EQ(config.links["FAQ"], "https://faq.invalid");
  EXPECT_EQ(config.links.count("Forum_"), 0u);
  // There are two entries: the vi forum entry, with the nameless one dropped, then FAQ. The
  // English discord entry is not used.
  ASSERT_EQ(config.menuEntries.size(), 2u);
  EXPECT_EQ(config.menuEntries[0].linkKey, "Forum_fb");
  EXPECT_EQ(config.menuEntries[0].tooltipKey, "STRING_X");
  EXPECT_EQ(config.menuEntries[1].linkKey, "FAQ");
  // OverwriteStrings patches the language table of Resources, not only config.
  EXPECT_EQ(Resources::Instance().Text("STRING_CONFIRM"), QStringLiteral("Jawohl"));
}

TEST_F(CommonConfigTest, ChannelFileFirstAndTablesKeptWhenNothingReads) {
  Write("common_config.json", kConfig);
  Write("common_config_CHANNEL_CN.json", R"({"Titles": {"en": {"title_main": "Channel"}}})");
  CommonConfig config;
  // With a channel given, its own file is read instead of the common one. The result holds only
  // its title and no menu entries, although common_config.json has them.
  ASSERT_TRUE(LoadCommonConfig("CHANNEL_CN", "en", &config));
  EXPECT_EQ(config.titles["title_main"], "Channel");
  EXPECT_TRUE(config.menuEntries.empty());
  Write("common_config.json", "{ broken");
  // When the file does not parse, false is returned and config keeps what the previous load put
  // there.
  EXPECT_FALSE(LoadCommonConfig("", "en", &config));
  EXPECT_EQ(config.titles["title_main"], "Channel");
}

TEST(LanguageSwitchTest, OpenWindowsTakeTheNewTextsAndDirection) {
  SkinFolder skin;
  skin.Write("lang/ar.ini", "STRING_CONFIRM = \xD8\xAA\xD8\xA3\xD9\x83\xD9\x8A\xD8\xAF\n");
  // Starts in English, whatever an earlier test left.
  Resources::Instance().SwitchLanguage("en");
  std::unique_ptr<TestWindow> window(
      CreateTestWindow(skin, R"(<HBox><Label name="ok" width="50" textid="STRING_CONFIRM"/></HBox>)"));
  ASSERT_TRUE(window);
  // Switching to the language already in use returns false. The switch to ar reaches the open
  // window at its next layout: right to left, the Arabic text, and the label 50 wide at 400 − 50 =
  // 350.
  EXPECT_FALSE(SwitchLanguage("en"));
  EXPECT_TRUE(SwitchLanguage("ar"));
  window->LayoutNow();
  EXPECT_TRUE(window->IsRightToLeft());
  EXPECT_EQ(window->Find<Label>("ok")->Text(), QString::fromUtf8("تأكيد"));
  EXPECT_EQ(window->FindControl("ok")->Rect().left(), 350);
  EXPECT_TRUE(SwitchLanguage("en"));
  EXPECT_FALSE(window->IsRightToLeft());
}

TEST(SkinAttributesTest, LanguageVariantOfBackgroundImageAndChannelOnlyControls) {
  SkinFolder skin;
  skin.Write("themes/default/test/logo.png", PngBytes({4, 4}, Qt::red));
  skin.Write("themes/default/test/logo_ar.png", PngBytes({4, 4}, Qt::green));
  skin.Write("lang/ar.ini", "STRING_CONFIRM = AR\n");
  // Only logo sets bkimageadaptlanguage, so under ar it takes logo_ar.png while plain keeps
  // logo.png. The test expects the control with channel "CN AppStore" to be shown and the one with
  // only "CN" to be hidden.
  const char* body = R"(<VBox><Control name="logo" height="20" bkimage="logo.png" bkimageadaptlanguage="true"/>
      <Control name="plain" height="20" bkimage="logo.png"/>
      <Control name="ours" height="20" channel="CN AppStore"/><Control name="theirs" height="20" channel="CN"/></VBox>)";
  for (const auto& [language, logoColor] : {std::pair{"en", QColor(Qt::red)}, std::pair{"ar", QColor(Qt::green)}}) {
    Resources::Instance().SwitchLanguage(language);
    std::unique_ptr<TestWindow> window(CreateTestWindow(skin, body));
    ASSERT_TRUE(window);
    const QImage image = window->RenderToImage(1.0);
    // Pixel rows 10 and 30 fall in the first and second controls, each 20 tall.
    EXPECT_EQ(image.pixelColor(200, 10), logoColor) << language;
    EXPECT_EQ(image.pixelColor(200, 30), QColor(Qt::red)) << language;
    EXPECT_TRUE(window->FindControl("ours")->IsVisible());
    EXPECT_FALSE(window->FindControl("theirs")->IsVisible());
  }
  // The loop ended in ar, so switching to ar again reports no change.
  EXPECT_FALSE(Resources::Instance().SwitchLanguage("ar"));
}

// Decoded ahead or on demand, an image is the same: the "@2x" variant at scales above 1
// (at its ratio 2), the plain file when the variant is missing or damaged, nothing for
// a missing file.
TEST(ImageDecodingTest, ImagesDecodedAheadAreTheImagesDecodedOnDemand) {
  SkinFolder skin;
  skin.Write("themes/default/test/plain.png", PngBytes({4, 4}, Qt::red));
  skin.Write("themes/default/test/both.png", PngBytes({4, 4}, Qt::red));
  skin.Write("themes/default/test/both@2x.png", PngBytes({8, 8}, Qt::green));
  skin.Write("themes/default/test/damaged.png", PngBytes({4, 4}, Qt::blue));
  skin.Write("themes/default/test/damaged@2x.png", "not an image");
  struct Case {
    const char* file;
    qreal scale;
    QColor color;  // invalid: no image
    QSize size;
    qreal ratio;
  };
  // The plain file serves scale 2 at ratio 1 both when no @2x file exists and when the @2x bytes
  // are not an image. both.png at scale 2 gives the green 8 × 8 variant at ratio 2. A missing file
  // gives a null pixmap.
  const Case cases[] = {
      {"plain.png", 1.0, Qt::red, {4, 4}, 1.0},      {"plain.png", 2.0, Qt::red, {4, 4}, 1.0},
      {"both.png", 1.0, Qt::red, {4, 4}, 1.0},       {"both.png", 2.0, Qt::green, {8, 8}, 2.0},
      {"damaged.png", 2.0, Qt::blue, {4, 4}, 1.0},   {"missing.png", 2.0, QColor(), {0, 0}, 1.0},
  };
  Resources& resources = Resources::Instance();
  for (bool ahead : {false, true}) {
    resources.Reload();  // forgets the images of the round before
    if (ahead) {
      // The ahead round queues every case for decoding first and then asks for each one. Its
      // results must match those of the round without prefetching.
      for (const Case& c : cases) resources.Prefetch(std::string("test/") + c.file, c.scale);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.scale) + (ahead ? ", ahead" : ""));
      const QPixmap pixmap = resources.Image(std::string("test/") + c.file, c.scale);
      // This is an ASSERT so that a wrong null result stops the test before size and colour are
      // read.
      ASSERT_EQ(pixmap.isNull(), !c.color.isValid());
      if (pixmap.isNull()) continue;
      EXPECT_EQ(pixmap.size(), c.size);
      EXPECT_EQ(pixmap.devicePixelRatio(), c.ratio);
      EXPECT_EQ(pixmap.toImage().pixelColor(0, 0), c.color);
    }
  }
}

// An update may replace the pictures between the decoding and the first paint: a reload
// drops what was decoded from the files before it.
TEST(ImageDecodingTest, AReloadDropsImagesDecodedFromTheOldFiles) {
  SkinFolder skin;
  skin.Write("themes/default/test/swap.png", PngBytes({4, 4}, Qt::red));
  Resources& resources = Resources::Instance();
  resources.Reload();
  resources.Prefetch("test/swap.png", 1.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // most likely decoded by now
  skin.Write("themes/default/test/swap.png", PngBytes({4, 4}, Qt::green));
  // This second Reload comes after the file changed. Whatever the prefetch decoded from the red
  // file is dropped, and the next Image reads the green one.
  resources.Reload();
  EXPECT_EQ(resources.Image("test/swap.png", 1.0).toImage().pixelColor(0, 0), QColor(Qt::green));
}

}  // namespace
}  // namespace vht::kit::test
