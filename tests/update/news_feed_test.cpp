// The news from the publisher to the launcher: the document check (what it refuses and
// why), and news published with the publisher's own code, served by a real nginx and
// fetched as the main window fetches them — the player's language or English, posters
// whose pictures match their digest and size, documents that give no news, the cache
// that answers when the server is gone and forgets what the news no longer name.
#include <gtest/gtest.h>

#include <map>

#include "base/file_util.h"
#include "base/md5.h"
#include "servers/nginx_server.h"
#include "support/temp_dir.h"
#include "update/news_document.h"
#include "update/news_feed.h"
#include "update/news_publisher.h"

namespace vht {
namespace {

// A well-formed digest of 32 lower-case hexadecimal characters, which the check accepts; the
// refused digest cases change only its case or its length.
constexpr char kMd5[] = "0123456789abcdef0123456789abcdef";

// Builds one poster object by joining strings; `size` goes in unquoted, so callers can pass
// "null", "0" or a number past the limit, and `link` defaults to "a", the one key that Document's
// default links define.
std::string Poster(const std::string& image, const std::string& md5, const std::string& size,
                   const std::string& link = "a") {
  return R"({"image": ")" + image + R"(", "md5": ")" + md5 + R"(", "size": )" + size + R"(, "link": ")" + link +
         R"("})";
}

// Wraps `posters` into a whole document with a links map and one category whose single item also
// links "a", so the item's link key can be checked along with the poster's.
std::string Document(const std::string& posters, const std::string& links = R"({"a": "https://x.example/a"})") {
  return R"({"links": )" + links + R"(, "posters": [)" + posters +
         R"(], "categories": [{"name": "Events", "items": [{"title": "t", "date": "12-01", "link": "a"}]}]})";
}

// One row of the check table: `what` labels a failure, `text` is fed to the parser and `code` is
// the result it must give.
struct DocumentCase {
  const char* what;
  std::string text;
  int code;
};

