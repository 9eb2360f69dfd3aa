// Failures end to end against a real nginx: each way the game stage's gate request
// fails rests in the exception state with its text and asks the player through the
// error box, an answer longer than 128 bytes going to exception/response.txt; every
// launcher-stage failure rests silently in the idle state; and the error box's retry
// runs the game stage again, which succeeds once the server is mended.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/file_util.h"
#include "context/local_files.h"
#include "support/update/launcher_run.h"
#include "support/update/published_game.h"
#include "support/temp_dir.h"
#include "platform/machine_info.h"
#include "update/content_tree.h"
#include "update/gate.h"

namespace vht {
namespace {

using test::AskedQuestion;
using test::LauncherRun;

constexpr char kSavedNotice[] = "The information has been saved to file:exception/response.txt";

// `head` + filler + `tail`, `size` bytes in all.
std::string Sized(const std::string& head, const std::string& tail, size_t size) {
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// The error box of a failed game stage with the current error's detail line.
AskedQuestion ErrorBox(const std::string& errorLine) {
  return {"STRING_ERROR_NOTICE", "STRING_ERROR_UPDATE", errorLine, "STRING_CANCEL", "STRING_ERROR_RETRY"};
}

class PipelineFailureTest : public testing::Test {
 protected:
  void SetUp() override {
    test::UsePrivateRuntimeFolder(work / "run");
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;
    ASSERT_TRUE(published.Publish(1, {}, 2, &error)) << error;
  }

  std::string Gate() const { return nginx.root() + "/tree/" + kGateUrlsPath; }

  test::NginxServer nginx;
  test::TempDir home;
  test::TempDir work;
  test::PublishedGame published{nginx, work.path()};
  const std::string game = home / "game";
};

enum class Detail { kRequestName, kAnswer, kSavedNotice };

struct GateCase {
  const char* name;
  std::optional<std::string> answer;  // none: the gate has no answer (404)
  std::string text;
  Detail detail;
};

// The transfer itself refuses an answer that is not JSON ("200" as its message), so
// such an answer fails as a request, whatever its length, and is never saved.
TEST_F(PipelineFailureTest, GameStageGateFailuresRestInTheExceptionStateWithTheirTexts) {
  const GateCase cases[] = {
      {"no answer", std::nullopt, "Request Failed:404", Detail::kRequestName},
      {"not JSON, 129 bytes", Sized("{\"DlcAddr\": [", "", 129), "Request Failed:200", Detail::kRequestName},
      {"no DlcAddr, 128 bytes", Sized("{\"Others\": \"", "\"}", 128), "Invalid DlcAddr", Detail::kAnswer},
      {"no DlcAddr, 129 bytes", Sized("{\"Others\": \"", "\"}", 129), "Invalid DlcAddr", Detail::kSavedNotice},
      {"an array, 129 bytes", Sized("[\"", "\"]", 129), "Invalid DlcAddr", Detail::kSavedNotice},
  };
  test::WriteLauncherFolder(home.path(), published.GateUrl(), game);
  test::RecordingPrompter prompter;
  LauncherRun run(home.path(), &prompter);
  ASSERT_EQ(run.WaitForRest(), StateType::kEnterGame);
  // Requests are named by their path and body joined, which leaves a final "/".
  const std::string requestName =
      BuildGatePath(run.context().Environment(), "", platform::PcId()) + "/";
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveFile(home / "exception/response.txt");
    if (c.answer) {
      ASSERT_TRUE(WriteFileAtomic(Gate(), *c.answer));
    } else {
      ASSERT_TRUE(RemoveFile(Gate()));
    }
    const size_t asked = prompter.Asked().size();
    ASSERT_EQ(run.RunGameStage(), StateType::kException);
    auto [code, text, detail] = run.OnWorker([](Pipeline& p) {
      return std::tuple(p.current()->ErrorCode(), p.current()->ErrorText(), p.current()->ErrorDetail());
    });
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(code < 0, c.detail == Detail::kRequestName) << code;
    const std::string expectedDetail[] = {requestName, c.answer.value_or(""), kSavedNotice};
    EXPECT_EQ(detail, expectedDetail[static_cast<int>(c.detail)]);
    std::string saved;
    EXPECT_EQ(ReadWholeFile(home / "exception/response.txt", &saved), c.detail == Detail::kSavedNotice);
    if (c.detail == Detail::kSavedNotice) {
      EXPECT_EQ(saved, *c.answer);
    }
    ASSERT_TRUE(prompter.WaitForQuestions(asked + 1));
    EXPECT_EQ(prompter.Asked().back(), ErrorBox(run.ErrorLine()));
  }
  EXPECT_EQ(prompter.Asked().size(), std::size(cases));
  EXPECT_FALSE(FileExists(game + "/" + kGameMapFile));
}

struct LauncherCase {
  const char* name;
  void (*breakServer)(const test::NginxServer&, const std::string& work);
  std::string failedRequest;  // the request nginx refused, empty when none went out
};

// The launcher release lists a browser-runtime file the server then cannot deliver.
void LauncherFileMissing(const test::NginxServer& nginx, const std::string& work) {
  test::PublishedGame published(nginx, work);
  CreateDirectoryTree(work + "/launcher 2/cef");
  WriteFileAtomic(work + "/launcher 2/cef/libcef.so", "runtime");
  std::string error;
  published.Publish(1, {}, 2, &error, ReleaseSource{work + "/launcher 2", "1.0.1", {}});
  RemoveFile(nginx.root() + "/tree/launcher/cef/libcef.so");
}

TEST_F(PipelineFailureTest, LauncherStageFailuresRestSilentlyInTheIdleState) {
  const LauncherCase cases[] = {
      {"no gate answer", [](const test::NginxServer& n, const std::string&) { RemoveFile(n.root() + "/tree/get/urls"); },
       "/tree/get/urls"},
      {"no launcher address",
       [](const test::NginxServer& n, const std::string&) {
         n.Write("tree/get/urls", "{\"DlcAddr\": \"" + n.HttpUrl() + "tree/game/\", \"Others\": \"{}\"}");
       },
       ""},
      {"no launcher map",
       [](const test::NginxServer& n, const std::string&) {
         RemoveFile(n.root() + "/tree/launcher/" + kLauncherMapFile);
       },
       std::string("/tree/launcher/") + kLauncherMapFile},
      {"a launcher file missing", LauncherFileMissing, "/tree/launcher/cef/libcef.so"},
  };
  for (const LauncherCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir folder;
    test::WriteLauncherFolder(folder.path(), published.GateUrl(), folder / "game");
    std::filesystem::remove_all(nginx.root() + "/tree");  // the last case broke it
    std::string error;
    ASSERT_TRUE(published.Publish(1, {}, 2, &error)) << error;
    c.breakServer(nginx, work.path());
    const size_t seen = nginx.SettledAccessLog().size();
    test::RecordingPrompter prompter;
    {
      LauncherRun run(folder.path(), &prompter);
      ASSERT_EQ(run.WaitForRest(), StateType::kEnterGame);
      EXPECT_FALSE(run.context().Pipeline()->fields.errorShown);
    }
    EXPECT_EQ(prompter.Asked().size(), 0u);
    EXPECT_FALSE(FileExists(folder / kLauncherMapFile)) << "the launcher stage went through";
    EXPECT_FALSE(FileExists(folder / "exception/response.txt"));
    const std::vector<test::AccessLogEntry> log = nginx.SettledAccessLog();
    std::vector<std::string> launcherRequests, refused;
    for (size_t i = seen; i < log.size(); ++i) {
      if (log[i].path.starts_with("/tree/launcher/")) launcherRequests.push_back(log[i].path);
      if (log[i].status == 404) refused.push_back(log[i].path);
    }
    if (c.failedRequest.empty()) {
      EXPECT_EQ(launcherRequests, std::vector<std::string>{});
      EXPECT_EQ(refused, std::vector<std::string>{});
    } else {
      EXPECT_NE(std::find(refused.begin(), refused.end(), c.failedRequest), refused.end())
          << testing::PrintToString(refused);
    }
  }
}

TEST_F(PipelineFailureTest, TheErrorBoxsRetryRunsTheGameStageAgainAndSucceedsOnceTheServerIsMended) {
  const std::string missing = "TARN_Data/level0";
  const std::string content = published.Served(missing);
  published.Replace(missing, std::nullopt);
  test::WriteLauncherFolder(home.path(), published.GateUrl(), game);
  test::RecordingPrompter prompter;
  prompter.HoldAnswers();
  LauncherRun run(home.path(), &prompter);

  ASSERT_EQ(run.RunGameStage(), StateType::kException);
  ASSERT_TRUE(prompter.WaitForQuestions(1));
  EXPECT_EQ(prompter.Asked()[0], ErrorBox(run.ErrorLine()));
  EXPECT_TRUE(run.ErrorLine().ends_with("(" + missing + ")")) << run.ErrorLine();
  // Cancel: nothing runs until the player starts the game stage again.
  ASSERT_TRUE(prompter.AnswerHeld(0));
  EXPECT_EQ(run.OnWorker([](Pipeline& p) { return p.current()->GetType(); }), StateType::kException);

  ASSERT_EQ(run.RunGameStage(), StateType::kException);
  ASSERT_TRUE(prompter.WaitForQuestions(2));
  published.Replace(missing, content);
  ASSERT_TRUE(prompter.AnswerHeld(1));
  run.OnWorker([](Pipeline&) { return 0; });  // the retry has started
  ASSERT_EQ(run.WaitForRest(), StateType::kEnterGame) << run.ErrorLine();
  EXPECT_EQ(test::DifferencesFromRelease(game, published.ReleaseFolder(1), published.Served(kGameMapFile)), "");
  // The retry asks to enter the game: the placeholder game is a Windows program and
  // no runner is set, which the player is told.
  ASSERT_TRUE(prompter.WaitForQuestions(3));
  const AskedQuestion notice = prompter.Asked()[2];
  EXPECT_EQ(notice.title, "STRING_ERROR_NOTICE");
  EXPECT_NE(notice.content.find("WindowsRunner"), std::string::npos) << notice.content;
}

}  // namespace
}  // namespace vht