// Each refused row changes one thing from the sound first row, so its code can be put down to that
// one change.
TEST(NewsDocumentTest, RefusesWhatMayNotBeUsed) {
  const DocumentCase cases[] = {
      {"sound", Document(Poster("winter.png", kMd5, "10")), kNewsDocumentOk},
      {"no posters or news", "{}", kNewsDocumentOk},
      {"not JSON", "{\"posters\": [", kNewsDocumentMalformed},
      {"posters not a list", R"({"posters": {}})", kNewsDocumentMalformed},
      {"image leaving the folder", Document(Poster("../winter.png", kMd5, "10")), kNewsDocumentUnsafe},
      {"image in a subfolder", Document(Poster("a/winter.png", kMd5, "10")), kNewsDocumentUnsafe},
      {"image not a picture", Document(Poster("winter.sh", kMd5, "10")), kNewsDocumentUnsafe},
      {"hidden image", Document(Poster(".png", kMd5, "10")), kNewsDocumentUnsafe},
      {"upper-case digest", Document(Poster("w.png", "0123456789ABCDEF0123456789ABCDEF", "10")), kNewsDocumentUnsafe},
      {"short digest", Document(Poster("w.png", "0123", "10")), kNewsDocumentUnsafe},
      {"no size", Document(Poster("w.png", kMd5, "null")), kNewsDocumentMalformed},
      {"size zero", Document(Poster("w.png", kMd5, "0")), kNewsDocumentMalformed},
      {"picture too large", Document(Poster("w.png", kMd5, std::to_string(kMaxPosterBytes + 1))),
       kNewsDocumentMalformed},
      {"link key naming no link", Document(Poster("w.png", kMd5, "10", "b")), kNewsDocumentUnsafe},
      {"link key with a slash", Document(Poster("w.png", kMd5, "10"), R"({"a/b": "https://x.example/"})"),
       kNewsDocumentUnsafe},
      {"link not http", Document(Poster("w.png", kMd5, "10"), R"({"a": "file:///etc/passwd"})"),
       kNewsDocumentUnsafe},
      {"title not a string", R"({"categories": [{"name": "n", "items": [{"title": 3}]}]})", kNewsDocumentMalformed},
      {"too many posters", Document([] {
         // Starts with one poster and adds kMaxNewsPosters more, which makes the list one over the
         // limit.
         std::string posters = Poster("w.png", kMd5, "1");
         for (size_t i = 0; i < kMaxNewsPosters; ++i) posters += "," + Poster("w.png", kMd5, "1");
         return posters;
       }()),
       kNewsDocumentMalformed},
      {"too large", "{\"x\": \"" + std::string(kMaxNewsDocumentBytes, 'a') + "\"}", kNewsDocumentTooLarge},
  };
  for (const DocumentCase& c : cases) {
    // Each case gets a fresh document, seeded with one category so a refused parse can be shown to
    // leave its output untouched.
    NewsDocument document;
    document.categories.push_back({"left alone", {}});
    std::string error;
    EXPECT_EQ(ParseNewsDocument(c.text, &document, &error), c.code) << c.what << ": " << error;
    // Every refusal must also give a reason in `error`, which is printed with the case name when
    // an expectation fails.
    if (c.code != kNewsDocumentOk) {
      EXPECT_FALSE(error.empty()) << c.what;
      ASSERT_EQ(document.categories.size(), 1u) << c.what << ": a refused document changes nothing";
    }
  }
  NewsDocument document;
  std::string error;
  // The sound document is parsed again on its own so its parsed contents can be inspected.
  ASSERT_EQ(ParseNewsDocument(cases[0].text, &document, &error), kNewsDocumentOk);
  ASSERT_EQ(document.posters.size(), 1u);
  // The parser prefixes each link key with "News_", so "a" becomes "News_a" in the links map, on
  // the poster and on the category item alike.
  EXPECT_EQ(document.posters[0].linkKey, "News_a") << "news links keep apart from the community's keys";
  EXPECT_EQ(document.links.at("News_a"), "https://x.example/a");
  EXPECT_EQ(document.categories.at(0).items.at(0).linkKey, "News_a");
}

// Runs a real nginx whose served news/ folder is the feed's address, with the picture cache under
// a temporary folder and German as the player's language.
class NewsFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    source.newsAddr = nginx.HttpUrl() + "news/";
    source.cacheFolder = dir / "launcher/news_cache";
    // German is the language asked for, so a tree without de.json shows the fallback to English.
    source.languageCode = "de";
  }
  // Publishes `documents` (language → text without digests) with `pictures` (name →
  // bytes) into the served tree, as vhtctl publish --news does.
  void Publish(const std::map<std::string, std::string>& documents,
               const std::map<std::string, std::string>& pictures) {
    // Each publish uses a new source folder numbered by `published_`, so files written for an
    // earlier publish cannot leak into the next one.
    const std::string from = dir / ("news_source_" + std::to_string(++published_));
    for (const auto& [language, text] : documents) dir.Write(BaseName(from) + "/" + language + ".json", text);
    for (const auto& [name, bytes] : pictures) dir.Write(BaseName(from) + "/" + name, bytes);
    // The served news tree is emptied first; otherwise de.json from one publish would still be
    // served after a publish that lacks it.
    RemoveTree(JoinPath(nginx.root(), "news"));
    // PublishNews returns an empty string on success and an error text otherwise.
    ASSERT_EQ(PublishNews(from, JoinPath(nginx.root(), "news")), "");
  }
  // Removes the files only; the folders themselves stay in place.
  static void RemoveTree(const std::string& folder) {
    for (const std::string& path : ListFilesRecursive(folder)) RemoveFile(path);
  }
  // Fetches the way the main window does, with the fixture's `running` flag, which stays true
  // throughout these tests.
  int Fetch(NewsFeed* feed) { return FetchNews(source, running, feed); }
  // A document whose only category is named `title` and has no items, so categories[0].name shows
  // which language's document was chosen.
  static std::string Titled(const std::string& title, const std::string& posters) {
    return R"({"links": {"a": "https://x.example/a"}, "posters": [)" + posters +
           R"(], "categories": [{"name": ")" + title + R"(", "items": []}]})";
  }
  // A poster with no digest or size; the publisher fills these in from the picture's bytes.
  static std::string Unsized(const std::string& image) { return R"({"image": ")" + image + R"(", "link": "a"})"; }

  test::NginxServer nginx;
  test::TempDir dir;
  NewsSource source;
  std::atomic<bool> running{true};

 private:
  int published_ = 0;
};

TEST_F(NewsFeedTest, ThePlayersLanguageElseEnglish) {
  Publish({{"en", Titled("English", "")}, {"fr", Titled("Français", "")}}, {});
  NewsFeed feed;
  ASSERT_EQ(Fetch(&feed), kNewsFetched);
  ASSERT_EQ(feed.categories.size(), 1u);
  // de.json is missing from this tree, so the feed takes en.json and ignores fr.json.
  EXPECT_EQ(feed.categories[0].name, "English") << "no German news: the English ones";

  Publish({{"en", Titled("English", "")}, {"de", Titled("Deutsch", "")}}, {});
  ASSERT_EQ(Fetch(&feed), kNewsFetched);
  ASSERT_EQ(feed.categories.size(), 1u);
  EXPECT_EQ(feed.categories[0].name, "Deutsch");
}

TEST_F(NewsFeedTest, PostersWhosePictureDoesNotMatchAreLeftOut) {
  // Two pictures of different sizes, so each is told apart by its digest name in the cache.
  const std::string winter(3000, 'w'), spring(2000, 's');
  Publish({{"de", Titled("Deutsch", Unsized("winter.png") + "," + Unsized("spring.png"))}},
          {{"winter.png", winter}, {"spring.png", spring}});
  // The server now sends other bytes of the same size for one picture.
  nginx.Write("news/images/spring.png", std::string(2000, 'x'));
  NewsFeed feed;
  ASSERT_EQ(Fetch(&feed), kNewsFetched);
  ASSERT_EQ(feed.posters.size(), 1u);
  // A kept picture is named by its content digest under news/; the poster's image is that path
  // with "../" in front, and `pictures` is keyed by the path without it.
  const std::string path = "news/" + Md5OfBuffer(winter) + ".png";
  EXPECT_EQ(feed.posters[0].image, "../" + path);
  EXPECT_EQ(feed.posters[0].linkKey, "News_a");
  EXPECT_EQ(feed.pictures.at(path), winter);
  EXPECT_EQ(feed.links.at("News_a"), "https://x.example/a");
  // spring's served bytes fail its digest, so its poster is dropped and nothing is written under
  // its digest name.
  EXPECT_FALSE(FileExists(JoinPath(source.cacheFolder, Md5OfBuffer(spring) + ".png"))) << "damaged data is not kept";
}

TEST_F(NewsFeedTest, DocumentsThatGiveNoNews) {
  // Each served text fails a different check: the size limit, JSON parsing, and the image name
  // that leaves its folder.
  const std::pair<const char*, std::string> served[] = {
      {"too large", "{\"x\": \"" + std::string(kMaxNewsDocumentBytes, 'a') + "\"}"},
      {"malformed", "{\"posters\": ["},
      {"unsafe picture", Titled("x", R"({"image": "../../etc/passwd.png", "md5": ")" + std::string(kMd5) +
                                          R"(", "size": 5})")},
  };
  for (const auto& [what, text] : served) {
    nginx.Write("news/de.json", text);
    NewsFeed feed;
    // A stale category is put in first to show that kNewsNone empties the feed instead of leaving
    // old contents behind.
    feed.categories.push_back({"stale", {}});
    EXPECT_EQ(Fetch(&feed), kNewsNone) << what;
    EXPECT_TRUE(feed.categories.empty() && feed.posters.empty() && feed.pictures.empty()) << what;
  }
  // A file: address must give no news, even though the folder it names exists.
  source.newsAddr = "file:///etc/";
  NewsFeed feed;
  EXPECT_EQ(Fetch(&feed), kNewsNone) << "only http(s) news addresses are asked";
}

TEST_F(NewsFeedTest, OfflineTheCacheAnswersAndForgetsWhatTheNewsNoLongerName) {
  const std::string winter(3000, 'w'), spring(2000, 's');
  Publish({{"de", Titled("Deutsch", Unsized("winter.png"))}}, {{"winter.png", winter}});
  NewsFeed feed;
  ASSERT_EQ(Fetch(&feed), kNewsFetched);
  const std::string cachedWinter = JoinPath(source.cacheFolder, Md5OfBuffer(winter) + ".png");
  EXPECT_TRUE(FileExists(cachedWinter));

  // The copy keeps the same cache folder but points at port 1 on the local host, where the fetch
  // cannot connect, so only the cache can answer.
  NewsSource offline = source;
  offline.newsAddr = "http://127.0.0.1:1/news/";
  NewsFeed cached;
  ASSERT_EQ(FetchNews(offline, running, &cached), kNewsFromCache);
  ASSERT_EQ(cached.posters.size(), 1u);
  // The cached answer must carry the same picture bytes as the live fetch.
  EXPECT_EQ(cached.pictures, feed.pictures);
  ASSERT_EQ(cached.categories.size(), 1u);
  EXPECT_EQ(cached.categories[0].name, "Deutsch");

  // The new publish names only spring, so the next live fetch must drop winter from the cache.
  Publish({{"de", Titled("Neu", Unsized("spring.png"))}}, {{"spring.png", spring}});
  ASSERT_EQ(Fetch(&feed), kNewsFetched);
  EXPECT_FALSE(FileExists(cachedWinter)) << "a picture the news no longer name is removed";
  EXPECT_TRUE(FileExists(JoinPath(source.cacheFolder, Md5OfBuffer(spring) + ".png")));
}

// The publisher refuses a poster whose picture is absent (its error names the file), a picture
// over kMaxPosterBytes, and a folder holding no document.
TEST(NewsPublisherTest, RefusesWhatTheLauncherWouldRefuse) {
  test::TempDir dir;
  dir.Write("news/en.json", Document(R"({"image": "missing.png", "link": "a"})"));
  EXPECT_NE(PublishNews(dir / "news", dir / "tree/news").find("missing.png"), std::string::npos);
  dir.Write("big/en.json", Document(R"({"image": "big.png", "link": "a"})"));
  dir.Write("big/big.png", std::string(kMaxPosterBytes + 1, 'b'));
  EXPECT_NE(PublishNews(dir / "big", dir / "tree/news"), "");
  dir.Write("empty/readme.txt", "no documents");
  EXPECT_NE(PublishNews(dir / "empty", dir / "tree/news"), "");
}

}  // namespace
}  // namespace vht
